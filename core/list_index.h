// An index of a CursorList's elements by name, for lists that are looked up
// by name as often as they grow (labels, arrays, lists, maps): a lookup costs
// the elements of that name, not a walk of the list. The owner indexes an
// element when it has appended it at the tail with its name set, and takes it
// out of the index before it unlinks or deletes it; list_clear empties the
// index with the list. Names compare as hash keys do (ASCII letters in any
// case) and are not copied: the element's own name text must live as long
// as it is indexed.
#pragma once

#include "core/cursor_list.h"
#include "core/hash_table.h"

// One name of the index: the element it names.
struct NamedElement {
    HashEntry entry;            // key: the element's name
    ListNode* element;
};

// Indexes the element last appended to the list under `name`.
void index_list_element(CursorList* list, const char* name, ListNode* element);
// Takes an indexed element out of the index (before it leaves the list).
void unindex_list_element(CursorList* list, const char* name, const ListNode* element);

// The first element in the list's order that has the name and that
// `accept(element)` takes, or null. The index holds the elements of one name
// from the newest to the oldest, and elements are appended at the tail: the
// last one accepted is the first in the list.
// The last element in the list's order that has the name and that
// `accept(element)` takes, or null.
template <typename Accept>
ListNode* find_newest_list_element(const CursorList* list, const MeasuredKey& name, Accept accept) {
    if (!list || !list->names) return nullptr;
    for (HashEntry* entry = hash_find_measured(list->names, name); entry; entry = hash_find_next_measured(list->names, entry, name)) {
        ListNode* element = reinterpret_cast<NamedElement*>(entry)->element;
        if (accept(element)) return element;
    }
    return nullptr;
}

template <typename Accept>
ListNode* find_list_element(const CursorList* list, const MeasuredKey& name, Accept accept) {
    if (!list || !list->names) return nullptr;
    ListNode* found = nullptr;
    for (HashEntry* entry = hash_find_measured(list->names, name); entry; entry = hash_find_next_measured(list->names, entry, name)) {
        ListNode* element = reinterpret_cast<NamedElement*>(entry)->element;
        if (accept(element)) found = element;
    }
    return found;
}
