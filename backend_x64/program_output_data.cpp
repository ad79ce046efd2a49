// Storage of the program's variables: initialised Static numbers in the data
// section, global variables and the remaining Static items in the bss
// section, and the start-up initialisation of the items that need it.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "backend_x64/emit_lists_maps.h"
#include "backend_x64/program_output.h"
#include "backend_x64/program_threads.h"
#include "core/core_globals.h"
#include "frontend/frontend_globals.h"
#include "core/output_buffers.h"
#include "frontend/modules.h"
#include "frontend/symbols.h"

std::vector<StaticDataItem> program_data_items;

namespace {

void emit_value_line(const std::string& label, const char* directive, int64_t value)
{
    emit_line2((label + directive).c_str(), std::to_string(value).c_str());
}

// Writes the data line(s) of one numeric item; false for other types.
bool emit_numeric_item(const StaticDataItem& item)
{
    switch (item.type) {
    case TYPE_BYTE: emit_value_line(item.label, " db ", int8_t(item.value)); return true;
    case TYPE_ASCII: emit_value_line(item.label, " db ", uint8_t(item.value)); return true;
    case TYPE_WORD: emit_value_line(item.label, " dw ", int16_t(item.value)); return true;
    case TYPE_CHARACTER:
    case TYPE_UNICODE: emit_value_line(item.label, " dw ", uint16_t(item.value)); return true;
    case TYPE_LONG:
    case TYPE_FLOAT: emit_value_line(item.label, " dd ", int32_t(item.value)); return true;
    case TYPE_DOUBLE:
    case TYPE_QUAD:
    case TYPE_INTEGER:
        emit_value_line(item.label, " dd ", int32_t(uint32_t(uint64_t(item.value))));
        emit_value_line("", " dd ", int32_t(uint32_t(uint64_t(item.value) >> 32)));
        return true;
    default: return false;
    }
}

bool stays_for_bss(uint8_t type)
{
    return type == TYPE_STRING || type == TYPE_FIXED_STRING || type == TYPE_LIST || type == TYPE_ARRAY ||
           type == TYPE_MAP;
}

const char* reserve_directive(int32_t size)
{
    switch (size) {
    case 8: return " rq 1";
    case 4: return " rd 1";
    case 2: return " rw 1";
    default: return " rb 1";
    }
}

bool simple_size(int32_t size)
{
    return size == 1 || size == 2 || size == 4 || size == 8;
}

// With the debugger the slots of Static arrays are written with the
// procedure's local map, in the data section.
bool reserved_elsewhere(const StaticDataItem& item)
{
    return debugger_enabled && item.type == TYPE_ARRAY;
}

// Hands each item, in order, to `write`, which writes what it has to and
// says whether the item leaves the list; the others keep their order. One
// pass, however many leave.
template <typename Write>
void keep_unwritten_data_items(Write write)
{
    size_t kept = 0;
    for (size_t i = 0; i < program_data_items.size(); i++) {
        if (write(program_data_items[i])) continue;
        if (kept != i) program_data_items[kept] = std::move(program_data_items[i]);
        kept++;
    }
    program_data_items.resize(kept);
}

}  // namespace

void emit_initialised_data_items(int32_t size)
{
    keep_unwritten_data_items([size](const StaticDataItem& item) {
        if (item.size != size || item.type == structure_data_item) return false;
        emit_numeric_item(item);
        return !stays_for_bss(item.type);
    });
}

void emit_data_items()
{
    emit_line("zd_bssalign 8");
    for (int32_t size : {8, 4, 2, 1}) {
        keep_unwritten_data_items([size](const StaticDataItem& item) {
            if (item.size != size || reserved_elsewhere(item)) return false;
            emit_line2(item.label.c_str(), reserve_directive(size));
            return true;
        });
    }
    emit_line("zd_bssalign 8");
    for (const StaticDataItem& item : program_data_items) {
        if (reserved_elsewhere(item)) continue;
        emit_line3(item.label.c_str(), " rb ", std::to_string(item.size).c_str());
        if (item.size & 3) emit_line("zd_bssalign 8");
    }
}

void emit_module_variables()
{
    emit_line("zd_bssalign 8");
    for (int32_t size : {8, 4, 2, 1}) {
        for (const BssVariable& variable : program_global_variables) {
            if (variable.size != size) continue;
            emit_line2(variable.symbol.c_str(), reserve_directive(size));
            if (purifier_enabled) emit_line(" rd 1");
        }
    }
    emit_line("zd_bssalign 8");
    for (const BssVariable& variable : program_global_variables) {
        if (simple_size(variable.size)) continue;
        emit_line3(variable.symbol.c_str(), " rb ", std::to_string(variable.size).c_str());
        if (purifier_enabled) emit_line(" rd 1");
        if (variable.size & 3) emit_line("zd_bssalign 8");
    }
    emit_data_items();
}

void emit_global_inits(CurrentOperand& operand)
{
    // The numeric items need no code: their value is in the data section.
    for (const StaticDataItem& item : program_data_items) {
        sync_output_buffer();
        switch (item.type) {
        case TYPE_STRING:
        case TYPE_FIXED_STRING:
            if (item.initialised) emit_object_initial_value(operand, item.type,
                                                            static_cast<VariableRecord*>(item.object), item.value);
            break;
        case TYPE_LIST:
        case TYPE_ARRAY:
        case TYPE_MAP: emit_object_creation(operand, item.type, item.object); break;
        case structure_data_item: emit_object_creation(operand, TYPE_STRUCTURE, item.object); break;
        default: break;
        }
    }
}

void emit_global_structure_inits(CurrentOperand& operand)
{
    auto visit = [&operand](HashTable* table) {
        if (!table) return;
        std::vector<VariableRecord*> variables;
        hash_reset_iterator(table);
        while (HashEntry* entry = hash_next(table)) variables.push_back(reinterpret_cast<VariableRecord*>(entry));
        hash_reset_iterator(table);
        for (VariableRecord* variable : variables) {
            // Threaded ones are set up by the thread callback, Static ones by
            // their item, locals by their procedure.
            if (variable->type != TYPE_STRUCTURE || is_local_variable(variable)) continue;
            if (variable->flags & (VAR_THREADED | VAR_STATIC | VAR_OWN_SYMBOL)) continue;
            sync_output_buffer();
            emit_object_creation(operand, TYPE_STRUCTURE, variable);
        }
    };
    std::set<HashTable*> seen;
    if (variable_table) {
        seen.insert(variable_table);
        visit(variable_table);
    }
    for (ModuleRecord* module : modules_in_table_order())
        if (module->variables && seen.insert(module->variables).second) visit(module->variables);
}
