/*
 * Writes start-up lines that register runtime-flagged procedures, constants and global variables
 * by name through ZD_Runtime_Add* calls. Each name is keyed by a literal string, prefixed with
 * "<module>::" outside the main module. c_literal_name interns these texts and records each new
 * one in c_literal_table, so the string table holds them. c_settle_runtime_used repeats the same
 * walks without writing anything and sets runtime_used when any entry qualifies.
 */
#include "backend_c/c_runtime_registration.h"

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "backend_c/c_compile_program.h"
#include "backend_c/c_globals.h"
#include "backend_c/c_program_blocks.h"
#include "backend_c/c_type_names.h"
#include "core/core_globals.h"
#include "core/hash_table.h"
#include "core/output_buffers.h"
#include "frontend/constants.h"
#include "frontend/frontend_globals.h"
#include "frontend/literal_strings.h"
#include "frontend/modules.h"
#include "frontend/symbols.h"
#include "frontend/variables.h"

// Weak declaration: when no definition is linked the pointer is null, and float constants fall
// back to "%.17g".
const char* c_float_literal(double value) __attribute__((weak));

namespace {

// Every record of each module's table (the main module's being `main_table`),
// each table once.
template <typename Visit>
void for_each_module_record(HashTable* main_table, HashTable* ModuleRecord::*slot, Visit visit)
{
    std::unordered_set<const HashTable*> seen;
    auto walk = [&](ModuleRecord* module, HashTable* table) {
        // The seen set makes a table shared by several modules get walked only once.
        if (!table || !seen.insert(table).second) return;
        // Entries are copied out before visiting, so a visit that moves this table's iterator
        // cannot shorten the walk; the iterator is reset again afterwards.
        std::vector<HashEntry*> entries;
        hash_reset_iterator(table);
        while (HashEntry* entry = hash_next(table)) entries.push_back(entry);
        hash_reset_iterator(table);
        for (HashEntry* entry : entries) visit(module, entry);
    };
    std::vector<ModuleRecord*> modules = modules_in_table_order();
    // When no modules are listed, only the main table is walked, attributed to main_module.
    if (modules.empty()) walk(main_module, main_table);
    // The main module uses the table passed in rather than its own slot.
    for (ModuleRecord* module : modules) walk(module, is_main_module(module) ? main_table : module->*slot);
}

// "<module>::<text>" or the text alone in the main module.
std::string key_text(const ModuleRecord* module, const std::string& text)
{
    // For module "M" and text "Foo()" this gives "M::Foo()".
    if (is_main_module(module)) return text;
    return std::string(module_name(module)) + "::" + text;
}

}  // namespace

const char* c_literal_name(const char* text)
{
    // Static buffer: each call overwrites the previous result, so callers copy it into a
    // std::string.
    static char name[24];
    int32_t before = literal_string_count;
    int32_t number = intern_literal_string(text);
    // Only a number beyond the count before the call is newly interned, so repeated texts add no
    // duplicate table entries.
    if (number > before) c_literal_table.push_back({number, text});
    // Number 0 or the null string's number becomes "0"; number 7 becomes "_S7".
    if (number == 0 || (null_string_number && number == null_string_number)) return "0";
    std::snprintf(name, sizeof name, "_S%d", number);
    return name;
}

void c_emit_runtime_procedure_entry(ModuleRecord* module, ProcedureRecord* procedure)
{
    // Registers the procedure's address under "Name()".
    std::string key = c_literal_name(key_text(module, std::string(procedure_name(procedure)) + "()").c_str());
    std::string name = c_procedure_name(procedure);
    c_emit_linef("ZD_Runtime_AddInteger(%s,&%s);", key.c_str(), name.c_str());
}

void c_emit_runtime_constant_entry(ModuleRecord* module, ConstantRecord* constant)
{
    // Constant keys carry a leading "#", as in "#Name" or "M::#Name".
    std::string key = c_literal_name(key_text(module, std::string("#") + constant->entry.key).c_str());
    if (constant->flags & constant_flag_string) {
        std::string text = c_literal_name(constant->value.text ? constant->value.text : "");
        c_emit_linef("ZD_Runtime_AddString(%s,%s);", key.c_str(), text.c_str());
    } else if (constant->flags & constant_flag_float) {
        char value[160];
        if (c_float_literal) std::snprintf(value, sizeof value, "%s", c_float_literal(constant->value.float_value));
        else std::snprintf(value, sizeof value, "%.17g", constant->value.float_value);
        c_emit_linef("ZD_Runtime_AddDouble(%s,%s);", key.c_str(), value);
    } else {
        char value[32];
        int64_t number = constant->value.integer_value;
        // Written as an expression because 9223372036854775808 does not fit in long long, so
        // "-9223372036854775808" is not a valid literal for it.
        if (number == INT64_MIN) std::snprintf(value, sizeof value, "(-9223372036854775807LL-1)");
        else std::snprintf(value, sizeof value, "%lld", (long long)number);
        c_emit_linef("ZD_Runtime_AddInteger(%s,%s);", key.c_str(), value);
    }
}

void c_emit_runtime_variable_entry(ModuleRecord* module, VariableRecord* variable)
{
    std::string key = c_literal_name(key_text(module, get_variable_display_name(variable)).c_str());
    // Without a formatter nothing is written, although the key has already been interned.
    if (!c_format_variable_operand) return;
    std::string lvalue = c_format_variable_operand(variable);
    c_emit_linef("ZD_Runtime_AddVariable(%s,&%s,%d);", key.c_str(), lvalue.c_str(), int32_t(variable->type));
}

void c_emit_runtime_procedures()
{
    // The main module's slot holds the global procedures.
    for_each_module_record(main_module ? main_module->procedures : nullptr, &ModuleRecord::procedures, [](ModuleRecord* module, HashEntry* entry) {
        auto* procedure = reinterpret_cast<ProcedureRecord*>(entry);
        if (procedure->second_flags & PROC_SECOND_RUNTIME) c_emit_runtime_procedure_entry(module, procedure);
    });
}

void c_emit_runtime_constant()
{
    for_each_module_record(constants_table, &ModuleRecord::constants, [](ModuleRecord* module, HashEntry* entry) {
        auto* constant = reinterpret_cast<ConstantRecord*>(entry);
        if (constant->flags & constant_flag_runtime) c_emit_runtime_constant_entry(module, constant);
    });
}

void c_emit_runtime_variable()
{
    for_each_module_record(variable_table, &ModuleRecord::variables, [](ModuleRecord* module, HashEntry* entry) {
        auto* variable = reinterpret_cast<VariableRecord*>(entry);
        // Skips variables without the runtime flag, as well as locals.
        if (!(variable->flags & VAR_RUNTIME) || is_local_variable(variable)) return;
        // One table holds every module's variables; each names its module.
        c_emit_runtime_variable_entry(variable->module ? variable->module : module, variable);
    });
}

void c_settle_runtime_used()
{
    bool found = false;
    for_each_module_record(main_module ? main_module->procedures : nullptr, &ModuleRecord::procedures,
                           [&found](ModuleRecord*, HashEntry* entry) {
                               if (reinterpret_cast<ProcedureRecord*>(entry)->second_flags & PROC_SECOND_RUNTIME) found = true;
                           });
    for_each_module_record(constants_table, &ModuleRecord::constants, [&found](ModuleRecord*, HashEntry* entry) {
        if (reinterpret_cast<ConstantRecord*>(entry)->flags & constant_flag_runtime) found = true;
    });
    for_each_module_record(variable_table, &ModuleRecord::variables, [&found](ModuleRecord*, HashEntry* entry) {
        auto* variable = reinterpret_cast<VariableRecord*>(entry);
        if ((variable->flags & VAR_RUNTIME) && !is_local_variable(variable)) found = true;
    });
    // Only ever set here, never cleared.
    if (found) runtime_used = 1;
}
