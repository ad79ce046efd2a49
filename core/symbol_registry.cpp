#include "core/symbol_registry.h"

#include <bit>
#include <cstring>

#include "core/hash_table.h"
#include "core/memory_pools.h"

SymbolRegistry symbol_registry;

namespace {

// Buckets of a registry's first table; they grow fourfold when the entries
// outnumber them twice.
constexpr size_t first_bucket_count = 64;
constexpr size_t entries_per_bucket = 2;
constexpr size_t bucket_growth = 4;
// The room for entries and texts is taken in blocks of this size, in
// pieces aligned to 8 bytes.
constexpr size_t symbol_room_block = 16384;
constexpr size_t room_alignment = 8;
// The hash: the text's bytes a word at a time, each word mixed in by a
// multiplication; the high bits of the last product, where every byte
// counts, are the hash, and its high bits pick the bucket.
constexpr uint64_t text_hash_multiplier = 0x9E3779B97F4A7C15ull;
constexpr int hash_bits = 32;
constexpr size_t word_bytes = sizeof(uint64_t);
constexpr size_t half_word_bytes = sizeof(uint32_t);
constexpr int byte_bits = 8;

[[gnu::always_inline]] inline uint32_t hash_text(std::string_view text)
{
    const char* at = text.data();
    size_t left = text.size();
    uint64_t hash = left;
    for (; left >= word_bytes; at += word_bytes, left -= word_bytes)
        hash = (hash ^ load_key_bytes_8(at)) * text_hash_multiplier;
    uint64_t tail = 0;
    if (left >= half_word_bytes) {
        tail = load_key_bytes_4(at) | uint64_t(load_key_bytes_4(at + left - half_word_bytes)) << hash_bits;
    } else if (left > 0) {
        tail = uint8_t(at[0]) | uint64_t(uint8_t(at[left / 2])) << byte_bits |
               uint64_t(uint8_t(at[left - 1])) << (2 * byte_bits);
    }
    hash = (hash ^ tail) * text_hash_multiplier;
    return uint32_t(hash >> hash_bits);
}

// The bucket of a hash: its high bits, as many as the buckets need.
[[gnu::always_inline]] inline SymbolEntry*& bucket_of(uint32_t hash)
{
    return symbol_registry.buckets[hash >> symbol_registry.bucket_shift];
}

// The entry of `text`, or null.
[[gnu::always_inline]] inline SymbolEntry* find_entry(std::string_view text, uint32_t hash)
{
    for (SymbolEntry* entry = bucket_of(hash); entry; entry = entry->next)
        if (entry->hash == hash && entry->length == text.size() && same_bytes(entry->text, text.data(), entry->length))
            return entry;
    return nullptr;
}

// Buckets fourfold, from the compilation pool (the smaller ones before them
// stay there unused: a third of the last one's room). A bucket's entries go
// to the four buckets that take its place, since the hash's high bits pick
// the bucket: each new bucket is written once, as its group is filled.
void grow_buckets()
{
    SymbolEntry** old = symbol_registry.buckets;
    size_t old_count = symbol_registry.bucket_count;
    size_t count = old_count ? old_count * bucket_growth : first_bucket_count;
    symbol_registry.buckets = static_cast<SymbolEntry**>(pool_alloc(count * sizeof(SymbolEntry*)));
    symbol_registry.bucket_count = count;
    symbol_registry.bucket_shift = hash_bits - std::countr_zero(count);
    if (!old_count) {
        for (size_t at = 0; at < count; at++) symbol_registry.buckets[at] = nullptr;
        return;
    }
    for (size_t at = 0; at < old_count; at++) {
        SymbolEntry** group = symbol_registry.buckets + at * bucket_growth;
        for (size_t k = 0; k < bucket_growth; k++) group[k] = nullptr;
        for (SymbolEntry* entry = old[at]; entry;) {
            SymbolEntry* next = entry->next;
            SymbolEntry*& bucket = bucket_of(entry->hash);
            entry->next = bucket;
            bucket = entry;
            entry = next;
        }
    }
}

bool same_owner(const SymbolEntry& entry, SymbolOwner owner, size_t head_length)
{
    return entry.kind == owner.kind && entry.kind != SymbolKind::reserved && entry.parts == owner.parts &&
           entry.head_length == head_length;
}

// `size` bytes (a multiple of 8) of the registry's room, taken from the
// compilation pool a block at a time.
[[gnu::always_inline]] inline void* take_room(size_t size)
{
    if (size > symbol_registry.room_left) {
        size_t block = size > symbol_room_block ? size : symbol_room_block;
        symbol_registry.room = static_cast<char*>(pool_alloc(block));
        symbol_registry.room_left = block;
    }
    void* taken = symbol_registry.room;
    symbol_registry.room += size;
    symbol_registry.room_left -= size;
    return taken;
}

// Gives `text` to `owner`, through a head of `head_length` bytes for a
// derived text; `kept` says the text stays as it is for the compilation,
// else it is copied. Returns the entry's text.
[[gnu::always_inline]] inline const char* add_entry(SymbolOwner owner, std::string_view text, uint32_t hash,
                                                    size_t head_length, bool kept)
{
    size_t text_room = kept ? 0 : (text.size() + room_alignment) & ~(room_alignment - 1);
    auto* entry = static_cast<SymbolEntry*>(take_room(sizeof(SymbolEntry) + text_room));
    const char* stored = text.data();
    if (!kept) {
        char* copy = reinterpret_cast<char*>(entry + 1);
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = 0;
        stored = copy;
    }
    SymbolEntry*& bucket = bucket_of(hash);
    *entry = SymbolEntry{bucket, stored, uint32_t(text.size()), hash, owner.parts, owner.kind, uint8_t(head_length)};
    bucket = entry;
    if (++symbol_registry.count > entries_per_bucket * symbol_registry.bucket_count) grow_buckets();
    return stored;
}

// A derived text of a claim: head + symbol in the registry's room, its hash,
// and whether the registry has it already (as the owner's).
struct DerivedText {
    std::string_view text;
    uint32_t hash;
    size_t head_length;
    bool given;
};

// The most derived texts a symbol comes with.
constexpr size_t most_derived_heads = 4;

// Joins head + `symbol` for every head into `derived` and says whether each
// fits and is free or the owner's. The room of texts not given stays unused.
bool derived_texts_free(SymbolOwner owner, std::string_view symbol, const char* const* derived_heads,
                        DerivedText* derived)
{
    for (size_t at = 0; derived_heads[at]; at++) {
        if (at == most_derived_heads) return false;
        size_t head_length = std::strlen(derived_heads[at]);
        size_t length = head_length + symbol.size();
        if (length > symbol_registry.longest_symbol) return false;
        auto* text = static_cast<char*>(take_room((length + room_alignment) & ~(room_alignment - 1)));
        std::memcpy(text, derived_heads[at], head_length);
        std::memcpy(text + head_length, symbol.data(), symbol.size());
        text[length] = 0;
        std::string_view joined(text, length);
        uint32_t hash = hash_text(joined);
        const SymbolEntry* entry = find_entry(joined, hash);
        if (entry && !same_owner(*entry, owner, head_length)) return false;
        derived[at] = DerivedText{joined, hash, head_length, entry != nullptr};
    }
    return true;
}

// Gives the derived texts `derived_texts_free` joined to `owner`.
void give_derived(SymbolOwner owner, const char* const* derived_heads, const DerivedText* derived)
{
    for (size_t at = 0; derived_heads[at]; at++)
        if (!derived[at].given) add_entry(owner, derived[at].text, derived[at].hash, derived[at].head_length, true);
}

// The replacement of an owner whose text is taken or too long: the one it
// got before, else the next "zd_sym<n>" that is free with its derived texts.
[[gnu::noinline]] const char* replacement_for(SymbolOwner owner, std::string_view wanted,
                                              const char* const* derived_heads)
{
    std::string key(1, char(owner.kind));
    key.append(reinterpret_cast<const char*>(&owner.parts), sizeof owner.parts);
    key.append(wanted);
    auto held = symbol_registry.replacements.find(key);
    if (held != symbol_registry.replacements.end()) return held->second;
    DerivedText derived[most_derived_heads];
    for (;;) {
        std::string symbol = replacement_symbol_head + std::to_string(++symbol_registry.replacement_count);
        uint32_t hash = hash_text(symbol);
        if (find_entry(symbol, hash) || (derived_heads && !derived_texts_free(owner, symbol, derived_heads, derived)))
            continue;
        const char* text = add_entry(owner, symbol, hash, 0, false);
        if (derived_heads) give_derived(owner, derived_heads, derived);
        symbol_registry.replacements.emplace(std::move(key), text);
        return text;
    }
}

// The claim of a text without derived texts: `kept` says the wanted text
// stays as it is for the compilation, else a symbol given as asked is a copy
// of it.
[[gnu::always_inline]] inline const char* claim(SymbolOwner owner, std::string_view wanted, bool kept)
{
    if (!symbol_registry.bucket_count) grow_buckets();
    if (wanted.size() <= symbol_registry.longest_symbol) {
        uint32_t hash = hash_text(wanted);
        const SymbolEntry* held = find_entry(wanted, hash);
        if (!held) return add_entry(owner, wanted, hash, 0, kept);
        if (same_owner(*held, owner, 0)) return held->text;
    }
    return replacement_for(owner, wanted, nullptr);
}

// The claim of a text with derived texts.
[[gnu::noinline]] const char* claim_with_derived(SymbolOwner owner, std::string_view wanted,
                                                 const char* const* derived_heads)
{
    if (!symbol_registry.bucket_count) grow_buckets();
    if (wanted.size() <= symbol_registry.longest_symbol) {
        uint32_t hash = hash_text(wanted);
        const SymbolEntry* held = find_entry(wanted, hash);
        if (!held) {
            DerivedText derived[most_derived_heads];
            if (derived_texts_free(owner, wanted, derived_heads, derived)) {
                const char* text = add_entry(owner, wanted, hash, 0, false);
                give_derived(owner, derived_heads, derived);
                return text;
            }
        } else if (same_owner(*held, owner, 0)) {
            return held->text;
        }
    }
    return replacement_for(owner, wanted, derived_heads);
}

}  // namespace

void reset_symbol_registry(size_t longest_symbol)
{
    symbol_registry.buckets = nullptr;
    symbol_registry.bucket_count = 0;
    grow_buckets();
    symbol_registry.count = 0;
    symbol_registry.room = nullptr;
    symbol_registry.room_left = 0;
    symbol_registry.longest_symbol = longest_symbol;
    symbol_registry.replacement_count = 0;
    symbol_registry.replacements.clear();
}

void reserve_symbol(std::string_view text)
{
    if (!symbol_registry.bucket_count) grow_buckets();
    uint32_t hash = hash_text(text);
    if (!find_entry(text, hash)) add_entry(SymbolOwner{SymbolKind::reserved, 0}, text, hash, 0, false);
}

const char* claim_symbol(SymbolOwner owner, std::string_view wanted, const char* const* derived_heads)
{
    if (derived_heads) return claim_with_derived(owner, wanted, derived_heads);
    return claim(owner, wanted, false);
}

const char* claim_kept_symbol(SymbolOwner owner, std::string_view wanted)
{
    return claim(owner, wanted, true);
}

const SymbolEntry* find_given_symbol(std::string_view text)
{
    if (!symbol_registry.bucket_count) return nullptr;
    return find_entry(text, hash_text(text));
}
