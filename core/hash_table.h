// Chained hash table of 1024 buckets with case-insensitive keys and a
// built-in iterator. Every entry starts with room for a list link, so one
// record can also sit in a CursorList, then the key and the bucket link,
// and the key's hash and length, so that a lookup compares the bytes of a
// key only where both match.
//
// A table holds as many bucket heads as it has entries, up to the 1024: a
// table of a few entries (most of a module's tables) takes a few words, not
// 8 KB. The 1024 buckets stay what a walk sees: a walk goes through them in
// their order, each one's entries from the newest to the oldest, whatever
// the number of heads, so a table walks in the same order at every size.
// A table of more entries than buckets also chains them by their whole
// hash, for lookups only, so that a lookup stays short at any size.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/char_tables.h"
#include "core/cursor_list.h"

constexpr int hash_bucket_count = 1024;
// Flag bits of HashTable::flags: entries come from the permanent heap; the
// table is only looked up, never walked (an index), so it keeps lookup chains
// alone, as many as it has entries.
constexpr int32_t hash_flag_permanent = 1;
constexpr int32_t hash_flag_lookup_only = 2;

struct HashEntry {
    ListNode link;              // room for a CursorList link
    const char* key;            // not owned: the caller keeps the text alive
    HashEntry* next_in_bucket;
    HashEntry* next_with_hash;  // chain of the lookup heads, when the table has them
    uint32_t hash;              // hash_key of the key, set when the entry is linked
    uint32_t length;            // the key's length in bytes, set with the hash
};

// A key measured once, its length and hash handed to every table it is looked
// up in.
struct MeasuredKey {
    const char* text;
    uint32_t length;
    uint32_t hash;              // hash_key(text)
};

// A bit per bucket in words of 64.
constexpr int hash_bucket_word_bits = 64;
constexpr int hash_bucket_word_count = hash_bucket_count / hash_bucket_word_bits;

// The one head of every table that has had no entry yet: empty and never
// written. A table takes heads of its own with its first entry, so a table
// a compilation leaves empty costs nothing for them.
extern HashEntry* empty_hash_buckets[1];

// Heads a table takes with its first entry; it doubles them while its
// entries outnumber them, up to hash_bucket_count.
constexpr uint32_t hash_first_head_count = 8;
// Past hash_bucket_count entries a table takes lookup heads, as many as it
// has entries, up to one per hash value.
constexpr uint32_t hash_most_lookup_heads = 0x10000;

struct HashTable {
    // head_mask + 1 chains, empty_hash_buckets until the first entry. Head h
    // chains the entries of the buckets b with b & head_mask == h: a bucket's
    // entries keep their order (newest first) within it.
    HashEntry** buckets;
    uint32_t head_mask;
    // A bit for each of the 1024 buckets that may hold entries (set when
    // one is linked, cleared when the table's own functions empty it), so
    // that a walk passes the empty buckets a word at a time.
    uint64_t filled[hash_bucket_word_count];
    // Null while the table has at most hash_bucket_count entries; then
    // lookup_mask + 1 chains through next_with_hash, head hash & lookup_mask,
    // the entries of one key newest first.
    HashEntry** lookup_heads;
    uint32_t lookup_mask;
    HashEntry* iter_current;    // iterator position; null = not started
    int32_t iter_bucket;
    HashEntry* iter_previous;   // entry visited before iter_current
    int32_t iter_saved_bucket;
    int32_t element_size;       // bytes per entry, the entry head included
    int32_t flags;              // hash_flag_permanent, hash_flag_lookup_only
    uint32_t count;
};

// Allocates an empty table on the heap chosen by hash_flag_permanent.
HashTable* create_hash_table(int32_t element_size, int32_t flags);
// The hash is kept to 16 bits; each byte of a key multiplies the hash of the
// bytes before it.
constexpr uint32_t hash_key_mask = 0xFFFF;
constexpr uint32_t hash_multiplier = 63;

// 16-bit hash of a key, folding A-Z to lower case.
uint32_t hash_key(const char* key);
// The same for a key without capitals, known when compiling.
constexpr uint32_t hash_lowercase_key(const char* key) {
    uint32_t h = 0;
    for (; *key; ++key) h = uint32_t(uint8_t(*key)) + h * hash_multiplier;
    return h & hash_key_mask;
}
inline int hash_bucket(const char* key) { return int(hash_key(key) & (hash_bucket_count - 1)); }
// The bucket of a hash, of the 1024 a walk goes through.
inline int hash_bucket_of(uint32_t hash) { return int(hash & (hash_bucket_count - 1)); }
// The text's length and hash in one pass.
inline MeasuredKey measure_key(const char* text) {
    uint32_t h = 0;
    const unsigned char* start = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* p = start;
    for (; *p; ++p) h = lowercase_table[*p] + h * hash_multiplier;
    return MeasuredKey{text, uint32_t(p - start), h & hash_key_mask};
}

// The powers of the multiplier kept to the hash's bits, for tails shorter
// than the table (a longer tail multiplies on from the last one).
constexpr uint32_t hash_power_count = 256;

struct HashPowers {
    uint16_t value[hash_power_count];
};

constexpr HashPowers make_hash_powers() {
    HashPowers powers{};
    uint32_t power = 1;
    for (uint32_t n = 0; n < hash_power_count; ++n) {
        powers.value[n] = uint16_t(power);
        power = (power * hash_multiplier) & hash_key_mask;
    }
    return powers;
}

inline constexpr HashPowers hash_powers = make_hash_powers();

// The hash of a key made of a head whose hash is `head_hash` and a tail of
// `tail_length` bytes whose hash is `tail_hash`.
inline uint32_t join_key_hashes(uint32_t head_hash, uint32_t tail_hash, uint32_t tail_length) {
    constexpr uint32_t last = hash_power_count - 1;
    uint32_t power = hash_powers.value[tail_length < last ? tail_length : last];
    for (uint32_t n = last; n < tail_length; ++n) power *= hash_multiplier;
    return (head_hash * power + tail_hash) & hash_key_mask;
}

HashEntry* hash_find(HashTable* table, const char* key);

// Equal ignoring ASCII letter case over `length` bytes; other bytes compare
// exactly.
bool keys_equal_apart_from_case(const char* a, const char* b, uint32_t length);

// Words of a key's bytes, loaded without regard to alignment.
inline uint64_t load_key_bytes_8(const char* p) {
    uint64_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

inline uint32_t load_key_bytes_4(const char* p) {
    uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

inline uint16_t load_key_bytes_2(const char* p) {
    uint16_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// The same `count` bytes in both texts, read a word at a time (the last word
// overlaps the one before it rather than reading past the end).
inline bool same_bytes(const char* a, const char* b, uint32_t count) {
    constexpr uint32_t wide = sizeof(uint64_t), middle = sizeof(uint32_t), narrow = sizeof(uint16_t);
    if (count >= wide) {
        for (uint32_t at = 0; at + wide < count; at += wide)
            if (load_key_bytes_8(a + at) != load_key_bytes_8(b + at)) return false;
        return load_key_bytes_8(a + count - wide) == load_key_bytes_8(b + count - wide);
    }
    if (count >= middle)
        return load_key_bytes_4(a) == load_key_bytes_4(b) &&
               load_key_bytes_4(a + count - middle) == load_key_bytes_4(b + count - middle);
    if (count >= narrow)
        return load_key_bytes_2(a) == load_key_bytes_2(b) &&
               load_key_bytes_2(a + count - narrow) == load_key_bytes_2(b + count - narrow);
    return count == 0 || a[0] == b[0];
}

// True when the entry's key is the measured one.
inline bool entry_has_key(const HashEntry* entry, const MeasuredKey& key) {
    if (entry->length != key.length || entry->hash != key.hash) return false;
    // Most keys are written as they were declared: their bytes and the
    // ending NUL match as they stand.
    return same_bytes(entry->key, key.text, key.length + 1) ||
           keys_equal_apart_from_case(entry->key, key.text, key.length);
}

// The first entry of the measured key along a chain from `entry` on.
inline HashEntry* find_along_chain(HashEntry* entry, const MeasuredKey& key, bool lookup_chain) {
    for (; entry; entry = lookup_chain ? entry->next_with_hash : entry->next_in_bucket)
        if (entry_has_key(entry, key)) return entry;
    return nullptr;
}

// The entry of a measured key (the newest of that key).
inline HashEntry* hash_find_measured(const HashTable* table, const MeasuredKey& key) {
    if (table->lookup_heads) return find_along_chain(table->lookup_heads[key.hash & table->lookup_mask], key, true);
    return find_along_chain(table->buckets[key.hash & table->head_mask], key, false);
}
// The next older entry of the same key after `entry` (one that
// hash_find_measured or this returned), or null.
inline HashEntry* hash_find_next_measured(const HashTable* table, const HashEntry* entry, const MeasuredKey& key) {
    if (table->lookup_heads) return find_along_chain(entry->next_with_hash, key, true);
    return find_along_chain(entry->next_in_bucket, key, false);
}
// New entry (not zeroed) at the head of its bucket; never checks for an
// existing key, so a later entry hides an earlier one with an equal key.
void* hash_add(HashTable* table, const char* key);
// Links an already allocated record whose key is set (library commands).
void hash_insert_command(HashTable* table, HashEntry* record);
// Steps the iterator; returns the new current entry or null past the end.
// Start an iteration with hash_reset_iterator.
HashEntry* hash_next(HashTable* table);
inline void hash_reset_iterator(HashTable* table) { table->iter_current = nullptr; }
// The table's entries in iteration order, taken before the caller walks them,
// so the walk may iterate the table again; empty for a null table. Leaves the
// iterator reset.
std::vector<HashEntry*> list_table_entries(HashTable* table);
// Unlinks the iterator's current entry without freeing it and steps the
// iterator back, so the next hash_next continues after the removed entry.
HashEntry* hash_unlink_current(HashTable* table);
// Frees an entry to the table's heap (after hash_unlink_current).
void hash_free_entry(HashTable* table, HashEntry* entry);
// Puts distinct entries of the table in the order a walk of the table meets them: by
// bucket, each bucket's from the newest to the oldest. Costs the buckets'
// chains that hold them, not a walk of the whole table.
void sort_in_walk_order(const HashTable* table, std::vector<HashEntry*>& entries);
// Unlinks an entry of the table without freeing it; resets the iterator.
void hash_unlink(HashTable* table, HashEntry* entry);
// Unlinks distinct entries of the table without freeing them, passing each
// chain that holds them once; resets the iterator.
void hash_unlink_entries(HashTable* table, const std::vector<HashEntry*>& entries);
// Unlinks and frees an entry of the table; resets the iterator.
void hash_remove(HashTable* table, HashEntry* entry);
// Frees every entry and the heads: the table is empty as when created.
void hash_clear(HashTable* table);
