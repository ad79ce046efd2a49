#include "core/symbol_registry.h"

SymbolRegistry symbol_registry;

namespace {

// Whether `symbol` (and its derived texts) may go to `owner`: free or already
// the owner's, and short enough for the tools.
bool can_take(const std::string& owner, const std::string& symbol, const char* const* derived_heads)
{
    if (symbol.size() > symbol_registry.longest_symbol) return false;
    auto held = symbol_registry.owners.find(symbol);
    if (held != symbol_registry.owners.end() && held->second != owner) return false;
    if (!derived_heads) return true;
    for (const char* const* head = derived_heads; *head; head++) {
        std::string derived = std::string(*head) + symbol;
        if (derived.size() > symbol_registry.longest_symbol) return false;
        auto other = symbol_registry.owners.find(derived);
        if (other != symbol_registry.owners.end() && other->second != owner) return false;
    }
    return true;
}

void give(const std::string& owner, const std::string& symbol, const char* const* derived_heads)
{
    symbol_registry.owners.emplace(symbol, owner);
    if (derived_heads)
        for (const char* const* head = derived_heads; *head; head++)
            symbol_registry.owners.emplace(std::string(*head) + symbol, owner);
}

}  // namespace

void reset_symbol_registry(size_t longest_symbol)
{
    symbol_registry.owners.clear();
    symbol_registry.symbols.clear();
    symbol_registry.longest_symbol = longest_symbol;
    symbol_registry.replacement_count = 0;
}

void reserve_symbol(std::string_view text)
{
    symbol_registry.owners.emplace(std::string(text), std::string());
}

const char* claim_symbol(std::string_view owner, std::string_view wanted, const char* const* derived_heads)
{
    std::string key(owner);
    auto held = symbol_registry.symbols.find(key);
    if (held != symbol_registry.symbols.end()) return held->second.c_str();
    std::string symbol(wanted);
    while (!can_take(key, symbol, derived_heads))
        symbol = replacement_symbol_head + std::to_string(++symbol_registry.replacement_count);
    give(key, symbol, derived_heads);
    return symbol_registry.symbols.emplace(std::move(key), std::move(symbol)).first->second.c_str();
}

const std::string* symbol_owner(std::string_view text)
{
    auto held = symbol_registry.owners.find(std::string(text));
    return held == symbol_registry.owners.end() ? nullptr : &held->second;
}
