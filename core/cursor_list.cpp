// Doubly linked list with a cursor.
#include "core/cursor_list.h"

#include "core/core_globals.h"
#include "core/hash_table.h"
#include "platform/platform.h"

// Fills the header without allocating or freeing anything, so it suits a header the caller already
// owns, whether embedded or allocated by create_list. The name index starts null and is created
// only when an owner first indexes an element.
void init_list(CursorList* list, uint64_t element_size, int32_t heap_kind) {
    list->current = nullptr;
    list->first = nullptr;
    list->last = nullptr;
    list->element_size = element_size;
    list->heap_kind = heap_kind;
    list->names = nullptr;
}

// The header comes from the same heap that list_add and the delete functions later use for the
// elements, so header and elements share one lifetime.
CursorList* create_list(uint64_t element_size, int32_t heap_kind) {
    CursorList* list = static_cast<CursorList*>(os_heap_alloc(heap_for_kind(heap_kind), sizeof(CursorList)));
    init_list(list, element_size, heap_kind);
    return list;
}

// Allocates element_size bytes and sets only the two links, so the caller fills the record's own
// data. Example with list A,B: a null cursor gives X,A,B; a cursor on B gives A,B,X with last = X.
// In both cases X becomes the cursor.
void* list_add(CursorList* list) {
    ListNode* node = static_cast<ListNode*>(os_heap_alloc(heap_for_kind(list->heap_kind), list->element_size));
    ListNode* after = list->current;
    if (after) {
        node->previous = after;
        node->next = after->next;
        if (after->next) after->next->previous = node;
        after->next = node;
    } else {
        node->previous = nullptr;
        node->next = list->first;
        if (list->first) list->first->previous = node;
    }
    // The head and tail are read from the new node's own links: a node with no previous is now
    // first, and one with no next is now last.
    if (!node->previous) list->first = node;
    if (!node->next) list->last = node;
    list->current = node;
    return node;
}

// The node's own next and previous are left as they were. The cursor is cleared because it may
// have pointed at the removed node.
void list_unlink(CursorList* list, ListNode* node) {
    if (node->previous) node->previous->next = node->next;
    else list->first = node->next;
    if (node->next) node->next->previous = node->previous;
    else list->last = node->previous;
    list->current = nullptr;
}

void list_delete_current(CursorList* list) {
    ListNode* node = list->current;
    if (!node) return;
    list_unlink(list, node);
    // This works only because list_unlink leaves the node's links untouched, so node->previous
    // still names its old neighbour (null if it was first).
    list->current = node->previous;
    os_heap_free(heap_for_kind(list->heap_kind), node);
}

// Each next pointer is read before its node is freed. The header keeps its element size, heap kind
// and index table, so the list can be filled again at once.
void list_clear(CursorList* list) {
    PrivateHeap* heap = heap_for_kind(list->heap_kind);
    ListNode* node = list->first;
    while (node) {
        ListNode* next = node->next;
        os_heap_free(heap, node);
        node = next;
    }
    list->current = nullptr;
    list->first = nullptr;
    list->last = nullptr;
    if (list->names) hash_clear(list->names);
}
