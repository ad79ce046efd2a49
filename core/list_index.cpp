// An index of a CursorList's elements by name.
#include "core/list_index.h"

// Each call adds one entry for the name. Elements that share a name get separate entries, which
// unindex_list_element tells apart by their element pointer.
void index_list_element(CursorList* list, const char* name, ListNode* element) {
    // The table is made on first use. A list whose heap_kind is 1 gets a table flagged permanent
    // as well as lookup-only.
    if (!list->names) list->names = create_hash_table(sizeof(NamedElement), hash_flag_lookup_only | (list->heap_kind == 1 ? hash_flag_permanent : 0));
    auto* named = static_cast<NamedElement*>(hash_add(list->names, name));
    named->element = element;
}

void unindex_list_element(CursorList* list, const char* name, const ListNode* element) {
    // A list with no table has never had an element indexed, so there is nothing to remove.
    if (!list->names) return;
    MeasuredKey key = measure_key(name);
    // Walks every entry of this name and removes only the one that points at this element.
    for (HashEntry* entry = hash_find_measured(list->names, key); entry; entry = hash_find_next_measured(list->names, entry, key)) {
        if (reinterpret_cast<NamedElement*>(entry)->element == element) {
            hash_remove(list->names, entry);
            return;
        }
    }
}
