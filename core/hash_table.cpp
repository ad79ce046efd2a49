// Chained hash table with case-insensitive keys and a built-in iterator.
#include "core/hash_table.h"

#include <cstring>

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

// Links a measured entry at the head of its chain.
static inline void link_entry(HashTable* table, HashEntry* record) {
    HashEntry** head = &table->buckets[record->hash & table->head_mask];
    record->next_in_bucket = *head;
    *head = record;
    mark_bucket_filled(table, hash_bucket_of(record->hash));
    table->count++;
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

// A table's first entry, or one that outnumbers its heads: more heads first.
// Apart from hash_insert_command, whose common path then keeps no frame.
[[gnu::noinline]] static void link_entry_after_growing(HashTable* table, HashEntry* record) {
    if (table->buckets == empty_hash_buckets) take_heads(table, hash_first_head_count);
    else take_heads(table, (table->head_mask + 1) * 2);
    link_entry(table, record);
}

void hash_insert_command(HashTable* table, HashEntry* record) {
    MeasuredKey key = measure_key(record->key);
    record->hash = key.hash;
    record->length = key.length;
    uint32_t heads = table->head_mask + 1;
    if (table->buckets == empty_hash_buckets ||
        (table->count >= heads && heads < uint32_t(hash_bucket_count)))
        return link_entry_after_growing(table, record);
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

// Clears the filled bit of a bucket left empty.
static void note_bucket_emptied(HashTable* table, int bucket) {
    if (!first_of_bucket(table->buckets[uint32_t(bucket) & table->head_mask], bucket))
        table->filled[bucket / hash_bucket_word_bits] &= ~(uint64_t(1) << (bucket % hash_bucket_word_bits));
}

// Unlinks an entry from its chain; `previous` is a guess at the entry before
// it (checked). False when the entry is not in the table.
static bool unlink_from_chain(HashTable* table, HashEntry* entry, HashEntry* previous) {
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
    if (table->buckets != empty_hash_buckets) unlink_from_chain(table, entry, nullptr);
    table->iter_current = nullptr;
}

void hash_remove(HashTable* table, HashEntry* entry) {
    hash_unlink(table, entry);
    hash_free_entry(table, entry);
}

void hash_clear(HashTable* table) {
    if (table->buckets == empty_hash_buckets) return;
    PrivateHeap* heap = table_heap(table);
    for (uint32_t h = 0; h <= table->head_mask; ++h) {
        for (HashEntry* entry = table->buckets[h]; entry;) {
            HashEntry* next = entry->next_in_bucket;
            os_heap_free(heap, entry);
            entry = next;
        }
    }
    os_heap_free(heap, table->buckets);
    table->buckets = empty_hash_buckets;
    table->head_mask = 0;
    std::memset(table->filled, 0, sizeof table->filled);
    table->iter_current = nullptr;
    table->count = 0;
}
