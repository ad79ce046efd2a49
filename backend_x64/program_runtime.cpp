// Runtime registration in the start-up code, and the exports of a DLL.
#include "backend_x64/program_runtime.h"

#include <cinttypes>
#include <cstdio>
#include <set>

#include "backend_x64/emit_arith.h"
#include "backend_x64/emit_common.h"
#include "backend_x64/emit_float_pools.h"
#include "backend_x64/program_output.h"
#include "backend_x64/x64_variables.h"
#include "core/build_tools.h"
#include "core/core_globals.h"
#include "core/output_buffers.h"
#include "frontend/constants.h"
#include "frontend/frontend_globals.h"
#include "frontend/literal_strings.h"
#include "frontend/modules.h"
#include "frontend/symbols.h"
#include "frontend/variables.h"

namespace {

// Each of these three records pairs a marked item with the module whose name qualifies its
// registered name.
struct RuntimeConstant {
    ModuleRecord* module;
    ConstantRecord* constant;
};

struct RuntimeVariable {
    ModuleRecord* module;
    VariableRecord* variable;
};

struct RuntimeProcedure {
    ModuleRecord* module;
    ProcedureRecord* procedure;
};

// Every marked item, module by module in the order of the module table and
// of each module's tables. The main module's slots may still be empty while
// its items sit in the global tables; a table shared by two slots is walked
// once.
struct RuntimeItems {
    std::vector<RuntimeProcedure> procedures;
    std::vector<RuntimeConstant> constants;
    std::vector<RuntimeVariable> variables;
};

template <typename Visit>
void walk_table(HashTable* table, std::set<HashTable*>& visited, Visit visit)
{
    // The entries are gathered and the iterator is reset before any visit runs, so a visitor that
    // walks this same table does not disturb the walk.
    if (!table || !visited.insert(table).second) return;
    std::vector<HashEntry*> entries;
    hash_reset_iterator(table);
    while (HashEntry* entry = hash_next(table)) entries.push_back(entry);
    hash_reset_iterator(table);
    for (HashEntry* entry : entries) visit(entry);
}

RuntimeItems collect_runtime_items()
{
    RuntimeItems items;
    // Each kind of table has its own visited set, so a table is skipped only when it was already
    // walked for the same kind.
    std::set<HashTable*> procedure_tables;
    std::set<HashTable*> constant_tables;
    std::set<HashTable*> variable_tables;
    for (ModuleRecord* module : modules_in_table_order()) {
        bool main = module == main_module;
        walk_table(module->procedures, procedure_tables, [&](HashEntry* entry) {
            auto* procedure = reinterpret_cast<ProcedureRecord*>(entry);
            if (procedure->second_flags & PROC_SECOND_RUNTIME) items.procedures.push_back({module, procedure});
        });
        // When the main module's slot is empty, the global table stands in for it. For any other
        // module an empty slot gives null, which walk_table skips.
        HashTable* constants = module->constants ? module->constants : (main ? constants_table : nullptr);
        walk_table(constants, constant_tables, [&](HashEntry* entry) {
            auto* constant = reinterpret_cast<ConstantRecord*>(entry);
            if (constant->flags & constant_flag_runtime) items.constants.push_back({module, constant});
        });
        HashTable* variables = module->variables ? module->variables : (main ? variable_table : nullptr);
        walk_table(variables, variable_tables, [&](HashEntry* entry) {
            auto* variable = reinterpret_cast<VariableRecord*>(entry);
            // A local has no address while the start-up code runs.
            if ((variable->flags & VAR_RUNTIME) && !is_local_variable(variable))
                items.variables.push_back({variable->module ? variable->module : module, variable});
        });
    }
    return items;
}

// Interns a name or value text and returns its static-string number.
int32_t intern_text(const std::string& text)
{
    return intern_literal_string(text.c_str());
}

}  // namespace

std::string runtime_constant_name(const ModuleRecord* module, const ConstantRecord* constant)
{
    // A constant Size gives "#Size" in the main module and "M::#Size" in a module M.
    if (is_main_module(module)) return std::string("#") + constant->entry.key;
    return std::string(module_name(module)) + "::#" + constant->entry.key;
}

std::string runtime_variable_name(const ModuleRecord* module, const VariableRecord* variable)
{
    std::string shown = get_variable_display_name(variable);
    if (is_main_module(module)) return shown;
    return std::string(module_name(module)) + "::" + shown;
}

std::string runtime_procedure_name(const ModuleRecord* module, const ProcedureRecord* procedure)
{
    // A procedure Work gives "Work()" in the main module and "M::Work()" in a module M.
    if (is_main_module(module)) return std::string(procedure_name(procedure)) + "()";
    return std::string(module_name(module)) + "::" + procedure_name(procedure) + "()";
}

void settle_runtime_declarations()
{
    RuntimeItems items = collect_runtime_items();
    // Any single marked procedure, constant or variable turns registrations on. With none, nothing
    // is interned and emit_runtime_registrations writes nothing.
    runtime_declarations_used =
        !(items.procedures.empty() && items.constants.empty() && items.variables.empty());
    if (!runtime_declarations_used) return;
    // The same texts in the same order as the registrations intern them.
    for (const RuntimeProcedure& item : items.procedures) intern_text(runtime_procedure_name(item.module, item.procedure));
    for (const RuntimeConstant& item : items.constants) {
        intern_text(runtime_constant_name(item.module, item.constant));
        // A string constant also interns its value, and a null text counts as "". This matches
        // emit_runtime_constant, so its later interning finds the same strings.
        if (item.constant->flags & constant_flag_string)
            intern_text(item.constant->value.text ? item.constant->value.text : "");
    }
    for (const RuntimeVariable& item : items.variables) intern_text(runtime_variable_name(item.module, item.variable));
}

void emit_runtime_constant(ModuleRecord* module, ConstantRecord* constant)
{
    // While output is suppressed, nothing is emitted and nothing is interned.
    if (no_output_depth) return;
    int32_t name = intern_text(runtime_constant_name(module, constant));
    // The name goes in RCX and the value in RDX, or in XMM1 for a double, in line with the Windows
    // x64 argument registers.
    if (constant->flags & constant_flag_string) {
        int32_t value = intern_text(constant->value.text ? constant->value.text : "");
        emit_load_static_string(REGISTER_RDX, value, false);
        emit_load_static_string(REGISTER_RCX, name, false);
        emit_line(" CALL ZD_Runtime_AddString");
    } else if (constant->flags & constant_flag_float) {
        emit_line2(" MOVSD xmm1, qword [", (std::string(intern_double_constant(constant->value.float_value)) + "]").c_str());
        emit_load_static_string(REGISTER_RCX, name, false);
        emit_line(" CALL ZD_Runtime_AddDouble");
    } else {
        // An integer constant is passed as a 64-bit immediate.
        emit_linef(" MOV rdx, qword %" PRId64, constant->value.integer_value);
        emit_load_static_string(REGISTER_RCX, name, false);
        emit_line(" CALL ZD_Runtime_AddInteger");
    }
}

void emit_runtime_variable(ModuleRecord* module, VariableRecord* variable)
{
    if (no_output_depth) return;
    int32_t name = intern_text(runtime_variable_name(module, variable));
    // The variable's type number is the third argument (R8), and its address, taken with LEA, is
    // the second (RDX).
    emit_linef(" MOV r8, %d", int(variable->type));
    std::string operand = x64_format_variable_operand(variable);
    emit_line2(" LEA rax,", operand.c_str());
    emit_line(" MOV rdx, rax");
    emit_load_static_string(REGISTER_RCX, name, false);
    emit_line(" CALL ZD_Runtime_AddVariable");
}

void emit_runtime_procedures()
{
    if (no_output_depth) return;
    for (const RuntimeProcedure& item : collect_runtime_items().procedures) {
        int32_t name = intern_text(runtime_procedure_name(item.module, item.procedure));
        // A procedure is registered as an integer whose value is the address of its code label
        // _Procedure<id>.
        emit_linef(" MOV rdx, qword _Procedure%d", item.procedure->id);
        emit_load_static_string(REGISTER_RCX, name, false);
        emit_line(" CALL ZD_Runtime_AddInteger");
    }
}

void emit_runtime_registrations()
{
    if (!runtime_declarations_used) return;
    emit_runtime_procedures();
    // The items are collected again in the same order used by settle_runtime_declarations, so the
    // names come out in the same order that was interned.
    RuntimeItems items = collect_runtime_items();
    for (const RuntimeConstant& item : items.constants) emit_runtime_constant(item.module, item.constant);
    for (const RuntimeVariable& item : items.variables) emit_runtime_variable(item.module, item.variable);
}

std::vector<ProcedureRecord*> collect_exported_procedures()
{
    std::vector<ProcedureRecord*> exported;
    std::set<HashTable*> visited;
    for (ModuleRecord* module : modules_in_table_order()) {
        walk_table(module->procedures, visited, [&](HashEntry* entry) {
            auto* procedure = reinterpret_cast<ProcedureRecord*>(entry);
            uint32_t flags = procedure->flags;
            // Only DLL procedures that are not declare-only pass, that is, PROC_DLL set and
            // PROC_DECLARE_ONLY clear.
            if ((flags & (PROC_DLL | PROC_DECLARE_ONLY)) != PROC_DLL) return;
            if (flags & (PROC_PROTOTYPE | PROC_IMPORTED)) return;
            exported.push_back(procedure);
        });
    }
    return exported;
}

std::string build_export_definitions(const std::vector<std::string>& names)
{
    // The names Add and Sub give "EXPORTS\n    Add\n    Sub\n".
    std::string text = "EXPORTS\n";
    for (const std::string& name : names) text += "    " + name + "\n";
    return text;
}

void emit_dll_exports()
{
    // The text is cleared before the DLL check, so a build that is not a DLL leaves it empty
    // rather than holding an earlier build's exports.
    export_definition_text.clear();
    if (!dll_mode) return;
    std::vector<std::string> names;
    for (ProcedureRecord* procedure : collect_exported_procedures()) {
        names.push_back(procedure_name(procedure));
        emit_linef("public _Procedure%d as '%s'", procedure->id, procedure_name(procedure));
    }
    export_definition_text = build_export_definitions(names);
}
