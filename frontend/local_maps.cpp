// The entries of a procedure's local maps.
#include "frontend/local_maps.h"

namespace {

// Shared takes precedence over static: a record that is both shared and static gets
// LOCAL_MAP_SHARED, and one that is neither gets LOCAL_MAP_FRAME.
LocalMapKind kind_of(bool shared, bool is_static)
{
    if (shared) return LOCAL_MAP_SHARED;
    return is_static ? LOCAL_MAP_STATIC : LOCAL_MAP_FRAME;
}

// Lists and maps alike: their flags, element type and element structure.
LocalMapEntry container_entry(uint32_t flags, int32_t element_type, const StructureRecord* element_structure)
{
    LocalMapEntry entry{};
    // An entry is listed only when it is shared or local, and a threaded one is left out only when
    // every bit of CONTAINER_THREADED is set.
    entry.listed = (flags & (CONTAINER_SHARED | CONTAINER_LOCAL)) && (flags & CONTAINER_THREADED) != CONTAINER_THREADED;
    bool interface = element_structure && (element_structure->flags & STRUCT_INTERFACE);
    // The pointer and parameter offsets add onto the element type independently; elements of an
    // interface structure count as pointers even without CONTAINER_POINTERS.
    entry.type = element_type + (((flags & CONTAINER_POINTERS) || interface) ? LOCAL_MAP_TYPE_POINTER : 0) +
                 ((flags & CONTAINER_PARAMETER) ? LOCAL_MAP_TYPE_PARAMETER : 0);
    // Static needs every bit of CONTAINER_STATIC, whereas for arrays any bit of ARRAY_STATIC
    // counts.
    entry.kind = kind_of(flags & CONTAINER_SHARED, (flags & CONTAINER_STATIC) == CONTAINER_STATIC);
    return entry;
}

}  // namespace

LocalMapEntry local_map_entry(const ArrayRecord* array)
{
    uint32_t flags = array->flags;
    LocalMapEntry entry{};
    // Unlike lists and maps, any set bit of ARRAY_THREADED keeps the array out of the listing.
    entry.listed = (flags & (ARRAY_SHARED | ARRAY_LOCAL)) && !(flags & ARRAY_THREADED);
    entry.type = array->element_type + ((flags & (ARRAY_POINTERS | ARRAY_INTERFACES)) ? LOCAL_MAP_TYPE_POINTER : 0) +
                 ((flags & ARRAY_PARAMETER) ? LOCAL_MAP_TYPE_PARAMETER : 0);
    entry.kind = kind_of(flags & ARRAY_SHARED, flags & ARRAY_STATIC);
    return entry;
}

LocalMapEntry local_map_entry(const ListRecord* list)
{
    return container_entry(list->flags, list->element_type, list->element_structure);
}

LocalMapEntry local_map_entry(const MapRecord* map)
{
    return container_entry(map->flags, map->element_type, map->element_structure);
}
