// The scope of a procedure among the arrays, lists and maps of a list: the
// records its end takes back (its own, added since the list's scope last
// ended) and the earlier ones that `Shared` marked, without a walk of every
// record of the list. Records are numbered in the order they are added; a
// list only ever grows at its tail, so the records added since a scope's end
// are the tail of the list from its last record back to the first one
// numbered after that end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/cursor_list.h"

// For one kind of container (its records carry `uint32_t order`).
struct ContainerScopes {
    uint32_t last_order = 0;                               // the number of the newest record
    std::unordered_map<const CursorList*, uint32_t> ended; // a list: the last number its scope's end saw
    std::vector<std::pair<const CursorList*, ListNode*>> shared;  // records marked shared, with their lists
};

// Numbers a record just added at the tail of its list.
template <typename Record>
void number_container_record(ContainerScopes& scopes, Record* record) {
    record->order = ++scopes.last_order;
}

// Notes a record of `list` that `Shared` marks (once for each marking).
inline void note_shared_container(ContainerScopes& scopes, const CursorList* list, ListNode* record) {
    scopes.shared.emplace_back(list, record);
}

// The records of `list` that the scope being compiled sees beside the other
// scopes' records, in the list's order: the earlier ones marked shared, then
// every record added since the list's scope last ended.
template <typename Record>
std::vector<Record*> list_scope_records(const ContainerScopes& scopes, const CursorList* list) {
    std::vector<Record*> records;
    if (!list) return records;
    auto ended = scopes.ended.find(list);
    uint32_t mark = ended == scopes.ended.end() ? 0 : ended->second;
    for (const auto& [owner, node] : scopes.shared) {
        auto* record = reinterpret_cast<Record*>(node);
        if (owner == list && record->order <= mark &&
            std::find(records.begin(), records.end(), record) == records.end())
            records.push_back(record);
    }
    std::sort(records.begin(), records.end(), [](const Record* a, const Record* b) { return a->order < b->order; });
    size_t earlier = records.size();
    for (ListNode* node = list->last; node && reinterpret_cast<Record*>(node)->order > mark; node = node->previous)
        records.push_back(reinterpret_cast<Record*>(node));
    std::reverse(records.begin() + long(earlier), records.end());
    return records;
}

// The end of the scope of `list`: its records so far are the other scopes',
// and its marked records are no longer noted (the caller clears the marks).
inline void end_container_scope(ContainerScopes& scopes, const CursorList* list) {
    scopes.ended[list] = scopes.last_order;
    std::erase_if(scopes.shared, [list](const auto& entry) { return entry.first == list; });
}
