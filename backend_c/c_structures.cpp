/*
 * Writes the C form of the dialect's structures: the `typedef` names, the structure declarations
 * with filler bytes planned so that C offsets match the front end's, the method tables of
 * interfaces, the integer descriptor arrays `m<name>` handed to `SYS_InitDynamicStructure`, and
 * the byte maps `sm_<id>` whose pointer slots are patched at start-up. Each of these passes walks
 * every structure table through `for_each_structure`. It uses the `STRUCT_MARK_8` flag as a shared
 * visited mark for its recursive walks, so a pass clears that mark before and after it runs. The
 * flags `STRUCT_USED`, `STRUCT_NEEDS_INIT` and `STRUCT_MARK_800` decide what each pass writes.
 * `c_mark_structure_used` must run before the typedefs, because it also registers the fixed-string
 * sizes whose `ft_` types are written first. The thread-object callback writes each initialisation
 * item's container set-up and initial value.
 */
#include "backend_c/c_lists_maps.h"
#include "backend_c/c_structures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

#include "backend_c/c_compile_program.h"
#include "backend_c/c_expressions.h"
#include "backend_c/c_fixups.h"
#include "backend_c/c_globals.h"
#include "core/line_format.h"
#include "frontend/lexer.h"
#include "backend_c/c_program_blocks.h"
#include "backend_c/c_static_items.h"
#include "backend_c/c_strings.h"
#include "backend_c/c_type_names.h"
#include "core/core_globals.h"
#include "core/hash_table.h"
#include "core/output_buffers.h"
#include "frontend/data_sections.h"
#include "frontend/frontend_globals.h"
#include "frontend/modules.h"
#include "frontend/symbols.h"

// Set-up emitters of other parts of the C back end, called when linked in.
void c_emit_string_variable_init(VariableRecord* variable, int32_t literal_number) __attribute__((weak));
// Being weak, either name compares equal to null when no definition is linked in;
// `emit_initial_value` tests them before calling, so string initialisation is then skipped.
void c_emit_assign_fixed_string(VariableRecord* variable, int32_t length, int32_t literal_number) __attribute__((weak));

namespace {

// The entries are gathered before any visit runs, so a visit that searches or walks the same table
// cannot interleave with this iteration. The iterator is reset on both sides, so every walk starts
// at the first entry.
template <typename Visit>
void for_each_structure(Visit visit)
{
    // The tables come main first, then the modules in table order, each table only once (see
    // `c_structure_tables`).
    for (const CStructureTable& scope : c_structure_tables()) {
        std::vector<StructureRecord*> records;
        hash_reset_iterator(scope.table);
        while (HashEntry* entry = hash_next(scope.table)) records.push_back(reinterpret_cast<StructureRecord*>(entry));
        hash_reset_iterator(scope.table);
        for (StructureRecord* structure : records) visit(scope.module, structure);
    }
}

// A missing table or an empty name gives null without a search.
StructureRecord* find_in(HashTable* table, const char* name)
{
    if (!table || !name || !*name) return nullptr;
    return reinterpret_cast<StructureRecord*>(hash_find(table, name));
}

// The structure that a structure-typed field without a record (a pointer)
// names: in the type's module, else in the owner's module, the global table
// and the residents' index.
StructureRecord* named_field_structure(const FieldRecord* field, const ModuleRecord* scope)
{
    const char* name = field->type_name;
    if (!name || !*name) return nullptr;
    if (field->type_module_name) {
        ModuleRecord* module = find_module(field->type_module_name);
        if (StructureRecord* found = module ? find_in(module->structures, name) : nullptr) return found;
    }
    // For the main module this step is skipped; its structures are searched next, through
    // `structure_table`.
    if (!is_main_module(scope)) {
        if (StructureRecord* found = find_in(scope->structures, name)) return found;
    }
    if (StructureRecord* found = find_in(structure_table, name)) return found;
    if (resident_structure_table) {
        // The residents' index does not hold records itself: each entry carries a pointer to the
        // structure after its hash header.
        struct IndexEntry {
            HashEntry entry;
            StructureRecord* structure;
        };
        auto* index = reinterpret_cast<IndexEntry*>(hash_find(resident_structure_table, name));
        if (index) return index->structure;
    }
    return nullptr;
}

// Without a container record, the field's own pointer or interface flags decide; otherwise the
// element flags of the array, list or map do.
bool container_of_pointers(const FieldRecord* field)
{
    if (!field->container) return (field->flags & (FIELD_POINTER | FIELD_INTERFACE)) != 0;
    if (field->type == TYPE_ARRAY) return (static_cast<ArrayRecord*>(field->container)->flags & (ARRAY_POINTERS | ARRAY_INTERFACES)) != 0;
    if (field->type == TYPE_LIST) return (static_cast<ListRecord*>(field->container)->flags & CONTAINER_POINTERS) != 0;
    if (field->type == TYPE_MAP) return (static_cast<MapRecord*>(field->container)->flags & CONTAINER_POINTERS) != 0;
    return false;
}

StructureRecord* container_element_structure(const FieldRecord* field)
{
    if (!field->container) return nullptr;
    if (field->type == TYPE_ARRAY) return static_cast<ArrayRecord*>(field->container)->element_structure;
    if (field->type == TYPE_LIST) return static_cast<ListRecord*>(field->container)->element_structure;
    if (field->type == TYPE_MAP) return static_cast<MapRecord*>(field->container)->element_structure;
    return nullptr;
}

// Only valid after `is_container`: any type other than array or list is read as a map record.
int32_t container_element_type(const FieldRecord* field)
{
    if (field->type == TYPE_ARRAY) return static_cast<ArrayRecord*>(field->container)->element_type;
    if (field->type == TYPE_LIST) return static_cast<ListRecord*>(field->container)->element_type;
    return static_cast<MapRecord*>(field->container)->element_type;
}

bool is_container(const FieldRecord* field)
{
    return field->container && (field->type == TYPE_ARRAY || field->type == TYPE_LIST || field->type == TYPE_MAP);
}

// The structure a field reaches: its own, the element structure of a
// container, or the one a pointer field names.
StructureRecord* reached_structure(const FieldRecord* field, const StructureRecord* owner)
{
    if (is_container(field)) return container_element_structure(field);
    if (field->type != TYPE_STRUCTURE) return nullptr;
    if (field->structure) return field->structure;
    return named_field_structure(field, owner ? owner->module : nullptr);
}

// A linear search keeps each length once; every entry later becomes one `ft_<length>` typedef.
void register_fixed_string_type(int32_t length)
{
    if (std::find(fixed_string_size_table.begin(), fixed_string_size_table.end(), length) == fixed_string_size_table.end())
        fixed_string_size_table.push_back(length);
}

// The member line of one field (empty when the field has none).
std::string member_line(const FieldRecord* field, const StructureRecord* owner)
{
    std::string member = c_field_member_name(field);
    bool pointer = (field->flags & FIELD_POINTER) != 0;
    // A static array becomes one C array member of `static_count` elements. For example, a fixed
    // string of 10 bytes with 4 elements gives `ft_10 <member>[4];`. A pointer to a structure with
    // a record is declared with `integer` elements, which is why the field-chain code casts such
    // an element before following it.
    if (field->static_count >= 0) {
        std::string type;
        if (field->flags & FIELD_INTERFACE) type = "struct " + c_pointed_structure_name(field, owner->module) + " **";
        else if (field->type == TYPE_STRUCTURE && !field->structure) type = "struct " + c_pointed_structure_name(field, owner->module) + " *";
        else if (field->type == TYPE_STRUCTURE && !pointer) type = c_structure_name(field->structure);
        else if (field->type == TYPE_STRUCTURE) type = "integer";
        else if (field->type == TYPE_FIXED_STRING) {
            register_fixed_string_type(field->element_size);
            type = "ft_" + std::to_string(field->element_size);
        } else if (pointer || (field->flags & FIELD_PROTOTYPE)) type = "integer";
        else type = c_type_name(field->type);
        return type + " " + member + "[" + std::to_string(field->static_count) + "];";
    }
    // A prototype-typed field holds an address the program computes with
    // like any integer; a call through it casts it to the prototype's type.
    if (field->flags & FIELD_PROTOTYPE) return "integer " + member + ";";
    switch (field->type) {
    case TYPE_STRUCTURE:
        if (field->flags & FIELD_INTERFACE) return "struct " + c_pointed_structure_name(field, owner->module) + " **" + member + ";";
        if (!field->structure) return "struct " + c_pointed_structure_name(field, owner->module) + " *" + member + ";";
        // An embedded structure without fields gets no member; the caller skips the empty line and
        // `writes_member` leaves it out of the layout, so both agree.
        if (!field->structure->first_field) return "";
        return std::string(c_structure_name(field->structure)) + " " + member + ";";
    case TYPE_FIXED_STRING:
        register_fixed_string_type(field->element_size);
        return "ft_" + std::to_string(field->element_size) + " " + member + ";";
    case TYPE_LIST:
        return "zd_list " + member + ";";
    case TYPE_ARRAY: {
        // A missing container record is declared as a one-dimensional array.
        int32_t dimensions = field->container ? static_cast<ArrayRecord*>(field->container)->dimension_count : 1;
        return c_array_type_name(dimensions) + " " + member + ";";
    }
    case TYPE_MAP:
        return "zd_map " + member + ";";
    default:
        // A pointer takes 8 bytes whatever type the default type gave it.
        if (pointer) return "integer " + member + ";";
        return std::string(c_type_name(field->type)) + " " + member + ";";
    }
}

// The C layout of a structure. The dialect places every field at the offset
// the front end gave it, and C must agree, or the descriptor tables, SizeOf
// and OffsetOf would name other bytes than the C members. A packing pragma
// alone does not do it: "#pragma pack(n)" aligns a member to the smaller of
// its own alignment and n, while Align n puts every field on a multiple of
// n; a nested structure or a fixed string also aligns otherwise in C than in
// the dialect's natural layout. So the layout is planned: under the pragma
// the Align value asks for, a member that C would place too early gets
// filler bytes before it ("char zd_pad<k>[<bytes>];") and the end gets
// filler up to the structure's size; where C would place a member too late,
// the whole structure is packed to 1 and laid out by filler alone.
struct StructureLayout {
    int32_t pack = 0;                // 0: no pragma (natural alignment), else the pragma's value
    std::vector<int32_t> padding;    // filler bytes before each field (by index)
    int32_t tail = 0;                // filler bytes after the last member
    int32_t alignment = 1;           // the alignment C gives the typedef
};

// For example, `round_up(13, 8)` is 16; a divisor of 0 or 1 returns the value unchanged.
int64_t round_up(int64_t value, int64_t to)
{
    return to > 1 ? (value + to - 1) / to * to : value;
}

// Declared ahead because `member_alignment` needs the alignment of a nested structure, which only
// a planned layout gives.
StructureLayout plan_layout(const StructureRecord* structure);

// Mirrors `member_line`: false only for a by-value structure field whose record has no fields, the
// one case with no member line.
bool writes_member(const FieldRecord* field)
{
    if (field->type != TYPE_STRUCTURE || field->static_count >= 0) return true;
    if (field->flags & (FIELD_PROTOTYPE | FIELD_INTERFACE)) return true;
    return !field->structure || field->structure->first_field;
}

// The natural C alignment of a field's member type.
int32_t member_alignment(const FieldRecord* field)
{
    // Pointers, interfaces and prototypes are all written as 8-byte members (`integer` or `struct
    // ... *`).
    if (field->flags & (FIELD_POINTER | FIELD_INTERFACE | FIELD_PROTOTYPE)) return 8;
    if (field->type == TYPE_STRUCTURE) return field->structure ? plan_layout(field->structure).alignment : 8;
    if (field->type == TYPE_FIXED_STRING) return 1;
    // A value is aligned to its size; anything else is 8 bytes wide.
    int32_t size = data_type_size(field->type);
    return size ? size : 8;
}

int64_t member_size(const FieldRecord* field)
{
    // For example, a static array of 4 elements of 10 bytes occupies 40.
    return field->static_count >= 0 ? int64_t(field->element_size) * field->static_count : field->element_size;
}

// Lays the fields out as C does under `pack` and records the filler that
// brings each member to its offset; false when C would place a member or the
// end beyond the dialect's.
bool simulate_layout(const StructureRecord* structure, int32_t pack, StructureLayout& layout)
{
    // Field order here must match the declaration loop, since `padding` is indexed by the same
    // field position.
    std::vector<const FieldRecord*> fields;
    for (const FieldRecord* field = structure->first_field; field; field = field->next) fields.push_back(field);
    layout = StructureLayout{};
    layout.pack = pack;
    layout.padding.assign(fields.size(), 0);
    int64_t running = 0;
    int32_t largest = 1;
    for (size_t i = 0; i < fields.size();) {
        // A group is one member, or one union as the typedef writes it: the
        // union members and whatever follows them at the union's offset.
        size_t end = i + 1;
        bool in_union = (fields[i]->flags & FIELD_UNION_MEMBER) != 0;
        // A union group runs over the following fields whose offset is at or below the first
        // one's, which is also where the declaration loop closes the union.
        if (in_union)
            while (end < fields.size() && fields[end]->offset <= fields[i]->offset) end++;
        int64_t size = 0;
        int32_t alignment = 0;
        for (size_t k = i; k < end; k++) {
            if (!writes_member(fields[k])) continue;
            int32_t member = member_alignment(fields[k]);
            if (pack && member > pack) member = pack;
            alignment = std::max(alignment, member);
            size = std::max(size, member_size(fields[k]));
        }
        if (alignment) {
            // C rounds a union's size up to its alignment, so the running offset after it does the
            // same.
            if (in_union) size = round_up(size, alignment);
            int64_t target = fields[i]->offset;
            int64_t at = round_up(running, alignment);
            // A member that C would place past its target fails the plan. The exception is pack 1,
            // the last resort that `plan_layout` keeps whatever it gives.
            if (at > target) {
                if (pack != 1) return false;
            } else if (at < target) {
                // Filler only helps if the target is itself aligned; otherwise C would push the
                // member past it. For example, with `running` 1, alignment 4 and target 8, the
                // padding is 7 and C then places the member at 8. A target of 10 would fail,
                // because `round_up(10, 4)` is 12.
                if (round_up(target, alignment) != target) return false;
                layout.padding[i] = int32_t(target - running);
                at = target;
            }
            running = at + size;
            largest = std::max(largest, alignment);
        }
        i = end;
    }
    // When the front end's size is larger, the filler runs from the last member to that size. For
    // example, `running` 12, largest alignment 4 and size 16 give a tail of 4.
    int64_t size = round_up(running, largest);
    if (structure->size > size) {
        layout.tail = int32_t(structure->size - running);
        size = round_up(structure->size, largest);
    }
    // The C size must equal the front end's size; only pack 1 accepts a mismatch.
    if (size != structure->size && pack != 1) return false;
    layout.alignment = largest;
    return true;
}

StructureLayout plan_layout(const StructureRecord* structure)
{
    int32_t align = structure->alignment;
    // No Align clause keeps the fields packed (alignment 0); -1 is the
    // natural alignment; the pragma takes only 1, 2, 4, 8 and 16.
    int32_t pack = align == -1 ? 0 : align <= 1 ? 1 : align;
    if (pack > 16 || (pack & (pack - 1))) pack = 1;
    StructureLayout layout;
    if (!structure->first_field) return layout;
    // Under pack 1 every alignment is capped to 1, so none of the failing tests can trigger and
    // the second simulation always fills the layout.
    if (!simulate_layout(structure, pack, layout)) simulate_layout(structure, 1, layout);
    return layout;
}

// The counter runs across one structure, so its fillers are named `zd_pad1`, `zd_pad2` and so on,
// each name once.
void emit_filler(int32_t bytes, int32_t& count)
{
    if (bytes > 0) c_emit_linef("char zd_pad%d[%d];", ++count, bytes);
}

// Descriptor marking: the structure and the dynamic structures its fields
// hold by value or as elements of containers of values.
void mark_descriptor_needed(StructureRecord* structure)
{
    // The walk stops at a structure already marked, at an interface, and at one that is not
    // dynamic. The recursion follows only structures held by value or as elements of containers of
    // values, never through pointers.
    if (!structure || (structure->flags & (STRUCT_MARK_8 | STRUCT_INTERFACE)) || !(structure->flags & STRUCT_DYNAMIC)) return;
    structure->flags |= STRUCT_MARK_8 | STRUCT_NEEDS_INIT;
    for (FieldRecord* field = structure->first_field; field; field = field->next) {
        if (field->type == TYPE_STRUCTURE && field->structure && !(field->flags & FIELD_POINTER))
            mark_descriptor_needed(field->structure);
        else if (is_container(field) && !container_of_pointers(field))
            mark_descriptor_needed(container_element_structure(field));
    }
}

// Map marking: the mask STRUCT_MARK_800 (with the debugger also STRUCT_USED) on
// the structure and the structures its fields reach.
void mark_for_map(StructureRecord* structure, uint16_t mask)
{
    // `STRUCT_MARK_8` is the visited mark; `mask` is added to every structure reached, pointers
    // included.
    if (!structure || (structure->flags & STRUCT_MARK_8)) return;
    structure->flags |= STRUCT_MARK_8 | mask;
    // A dynamic structure that enters the maps also gets a descriptor, so its map's descriptor
    // slot can be filled.
    if ((structure->flags & STRUCT_MARK_800) && (structure->flags & STRUCT_DYNAMIC) && !(structure->flags & STRUCT_INTERFACE))
        structure->flags |= STRUCT_NEEDS_INIT;
    // An interface's fields are not followed.
    if (structure->flags & STRUCT_INTERFACE) return;
    for (FieldRecord* field = structure->first_field; field; field = field->next)
        mark_for_map(reached_structure(field, structure), mask);
}

// The text `0` means no descriptor. String elements share `ms_s`, which is written as `{0,-1}`: a
// single string at offset 0, then the end mark.
std::string element_map(int32_t element_type, bool pointers, const StructureRecord* element)
{
    if (pointers) return "0";
    if (element_type == TYPE_STRING) return "ms_s";
    if (element && (element->flags & STRUCT_NEEDS_INIT) && !(element->flags & STRUCT_INTERFACE))
        return std::string("m") + c_structure_name(element);
    return "0";
}

// Each entry is either a bare offset (a string field) or a negative code followed by its numbers:
// -2 a static array, -3 an embedded dynamic structure, -4 a one-dimensional array, -5 a list, -6 a
// map, -7 an array of several dimensions followed by one count per dimension, and -1 the end. For
// example, a string at 8 and a list of 8-byte elements at 16 give `8,` then
// `-5,16,8,<map>,<type>,` then `-1};`.
void emit_descriptor_lines(StructureRecord* structure)
{
    std::string head = std::string("static integer m") + c_structure_name(structure) + "[]={";
    emit_line(head.c_str());
    // A line holds at most five numbers and one map's name: "m", the
    // structure's module and its own name (each at most a word long) and
    // their marks.
    char line[512];
    static_assert(sizeof line >= 5 * (longest_number_text + 1) + 2 * STATEMENT_WORD_SIZE + 16,
                  "a descriptor line is never cut");
    for (FieldRecord* field = structure->first_field; field; field = field->next) {
        // Union members share bytes, so they get no descriptor entry.
        if (field->flags & FIELD_UNION_MEMBER) continue;
        bool pointer = (field->flags & FIELD_POINTER) != 0;
        line[0] = 0;
        if (field->type == TYPE_STRUCTURE && !pointer && field->structure && (field->structure->flags & STRUCT_DYNAMIC) &&
            !(field->structure->flags & STRUCT_INTERFACE)) {
            std::string name = c_structure_name(field->structure);
            if (field->static_count >= 0)
                std::snprintf(line, sizeof line, "-2,%d,%d,%d,m%s,", field->static_count, field->offset, field->element_size, name.c_str());
            else
                std::snprintf(line, sizeof line, "-3,%d,%d,m%s,", field->offset, field->element_size, name.c_str());
        } else if (field->type == TYPE_STRING && !pointer) {
            if (field->static_count >= 0)
                std::snprintf(line, sizeof line, "-2,%d,%d,%d,ms_s,", field->static_count, field->offset, field->element_size);
            else
                std::snprintf(line, sizeof line, "%d,", field->offset);
        } else if (field->type == TYPE_LIST && field->container) {
            auto* list = static_cast<ListRecord*>(field->container);
            std::string map = element_map(list->element_type, container_of_pointers(field), list->element_structure);
            std::snprintf(line, sizeof line, "-5,%d,%d,%s,%d,", field->offset, list->element_size, map.c_str(), list->element_type);
        } else if (field->type == TYPE_ARRAY && field->container) {
            auto* array = static_cast<ArrayRecord*>(field->container);
            std::string map = element_map(array->element_type, container_of_pointers(field), array->element_structure);
            if (array->dimension_count <= 1) {
                // An array without constant sizes records a count of 0.
                long long count = array->constant_sizes ? (long long)array->constant_sizes[0] : 0;
                std::snprintf(line, sizeof line, "-4,%d,%d,%lld,%d,%s,", field->offset, array->element_size, count,
                              array->element_type, map.c_str());
            } else {
                std::snprintf(line, sizeof line, "-7,%d,%d,%d,%d,%s,", field->offset, array->dimension_count,
                              array->element_size, array->element_type, map.c_str());
                emit_line(line);
                for (int32_t d = 0; d < array->dimension_count; d++) {
                    long long count = array->constant_sizes ? (long long)array->constant_sizes[d] : 0;
                    std::snprintf(line, sizeof line, "%lld,", count);
                    emit_line(line);
                }
                // All the lines of a multi-dimensional array are already written; skip the common
                // write below.
                continue;
            }
        } else if (field->type == TYPE_MAP && field->container) {
            auto* map_record = static_cast<MapRecord*>(field->container);
            std::string map = element_map(map_record->element_type, container_of_pointers(field), map_record->element_structure);
            std::snprintf(line, sizeof line, "-6,%d,%d,%d,%s,%d,", field->offset, map_record->element_size,
                          map_record->element_type, map.c_str(), map_record->slot_count);
        }
        if (line[0]) emit_line(line);
    }
    emit_line("-1};");
}

// An 8-byte slot that receives the address of `symbol` at start-up (none
// when symbol is empty).
void map_pointer_slot(const std::string& symbol)
{
    // The fixup is recorded with the block name and offset as they stand before the quad is
    // written, so it names this slot's position.
    if (!symbol.empty()) c_add_pointer_fixup(global_fixup_list, static_block_name, static_block_offset, ("&" + symbol).c_str());
    c_static_quad(0);
}

// An empty symbol leaves the slot zero, for example for a pointer field whose structure was not
// found.
std::string map_symbol(const StructureRecord* structure)
{
    return structure ? "sm_" + std::to_string(structure->id) : std::string();
}

void emit_structure_map(StructureRecord* structure, ModuleRecord* module)
{
    std::string name = map_symbol(structure);
    // The block name and offset are reset, so the fixups written for this map refer to its own
    // bytes.
    static_block_name = pool_strdup(name.c_str());
    static_block_offset = 0;
    std::string head = "unsigned char " + name + "[]={";
    emit_line(head.c_str());
    c_static_string(structure_name(structure));
    // The main module is recorded as a single zero byte rather than a name.
    if (is_main_module(module)) c_static_byte(0);
    else c_static_string(module_name(module));
    map_pointer_slot((structure->flags & STRUCT_NEEDS_INIT) ? std::string("m") + c_structure_name(structure) : std::string());
    if (structure->flags & STRUCT_INTERFACE) {
        // An interface map lists its methods in order, each at offset 8 × i, which are the slots
        // of its method table.
        for (int32_t i = 0; i < structure->member_count; i++) {
            c_static_byte(133);
            c_static_long(uint32_t(8 * i));
            c_static_string(structure->methods && structure->methods[i].name ? structure->methods[i].name : "");
        }
    } else {
        for (FieldRecord* field = structure->first_field; field; field = field->next) {
            bool pointer = (field->flags & FIELD_POINTER) != 0;
            int32_t p = pointer ? 0x80 : 0;
            StructureRecord* concerned = reached_structure(field, structure);
            int32_t type = field->type;
            // A pointer that is not a container is looked up by name. When no structure is found,
            // it is recorded as an integer, so no map slot follows.
            if (pointer && !is_container(field)) {
                concerned = named_field_structure(field, structure->module);
                if (!concerned) type = TYPE_INTEGER;
            }
            int32_t last_type;
            if (field->static_count >= 0) {
                last_type = type + p;
                c_static_byte(254);
                c_static_byte(uint8_t(last_type));
                c_static_long(uint32_t(field->offset));
                c_static_long(uint32_t(field->static_count));
                c_static_long(uint32_t(field->element_size));
            } else if (is_container(field)) {
                last_type = container_element_type(field) + (container_of_pointers(field) ? 0x80 : 0);
                c_static_byte(uint8_t(field->type));
                c_static_byte(uint8_t(last_type));
                if (field->type == TYPE_ARRAY) c_static_byte(uint8_t(static_cast<ArrayRecord*>(field->container)->dimension_count));
                c_static_long(uint32_t(field->offset));
            } else {
                last_type = type + p;
                c_static_byte(uint8_t(last_type));
                c_static_long(uint32_t(field->offset));
            }
            c_static_string(field->name);
            // Masking with `0x7F` removes the pointer bit, so a pointer to a structure also gets a
            // map slot. The fixed-string test compares the whole type, so only a fixed string held
            // by value records its length.
            if ((last_type & 0x7F) == TYPE_STRUCTURE) map_pointer_slot(map_symbol(concerned));
            else if (last_type == TYPE_FIXED_STRING) c_static_long(uint32_t(field->element_size));
        }
    }
    emit_line("-1};");
}

std::string variable_lvalue(VariableRecord* variable)
{
    // Empty when no variable formatter is available; the callers then write nothing.
    return c_format_variable_operand ? std::string(c_format_variable_operand(variable)) : std::string();
}

void emit_initial_value(InitItem* item)
{
    if (item->kind == TYPE_STRING) {
        if (c_emit_string_variable_init) c_emit_string_variable_init(static_cast<VariableRecord*>(item->object), int32_t(item->value));
        return;
    }
    if (item->kind == TYPE_FIXED_STRING) {
        auto* variable = static_cast<VariableRecord*>(item->object);
        if (c_emit_assign_fixed_string) c_emit_assign_fixed_string(variable, variable->size, int32_t(item->value));
        return;
    }
    std::string lvalue = variable_lvalue(static_cast<VariableRecord*>(item->object));
    if (lvalue.empty()) return;
    // Only scalar kinds get an assignment; any other kind is left without an initial value.
    switch (item->kind) {
    case TYPE_BYTE: case TYPE_WORD: case TYPE_LONG: case TYPE_ASCII: case TYPE_CHARACTER: case TYPE_UNICODE:
    case TYPE_FLOAT: case TYPE_DOUBLE: case TYPE_QUAD: case TYPE_INTEGER: break;
    default: return;
    }
    std::string value = c_initial_value_text(item->kind, item->value);
    emit_line((lvalue + "=" + value + ";").c_str());
}

}  // namespace

// Falls back to a name built from the field alone when no table holds the structure.
std::string c_pointed_structure_name(const FieldRecord* field, const ModuleRecord* scope)
{
    if (StructureRecord* named = named_field_structure(field, scope)) return c_structure_name(named);
    return c_field_structure_name(field);
}

std::vector<CStructureTable> c_structure_tables()
{
    std::vector<CStructureTable> tables;
    std::unordered_set<const HashTable*> seen;
    auto add = [&tables, &seen](ModuleRecord* module, HashTable* table) {
        // Duplicates are detected by table pointer, so a module sharing a table already listed
        // adds nothing.
        if (!table || !seen.insert(table).second) return;
        tables.push_back({module, table});
    };
    add(main_module, structure_table);
    for (ModuleRecord* module : modules_in_table_order()) add(module, module->structures);
    return tables;
}

void c_clear_structure_marks()
{
    // Clears only the visited mark; the other flags persist between passes.
    for_each_structure([](ModuleRecord*, StructureRecord* structure) { structure->flags &= uint16_t(~STRUCT_MARK_8); });
}

void c_mark_structure_used(StructureRecord* structure)
{
    if (!structure || (structure->flags & STRUCT_MARK_8)) return;
    structure->flags |= STRUCT_MARK_8 | STRUCT_USED;
    // The same `STRUCT_MARK_8` visit mark stops the recursion on cycles, so the caller must clear
    // the marks first.
    for (FieldRecord* field = structure->first_field; field; field = field->next) {
        // The "ft_" typedefs are written before the structures: their sizes
        // are known from here.
        if (field->type == TYPE_FIXED_STRING) register_fixed_string_type(field->element_size);
        // A field with a record is followed directly; the lookup by name is only for fields
        // without one.
        if (field->structure) {
            c_mark_structure_used(field->structure);
            continue;
        }
        // A container's element structure too: a resident's structures start
        // each compilation unmarked, and every element access casts to it.
        StructureRecord* named = field->type == TYPE_STRUCTURE ? named_field_structure(field, structure->module)
                                                               : container_element_structure(field);
        if (!named) continue;
        // An interface is marked used but not recursed into.
        if (named->flags & STRUCT_INTERFACE) named->flags |= STRUCT_USED;
        else c_mark_structure_used(named);
    }
}

void c_emit_structure_typedefs()
{
    // Forward typedefs allow declarations to name each other's structures through pointers in any
    // order. Interfaces are left out because `c_emit_interface_declaration` writes their typedef.
    for_each_structure([](ModuleRecord*, StructureRecord* structure) {
        if (!(structure->flags & STRUCT_USED) || (structure->flags & STRUCT_INTERFACE)) return;
        std::string name = c_structure_name(structure);
        emit_line(("typedef struct " + name + " " + name + ";").c_str());
    });
}

void c_emit_structure_declaration(StructureRecord* structure)
{
    // `STRUCT_MARK_8` ensures each structure is declared once. Nested structures are declared
    // first, so C has a complete type for every by-value member.
    if (!structure || (structure->flags & STRUCT_MARK_8)) return;
    structure->flags |= STRUCT_MARK_8;
    for (FieldRecord* field = structure->first_field; field; field = field->next)
        if (field->structure) c_emit_structure_declaration(field->structure);
    std::string name = c_structure_name(structure);
    emit_line("");
    if (!structure->first_field) {
        emit_line("#pragma pack(1)");
        // A structure without fields becomes an empty struct, which GNU C accepts.
        emit_line(("typedef struct " + name + " {} " + name + ";").c_str());
        emit_line("#pragma pack()");
        return;
    }
    StructureLayout layout = plan_layout(structure);
    if (layout.pack) c_emit_linef("#pragma pack(%d)", layout.pack);
    emit_line(("typedef struct " + name + " {").c_str());
    bool union_open = false;
    int32_t union_offset = 0;
    int32_t fillers = 0;
    size_t index = 0;
    for (FieldRecord* field = structure->first_field; field; field = field->next, index++) {
        // The union closes at the first field past its starting offset, the same boundary
        // `simulate_layout` uses for a group.
        if (union_open && field->offset > union_offset) {
            emit_line("};");
            union_open = false;
        }
        // The filler is written before a union opens, so it precedes the union rather than joining
        // its members.
        emit_filler(layout.padding[index], fillers);
        if (!union_open && (field->flags & FIELD_UNION_MEMBER)) {
            emit_line("union {");
            union_open = true;
            union_offset = field->offset;
        }
        std::string line = member_line(field, structure);
        if (!line.empty()) emit_line(line.c_str());
    }
    if (union_open) emit_line("};");
    emit_filler(layout.tail, fillers);
    emit_line(("} " + name + ";").c_str());
    if (layout.pack) emit_line("#pragma pack()");
}

void c_emit_interface_declaration(StructureRecord* interface)
{
    if (!interface || (interface->flags & STRUCT_MARK_8)) return;
    interface->flags |= STRUCT_MARK_8;
    emit_line("");
    std::string name = c_structure_name(interface);
    if (interface->member_count <= 0 || !interface->methods) {
        // No method table: the name still types the pointers to its objects.
        emit_line(("typedef struct " + name + " " + name + ";").c_str());
        return;
    }
    emit_line(("typedef struct " + name + " {").c_str());
    for (int32_t i = 0; i < interface->member_count; i++) {
        const InterfaceMethod& method = interface->methods[i];
        std::string parameters = "integer";
        for (int32_t k = 0; k < method.parameter_count; k++) {
            const ParameterRecord& parameter = method.parameters[k];
            parameters += ",";
            int32_t dimensions = parameter.element_type ? parameter.element_type->dimension_count : 1;
            if (parameter.type == TYPE_LIST) parameters += "zd_list *";
            else if (parameter.type == TYPE_ARRAY) parameters += c_array_type_name(dimensions) + " *";
            else if (parameter.type == TYPE_MAP) parameters += "zd_map *";
            else parameters += c_type_name(parameter.type);
        }
        // A method returning a string takes an extra `int sbp` parameter after its own.
        if (method.flags & METHOD_RETURNS_STRING) parameters += ",int sbp";
        std::string line = std::string(c_method_return_type(&method)) + " (*" + c_interface_method_name(&method) + ")(" + parameters + ");";
        emit_line(line.c_str());
    }
    emit_line(("} " + name + ";").c_str());
    // Clearing the flag only while the name is formed gives the structure form of the name. The
    // define then turns that form into a pointer to the method table.
    interface->flags &= uint16_t(~STRUCT_INTERFACE);
    std::string structure_form = c_structure_name(interface);
    interface->flags |= STRUCT_INTERFACE;
    c_emit_linef("#define %s %s*", structure_form.c_str(), name.c_str());
}

void c_emit_structure_descriptors()
{
    // `ms_s` is written first because any string element or static string array refers to it.
    emit_line("static integer ms_s[]={0,-1};");
    c_clear_structure_marks();
    for_each_structure([](ModuleRecord*, StructureRecord* structure) {
        uint16_t flags = structure->flags;
        // Only dynamic structures that already need initialisation start the walk, and
        // `mark_descriptor_needed` extends that need to what they hold by value.
        if (!(flags & STRUCT_NEEDS_INIT) || (flags & (STRUCT_INTERFACE | STRUCT_MARK_8)) || !(flags & STRUCT_DYNAMIC)) return;
        mark_descriptor_needed(structure);
    });
    // All descriptor arrays are declared before any is defined, because descriptors refer to one
    // another by name.
    for_each_structure([](ModuleRecord*, StructureRecord* structure) {
        if (!(structure->flags & STRUCT_NEEDS_INIT) || (structure->flags & STRUCT_INTERFACE)) return;
        emit_line((std::string("static integer m") + c_structure_name(structure) + "[];").c_str());
    });
    for_each_structure([](ModuleRecord*, StructureRecord* structure) {
        if (!(structure->flags & STRUCT_NEEDS_INIT) || (structure->flags & STRUCT_INTERFACE)) return;
        emit_descriptor_lines(structure);
        sync_output_buffer();
    });
    // Clearing the marks again leaves no visit marks for the next pass.
    c_clear_structure_marks();
}

void c_emit_structure_maps()
{
    emit_line("");
    uint16_t mask = debugger_enabled ? uint16_t(STRUCT_MARK_800 | STRUCT_USED) : uint16_t(STRUCT_MARK_800);
    c_clear_structure_marks();
    for_each_structure([mask](ModuleRecord*, StructureRecord* structure) {
        // Marking first spreads the mask to every structure reachable from a flagged one, before
        // any map is written.
        if (structure->flags & mask) mark_for_map(structure, mask);
    });
    for_each_structure([mask](ModuleRecord* module, StructureRecord* structure) {
        if (!(structure->flags & mask)) return;
        emit_structure_map(structure, structure->module ? structure->module : module);
        sync_output_buffer();
        // After writing, the mask and the visit mark are removed from the structure.
        structure->flags &= uint16_t(~(mask | STRUCT_MARK_8));
    });
    c_clear_structure_marks();
}

void c_emit_init_dynamic_structure(VariableRecord* variable)
{
    if (!variable || !variable->structure) return;
    std::string lvalue = variable_lvalue(variable);
    if (lvalue.empty()) return;
    std::string line = "SYS_InitDynamicStructure(&" + lvalue + ",m" + c_structure_name(variable->structure) + ");";
    emit_line(line.c_str());
    // The runtime routine is recorded as used only when output is not suppressed.
    if (!no_output_depth) c_runtime_used[C_SYS_InitDynamicStructure] = 1;
}

const char* c_structure_map_name(StructureRecord* structure)
{
    static std::string name;
    // The text `0` stands for no descriptor. The name is kept in one static string, so the
    // returned text is valid only until the next call.
    if (!structure || !(structure->flags & STRUCT_NEEDS_INIT) || (structure->flags & STRUCT_INTERFACE)) return "0";
    name = std::string("m") + c_structure_name(structure);
    return name.c_str();
}

void c_record_thread_object_literals()
{
    for (ListNode* node = init_item_list ? init_item_list->first : nullptr; node; node = node->next) {
        auto* item = reinterpret_cast<InitItem*>(node);
        // `c_string_literal_name` is called for each initialised string item only for its effect;
        // the name it returns is discarded.
        if ((item->kind == TYPE_STRING || item->kind == TYPE_FIXED_STRING) && item->initialised)
            c_string_literal_name(int32_t(item->value));
    }
}

void c_emit_thread_object_init(CurrentOperand& operand)
{
    emit_line("M_SYSFUNCTION(void) SYS_InitThreadObjectCallback(char *tls) {");
    // For each item, a non-pointer structure with containers is initialised as a dynamic structure
    // and every other kind goes to the container set-up. An initialised item then gets its initial
    // value, and output is synced after every item.
    for (ListNode* node = init_item_list ? init_item_list->first : nullptr; node; node = node->next) {
        auto* item = reinterpret_cast<InitItem*>(node);
        switch (item->kind) {
        case TYPE_STRUCTURE: {
            auto* variable = static_cast<VariableRecord*>(item->object);
            if (variable && !variable->pointer && variable->structure && (variable->structure->flags & STRUCT_HAS_CONTAINERS))
                c_emit_init_dynamic_structure(variable);
            break;
        }
        default:
            c_emit_container_init(operand, item->kind, item->object);
            break;
        }
        if (item->initialised) emit_initial_value(item);
        sync_output_buffer();
    }
    emit_line("}");
}
