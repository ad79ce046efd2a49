// Chained hash table with case-insensitive keys and a built-in iterator.
#include "core/hash_table.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "core/core_globals.h"
#include "platform/platform.h"

static PrivateHeap* table_heap(const HashTable* table) {
    return (table->flags & hash_flag_permanent) ? permanent_heap : compilation_heap;
}

HashEntry* empty_hash_buckets[1];

HashTable* create_hash_table(int32_t element_size, int32_t flags) {
    PrivateHeap* heap = (flags & hash_flag_permanent) ? permanent_heap : compilation_heap;
    HashTable* table = static_cast<HashTable*>(os_heap_alloc(heap, sizeof(HashTable), true));
    table->buckets = empty_hash_buckets;
    table->element_size = element_size;
    table->flags = flags;
    return table;
}

uint32_t hash_key(const char* key) {
    return measure_key(key).hash;
}

bool keys_equal_apart_from_case(const char* a, const char* b, uint32_t length) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (uint32_t at = 0; at < length; ++at)
        if (x[at] != y[at] && lowercase_table[x[at]] != lowercase_table[y[at]]) return false;
    return true;
}

HashEntry* hash_find(HashTable* table, const char* key) {
    return hash_find_measured(table, measure_key(key));
}

void* hash_add(HashTable* table, const char* key) {
    HashEntry* entry = static_cast<HashEntry*>(os_heap_alloc(table_heap(table), size_t(table->element_size)));
    entry->key = key;
    hash_insert_command(table, entry);
    return entry;
}

static void mark_bucket_filled(HashTable* table, int bucket) {
    table->filled[bucket / hash_bucket_word_bits] |= uint64_t(1) << (bucket % hash_bucket_word_bits);
}

static bool lookup_only(const HashTable* table) {
    return (table->flags & hash_flag_lookup_only) != 0;
}

// Links a measured entry at the head of its chains.
static inline void link_entry(HashTable* table, HashEntry* record) {
    if (!lookup_only(table)) {
        HashEntry** head = &table->buckets[record->hash & table->head_mask];
        record->next_in_bucket = *head;
        *head = record;
        mark_bucket_filled(table, hash_bucket_of(record->hash));
    }
    if (table->lookup_heads) {
        HashEntry** lookup_head = &table->lookup_heads[record->hash & table->lookup_mask];
        record->next_with_hash = *lookup_head;
        *lookup_head = record;
    }
    table->count++;
}

// Lookup heads of `count` chains for a table, the entries moved over in the
// order of the chains they were in (the bucket heads' when it had none), so
// that the entries of one key keep theirs, newest first.
static void take_lookup_heads(HashTable* table, uint32_t count) {
    HashEntry** heads = static_cast<HashEntry**>(os_heap_alloc(table_heap(table), sizeof(HashEntry*) * count, true));
    std::vector<HashEntry**> tails(count);
    for (uint32_t h = 0; h < count; ++h) tails[h] = &heads[h];
    bool had_lookup_heads = table->lookup_heads != nullptr;
    HashEntry** old_heads = had_lookup_heads ? table->lookup_heads : table->buckets;
    uint32_t old_count = (had_lookup_heads ? table->lookup_mask : table->head_mask) + 1;
    uint32_t mask = count - 1;
    for (uint32_t h = 0; h < old_count; ++h) {
        for (HashEntry* entry = old_heads[h]; entry;) {
            HashEntry* next = had_lookup_heads ? entry->next_with_hash : entry->next_in_bucket;
            HashEntry**& tail = tails[entry->hash & mask];
            entry->next_with_hash = nullptr;
            *tail = entry;
            tail = &entry->next_with_hash;
            entry = next;
        }
    }
    if (had_lookup_heads) os_heap_free(table_heap(table), table->lookup_heads);
    table->lookup_heads = heads;
    table->lookup_mask = mask;
}

// Heads of their own for a table: `count` of them, the entries moved over
// from the heads they had. A chain is split in its order, so the entries of
// one bucket keep theirs. The heads come from the heap that holds the table
// and its entries and so live exactly as long as they do.
static void take_heads(HashTable* table, uint32_t count) {
    HashEntry** heads = static_cast<HashEntry**>(os_heap_alloc(table_heap(table), sizeof(HashEntry*) * count, true));
    HashEntry** old_heads = table->buckets;
    uint32_t old_count = table->head_mask + 1;
    uint32_t mask = count - 1;
    if (old_heads != empty_hash_buckets) {
        std::vector<HashEntry**> tails(count);
        for (uint32_t h = 0; h < count; ++h) tails[h] = &heads[h];
        for (uint32_t h = 0; h < old_count; ++h) {
            for (HashEntry* entry = old_heads[h]; entry;) {
                HashEntry* next = entry->next_in_bucket;
                HashEntry**& tail = tails[entry->hash & mask];
                entry->next_in_bucket = nullptr;
                *tail = entry;
                tail = &entry->next_in_bucket;
                entry = next;
            }
        }
        os_heap_free(table_heap(table), old_heads);
    }
    table->buckets = heads;
    table->head_mask = mask;
}

// True when the next entry finds the table short of heads: its first
// entry, or one more than its bucket heads or its lookup heads.
static inline bool needs_more_heads(const HashTable* table) {
    if (lookup_only(table) ? !table->lookup_heads : table->buckets == empty_hash_buckets) return true;
    uint32_t heads = table->lookup_heads ? table->lookup_mask + 1 : table->head_mask + 1;
    return table->count >= heads && heads < hash_most_lookup_heads;
}

// A table's first entry, or one that outnumbers its heads: more heads first.
// Apart from hash_insert_command, whose common path then keeps no frame.
[[gnu::noinline]] static void link_entry_after_growing(HashTable* table, HashEntry* record) {
    if (lookup_only(table)) take_lookup_heads(table, table->lookup_heads ? (table->lookup_mask + 1) * 2 : hash_first_head_count);
    else if (table->buckets == empty_hash_buckets) take_heads(table, hash_first_head_count);
    else if (table->head_mask + 1 < uint32_t(hash_bucket_count)) take_heads(table, (table->head_mask + 1) * 2);
    else if (!table->lookup_heads) take_lookup_heads(table, uint32_t(hash_bucket_count) * 2);
    else take_lookup_heads(table, (table->lookup_mask + 1) * 2);
    link_entry(table, record);
}

void hash_insert_command(HashTable* table, HashEntry* record) {
    MeasuredKey key = measure_key(record->key);
    record->hash = key.hash;
    record->length = key.length;
    if (needs_more_heads(table)) return link_entry_after_growing(table, record);
    link_entry(table, record);
}

std::vector<HashEntry*> list_table_entries(HashTable* table) {
    std::vector<HashEntry*> entries;
    if (!table) return entries;
    hash_reset_iterator(table);
    while (HashEntry* entry = hash_next(table)) entries.push_back(entry);
    hash_reset_iterator(table);
    return entries;
}

// The first entry of `bucket` from `entry` on along its chain, or null.
static HashEntry* first_of_bucket(HashEntry* entry, int bucket) {
    while (entry && hash_bucket_of(entry->hash) != bucket) entry = entry->next_in_bucket;
    return entry;
}

HashEntry* hash_next(HashTable* table) {
    table->iter_previous = table->iter_current;
    table->iter_saved_bucket = table->iter_bucket;
    int bucket;
    if (table->iter_current) {
        if (HashEntry* next = first_of_bucket(table->iter_current->next_in_bucket, table->iter_bucket)) {
            table->iter_current = next;
            return next;
        }
        bucket = table->iter_bucket + 1;
    } else {
        bucket = 0;
    }
    while (bucket < hash_bucket_count) {
        uint64_t filled = table->filled[bucket / hash_bucket_word_bits] >> (bucket % hash_bucket_word_bits);
        if (!filled) {
            bucket = (bucket / hash_bucket_word_bits + 1) * hash_bucket_word_bits;
            continue;
        }
        bucket += __builtin_ctzll(filled);
        if (HashEntry* first = first_of_bucket(table->buckets[uint32_t(bucket) & table->head_mask], bucket)) {
            table->iter_current = first;
            table->iter_bucket = bucket;
            return first;
        }
        ++bucket;
    }
    table->iter_current = nullptr;
    return nullptr;
}

void sort_in_walk_order(const HashTable* table, std::vector<HashEntry*>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const HashEntry* a, const HashEntry* b) {
        return hash_bucket_of(a->hash) < hash_bucket_of(b->hash);
    });
    std::unordered_set<const HashEntry*> wanted;
    for (size_t start = 0; start < entries.size();) {
        int bucket = hash_bucket_of(entries[start]->hash);
        size_t end = start + 1;
        while (end < entries.size() && hash_bucket_of(entries[end]->hash) == bucket) ++end;
        if (end - start > 1) {
            // The bucket's chain gives the order of its entries.
            wanted.clear();
            wanted.insert(entries.begin() + long(start), entries.begin() + long(end));
            size_t at = start;
            for (HashEntry* entry = first_of_bucket(table->buckets[uint32_t(bucket) & table->head_mask], bucket);
                 entry && at < end; entry = first_of_bucket(entry->next_in_bucket, bucket))
                if (wanted.count(entry)) entries[at++] = entry;
        }
        start = end;
    }
}

// Clears the filled bit of a bucket left empty.
static void note_bucket_emptied(HashTable* table, int bucket) {
    if (!first_of_bucket(table->buckets[uint32_t(bucket) & table->head_mask], bucket))
        table->filled[bucket / hash_bucket_word_bits] &= ~(uint64_t(1) << (bucket % hash_bucket_word_bits));
}

// Unlinks an entry from its lookup chain (a short one), if the table has
// lookup heads. False when it is not in it.
static bool unlink_from_lookup_chain(HashTable* table, HashEntry* entry) {
    if (!table->lookup_heads) return true;
    HashEntry** link = &table->lookup_heads[entry->hash & table->lookup_mask];
    while (*link && *link != entry) link = &(*link)->next_with_hash;
    if (!*link) return false;
    *link = entry->next_with_hash;
    return true;
}

// Unlinks an entry from its chains; `previous` is a guess at the entry
// before it in its bucket head's chain (checked). False when the entry is not
// in the table.
static bool unlink_from_chain(HashTable* table, HashEntry* entry, HashEntry* previous) {
    if (lookup_only(table)) {
        if (!unlink_from_lookup_chain(table, entry)) return false;
        table->count--;
        return true;
    }
    HashEntry** head = &table->buckets[entry->hash & table->head_mask];
    if (*head == entry) {
        *head = entry->next_in_bucket;
    } else {
        if (!previous || previous->next_in_bucket != entry) {
            previous = *head;
            while (previous && previous->next_in_bucket != entry) previous = previous->next_in_bucket;
            if (!previous) return false;
        }
        previous->next_in_bucket = entry->next_in_bucket;
    }
    unlink_from_lookup_chain(table, entry);
    table->count--;
    note_bucket_emptied(table, hash_bucket_of(entry->hash));
    return true;
}

HashEntry* hash_unlink_current(HashTable* table) {
    HashEntry* entry = table->iter_current;
    if (!entry) return nullptr;
    // The iterator visited the entry before it in its bucket just before.
    unlink_from_chain(table, entry, table->iter_previous);
    table->iter_current = table->iter_previous;
    table->iter_bucket = table->iter_saved_bucket;
    return entry;
}

void hash_free_entry(HashTable* table, HashEntry* entry) {
    os_heap_free(table_heap(table), entry);
}

void hash_unlink(HashTable* table, HashEntry* entry) {
    if (table->count) unlink_from_chain(table, entry, nullptr);
    table->iter_current = nullptr;
}

void hash_unlink_entries(HashTable* table, const std::vector<HashEntry*>& entries) {
    table->iter_current = nullptr;
    if (entries.empty()) return;
    if (lookup_only(table)) {
        for (HashEntry* entry : entries) unlink_from_chain(table, entry, nullptr);
        return;
    }
    // Each bucket head's chain is passed once, however many of its entries go.
    std::unordered_set<const HashEntry*> leaving(entries.begin(), entries.end());
    std::vector<uint32_t> heads;
    for (HashEntry* entry : entries) heads.push_back(entry->hash & table->head_mask);
    std::sort(heads.begin(), heads.end());
    heads.erase(std::unique(heads.begin(), heads.end()), heads.end());
    for (uint32_t h : heads) {
        HashEntry** link = &table->buckets[h];
        while (HashEntry* entry = *link) {
            if (!leaving.count(entry)) {
                link = &entry->next_in_bucket;
                continue;
            }
            *link = entry->next_in_bucket;
            unlink_from_lookup_chain(table, entry);
            table->count--;
        }
    }
    std::vector<int> buckets;
    for (HashEntry* entry : entries) buckets.push_back(hash_bucket_of(entry->hash));
    std::sort(buckets.begin(), buckets.end());
    buckets.erase(std::unique(buckets.begin(), buckets.end()), buckets.end());
    for (int bucket : buckets) note_bucket_emptied(table, bucket);
}

void hash_remove(HashTable* table, HashEntry* entry) {
    hash_unlink(table, entry);
    hash_free_entry(table, entry);
}

void hash_clear(HashTable* table) {
    PrivateHeap* heap = table_heap(table);
    if (table->lookup_heads) {
        for (uint32_t h = 0; h <= table->lookup_mask; ++h) {
            for (HashEntry* entry = table->lookup_heads[h]; entry;) {
                HashEntry* next = entry->next_with_hash;
                os_heap_free(heap, entry);
                entry = next;
            }
        }
        os_heap_free(heap, table->lookup_heads);
    } else {
        for (uint32_t h = 0; h <= table->head_mask; ++h) {
            for (HashEntry* entry = table->buckets[h]; entry;) {
                HashEntry* next = entry->next_in_bucket;
                os_heap_free(heap, entry);
                entry = next;
            }
        }
    }
    if (table->buckets != empty_hash_buckets) os_heap_free(heap, table->buckets);
    table->buckets = empty_hash_buckets;
    table->head_mask = 0;
    table->lookup_heads = nullptr;
    table->lookup_mask = 0;
    std::memset(table->filled, 0, sizeof table->filled);
    table->iter_current = nullptr;
    table->count = 0;
}
