// Chained hash table with case-insensitive keys and a built-in iterator.
#include "core/hash_table.h"

#include <cstring>

#include "core/core_globals.h"
#include "platform/platform.h"

static PrivateHeap* table_heap(const HashTable* table) {
    return (table->flags & hash_flag_permanent) ? permanent_heap : compilation_heap;
}

HashEntry* empty_hash_buckets[hash_bucket_count];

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

// Links a measured entry at the head of its bucket.
static inline void link_entry(HashTable* table, HashEntry* record, int bucket) {
    HashEntry** head = &table->buckets[bucket];
    record->next_in_bucket = *head;
    *head = record;
    table->filled[bucket / hash_bucket_word_bits] |= uint64_t(1) << (bucket % hash_bucket_word_bits);
    table->count++;
}

// The first entry of a table: the shared empty buckets are only read, so
// the table takes its own, from the heap that holds the table and its
// entries and so lives exactly as long as they do. Apart from
// hash_insert_command, whose common path then keeps no frame.
[[gnu::noinline]] static void link_first_entry(HashTable* table, HashEntry* record, int bucket) {
    constexpr size_t bucket_bytes = sizeof(HashEntry*) * hash_bucket_count;
    table->buckets = static_cast<HashEntry**>(os_heap_alloc(table_heap(table), bucket_bytes, true));
    link_entry(table, record, bucket);
}

void hash_insert_command(HashTable* table, HashEntry* record) {
    MeasuredKey key = measure_key(record->key);
    record->hash = key.hash;
    record->length = key.length;
    int bucket = int(key.hash & (hash_bucket_count - 1));
    if (table->buckets == empty_hash_buckets) return link_first_entry(table, record, bucket);
    link_entry(table, record, bucket);
}

std::vector<HashEntry*> list_table_entries(HashTable* table) {
    std::vector<HashEntry*> entries;
    if (!table) return entries;
    hash_reset_iterator(table);
    while (HashEntry* entry = hash_next(table)) entries.push_back(entry);
    hash_reset_iterator(table);
    return entries;
}

HashEntry* hash_next(HashTable* table) {
    table->iter_previous = table->iter_current;
    table->iter_saved_bucket = table->iter_bucket;
    int bucket;
    if (table->iter_current) {
        if (table->iter_current->next_in_bucket) {
            table->iter_current = table->iter_current->next_in_bucket;
            return table->iter_current;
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
        if (table->buckets[bucket]) {
            table->iter_current = table->buckets[bucket];
            table->iter_bucket = bucket;
            return table->iter_current;
        }
        ++bucket;
    }
    table->iter_current = nullptr;
    return nullptr;
}

// Clears the filled bit of a bucket left empty.
static void note_bucket_emptied(HashTable* table, int bucket) {
    if (!table->buckets[bucket])
        table->filled[bucket / hash_bucket_word_bits] &= ~(uint64_t(1) << (bucket % hash_bucket_word_bits));
}

HashEntry* hash_unlink_current(HashTable* table) {
    HashEntry* entry = table->iter_current;
    if (!entry) return nullptr;
    HashEntry** head = &table->buckets[table->iter_bucket];
    if (*head == entry) {
        *head = entry->next_in_bucket;
    } else {
        // The iterator visited the previous entry of this bucket just before.
        HashEntry* previous = table->iter_previous;
        if (!previous || previous->next_in_bucket != entry) {
            previous = *head;
            while (previous->next_in_bucket != entry) previous = previous->next_in_bucket;
        }
        previous->next_in_bucket = entry->next_in_bucket;
    }
    note_bucket_emptied(table, table->iter_bucket);
    table->count--;
    table->iter_current = table->iter_previous;
    table->iter_bucket = table->iter_saved_bucket;
    return entry;
}

void hash_free_entry(HashTable* table, HashEntry* entry) {
    os_heap_free(table_heap(table), entry);
}

void hash_remove(HashTable* table, HashEntry* entry) {
    // The bucket it was linked in, by the hash kept when it was.
    int bucket = int(entry->hash & (hash_bucket_count - 1));
    HashEntry** link = &table->buckets[bucket];
    while (*link && *link != entry) link = &(*link)->next_in_bucket;
    if (*link) {
        *link = entry->next_in_bucket;
        table->count--;
        note_bucket_emptied(table, bucket);
    }
    table->iter_current = nullptr;
    hash_free_entry(table, entry);
}
