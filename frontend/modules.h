// Modules: DeclareModule/EndDeclareModule, Module/EndModule, UseModule,
// UnuseModule and the module prefix "name::". A module is a named scope with
// its own symbol tables; the lookups of constants, macros and the other
// declaration tables consult the explicit module, the current module, the
// modules in use and the global tables, in that order.
#pragma once

#include <cstdint>
#include <vector>

#include "core/cursor_list.h"
#include "core/error_state.h"
#include "core/hash_table.h"
#include "frontend/frontend_globals.h"
#include "frontend/symbols.h"

// ModuleRecord flags.
constexpr int32_t module_flag_declared_only = 0x1;  // from DeclareModule until Module

// One module (element of module_table; per-compilation heap). The ".Main"
// module's slots point to the global tables.
struct ModuleRecord {
    HashEntry entry;              // key: the module name (pool copy)
    CursorList* arrays;
    CursorList* lists;
    CursorList* maps;
    CursorList* labels;
    HashTable* procedures;
    HashTable* variables;
    HashTable* constants;
    HashTable* structures;
    HashTable* prototypes;
    HashTable* macros;
    HashTable* enumerations;
    CursorList* used_modules;     // ModuleUse elements
    int32_t module_line;          // Module statement
    char* module_file;
    int32_t declare_line;         // DeclareModule statement
    char* declare_file;
    int32_t flags;
    // Scope settings stored at EndDeclareModule and loaded at Module.
    uint8_t saved_explicit_enabled;
    uint8_t saved_inline_asm_enabled;
    uint8_t saved_debugger_code;
    CurrentType saved_default_type;
};

// Element of a list of modules in use.
struct ModuleUse {
    ListNode link;
    ModuleRecord* module;
};

inline const char* module_name(const ModuleRecord* module) { return module->entry.key; }

// Where the statement being compiled stands (module_section_state).
enum ModuleSection : int {
    MODULE_SECTION_NONE = 0,         // outside every module section
    MODULE_SECTION_DECLARATION = 1,  // inside DeclareModule ... EndDeclareModule
    MODULE_SECTION_BODY = 2,         // inside Module ... EndModule
};

// How one kind of item is found through the module scopes
// (find_module_scoped_item).
struct ModuleItemRules {
    HashTable* ModuleRecord::*table;  // a module's own table of the kind
    uint32_t public_flag;             // the item's mark of a public item
    uint32_t shared_global_flags;     // a global item with one of these is seen inside a module too
    int32_t not_public_error;         // "Module::Name" of an item that is not public
    bool main_items_public;           // ".Main::Name" finds every item of the main scope
};

// `name` as a module-aware lookup finds it: after "Module::" in `named` (that
// module's table; the prefix is consumed when found), public only; else a
// public item of a module in use; else, outside a module, the global item;
// inside one, a global item with a shared flag, else the module's own.
template <typename Record>
Record* find_module_scoped_item(const char* name, HashTable* named, HashTable* global, const ModuleItemRules& rules)
{
    auto find_in = [name](HashTable* table) {
        return table ? reinterpret_cast<Record*>(hash_find(table, name)) : nullptr;
    };
    if (explicit_module) {
        Record* record = find_in(named);
        if (!record) {
            return nullptr;
        }
        if (!(record->flags & rules.public_flag) && !(rules.main_items_public && explicit_module == main_module)) {
            set_error_format(rules.not_public_error, name);
            return nullptr;
        }
        explicit_module = nullptr;
        return record;
    }
    if (modules_in_use) {
        for (ListNode* node = modules_in_use->first; node; node = node->next) {
            Record* record = find_in(reinterpret_cast<ModuleUse*>(node)->module->*rules.table);
            if (record && (record->flags & rules.public_flag)) {
                return record;
            }
        }
    }
    Record* shared = find_in(global);
    if (!current_module || (shared && (shared->flags & rules.shared_global_flags))) {
        return shared;
    }
    return find_in(current_module->*rules.table);
}

// The records of module_table in its iteration order, ".Main" among them,
// taken before the caller walks them (so the walk may use the table);
// empty before the table exists.
std::vector<ModuleRecord*> modules_in_table_order();
// True for the main program: no module (a record declared outside every
// section) or the ".Main" record. No other record can carry that name, since
// a module name never starts with '.'.
bool is_main_module(const ModuleRecord* module);

// Start of each compilation: the module table with ".Main", an empty global
// list of modules in use, no current or explicit module.
void init_modules();
// The module of that name (any case), or null.
ModuleRecord* find_module(const char* name);
// True when the module is in the current list of modules in use.
bool module_in_use(const ModuleRecord* module);

void declare_module(const char* name);
void end_declare_module();
void begin_module(const char* name);
void end_module();
void use_module(const char* name);
void unuse_module(const char* name);
// A name followed by "::": selects the module for the next lookup and reads
// the next token.
void resolve_module_prefix(const char* name);
// The same for the word just read, when "::" follows it; true when it was a
// module prefix. A failure is left in the error state.
bool resolve_word_module_prefix();
// The section the statement being compiled stands in.
ModuleSection module_section_state();
// End of source: ERROR_MODULE_ONLY_DECLARED for a module that was only
// declared.
void check_declared_modules();
// Scope settings around a module section.
void module_save_state();
void module_restore_state();
