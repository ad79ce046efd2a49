// The symbols a compilation writes for the user's items. Both back ends join
// an item's symbol from user names ("so_<procedure>.v_<name>", "<module>.v_x",
// "ll_<procedure>_<label>", ...), and two different items can give the same
// text, or one too long for the assembler. Every such symbol is claimed here
// by its owner: the owner gets the text it asks for when no other owner holds
// it and the tool takes its length, else a replacement "zd_sym<n>" that no
// user name forms (every symbol joined from user names starts with one of the
// kind prefixes or holds a module's name followed by its separator). An owner
// keeps what it got for the whole compilation, so every reference of the item
// writes the same symbol.
//
// An owner is the kind of its item and where the item's names part in the
// text it asks for: two claims of one kind, one text and one parting are one
// item (the text is joined from the item's names), so a claim names its item
// without a key of its own, and a claim of a symbol already given costs one
// lookup by its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

// What kind of item holds a symbol. Items of two kinds never share one.
enum class SymbolKind : uint8_t {
    reserved,       // one of the compiler's own names
    static_item,    // a Static item of a procedure
    program_item,   // a variable, array, list or map of the main program or a module
    structure,      // a structure's table (x64) or typedef (C)
    procedure,      // a procedure (C)
    prototype,      // a prototype's typedef (C)
    label,          // a label of the main program, a module or a procedure
    local_equate,   // the name inline assembly gives a procedure's local (x64 "p.v_x")
    link_name,      // a name the linker resolves as written (x64: a function or variable of an Import block, a routine)
};

struct SymbolOwner {
    SymbolKind kind;
    // Where the names part in the text, for the kinds whose names may part
    // in more than one place (a label: "ll_a_b_c" is procedure a_b's label c
    // or procedure a's label b_c); 0 where the text tells it.
    uint32_t parts;
};

// One symbol given out (compilation pool): its text, the owner and, for a
// text that comes with an owner's symbol (a label's address macro "la_" +
// the symbol), the length of the head in front of it.
struct SymbolEntry {
    SymbolEntry* next;      // the next entry of the bucket
    const char* text;
    uint32_t length;
    uint32_t hash;
    uint32_t parts;
    SymbolKind kind;
    uint8_t head_length;
};

struct SymbolRegistry {
    // Chains of entries by hash, a power of two of them, at least half as
    // many as there are entries (compilation pool).
    SymbolEntry** buckets = nullptr;
    size_t bucket_count = 0;
    int bucket_shift = 0;   // a hash shifted right by this picks its bucket
    uint32_t count = 0;
    // The room the entries and their texts are taken from (compilation pool).
    char* room = nullptr;
    size_t room_left = 0;
    // The longest symbol the back end's tools take (each back end sets its
    // own when a compilation starts).
    size_t longest_symbol = SIZE_MAX;
    uint32_t replacement_count = 0;
    // The owners that got a replacement, by their kind, parts and the text
    // they asked for.
    std::unordered_map<std::string, const char*> replacements;
};

extern SymbolRegistry symbol_registry;

// The head of every replacement symbol.
constexpr const char* replacement_symbol_head = "zd_sym";

// Start of each compilation, and whenever the compilation pool is emptied: no
// symbol given, symbols up to `longest_symbol` bytes taken as they are asked
// for.
void reset_symbol_registry(size_t longest_symbol);
// Marks one of the compiler's own names as given (a name given already
// stays its owner's).
void reserve_symbol(std::string_view text);
// The symbol of `owner`'s item: `wanted`, or a replacement when another owner
// holds it or it is too long. With `derived_heads` (a list ended by null),
// the texts head + symbol are the item's too (a label's address macro) and
// must be free as well. The text returned stays for the compilation.
const char* claim_symbol(SymbolOwner owner, std::string_view wanted, const char* const* derived_heads = nullptr);
// The same for a text without derived texts that stays as it is, with the
// NUL after it, for the compilation (a pool text): a symbol given as asked is
// that text itself.
const char* claim_kept_symbol(SymbolOwner owner, std::string_view wanted);
// The entry of a given symbol, or null when the text is free.
const SymbolEntry* find_given_symbol(std::string_view text);
