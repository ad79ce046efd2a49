// The symbols a compilation writes for the user's items. Both back ends join
// an item's symbol from user names ("so_<procedure>.v_<name>", "<module>.v_x",
// "ll_<procedure>_<label>", ...), and two different items can give the same
// text, or one too long for the assembler. Every such symbol is claimed here
// by its owner, a text that names the item: the owner gets the symbol it asks
// for when no other owner holds it and the tool takes its length, else a
// replacement "zd_sym<n>" that no user name forms (every symbol joined from
// user names starts with one of the kind prefixes or holds a module's name
// followed by its separator). An owner keeps what it got for the whole
// compilation, so every reference of the item writes the same symbol.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

struct SymbolRegistry {
    // Each given symbol and its owner ("" for the compiler's own names).
    std::unordered_map<std::string, std::string> owners;
    // Each owner and the symbol it holds (the texts stay where they are for
    // the compilation: what claim_symbol returns points into this map).
    std::unordered_map<std::string, std::string> symbols;
    // The longest symbol the back end's tools take (each back end sets its
    // own when a compilation starts).
    size_t longest_symbol = SIZE_MAX;
    uint32_t replacement_count = 0;
};

extern SymbolRegistry symbol_registry;

// The head of every replacement symbol.
constexpr const char* replacement_symbol_head = "zd_sym";

// Start of each compilation: no symbol given, symbols up to `longest_symbol`
// bytes taken as they are asked for.
void reset_symbol_registry(size_t longest_symbol);
// Marks one of the compiler's own names as given.
void reserve_symbol(std::string_view text);
// The symbol of the item `owner`: `wanted`, or a replacement when another
// owner holds it or it is too long. With `derived_heads` (a list ended by
// null), the texts head + symbol are the item's too (a label's address
// macro) and must be free as well.
const char* claim_symbol(std::string_view owner, std::string_view wanted, const char* const* derived_heads = nullptr);
// The owner of a given symbol, or null when the text is free.
const std::string* symbol_owner(std::string_view text);
