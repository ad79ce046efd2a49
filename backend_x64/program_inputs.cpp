// What the program output takes from the front end once the source has
// compiled: the global variables of every module's table, the live Static
// items of procedures with their data type and initial value.
#include <set>

#include "backend_x64/emit_arrays.h"
#include "backend_x64/emit_lists_maps.h"
#include "backend_x64/program_output.h"
#include "backend_x64/x64_variables.h"
#include "core/core_globals.h"
#include "frontend/frontend_globals.h"
#include "frontend/modules.h"
#include "frontend/symbols.h"
#include "frontend/variables.h"

namespace {


// The variable lives in the bss under its own symbol: not a local, not a
// Static item (reserved by its data item), not the data pointer (reserved by
// the program end under "ZD_DataPointer") and not an item with a symbol of
// its own.
bool reserved_in_bss(const VariableRecord* variable)
{
    if (is_local_variable(variable)) return false;
    if (variable->flags & (VAR_STATIC | VAR_OWN_SYMBOL | VAR_DATA_POINTER)) return false;
    return true;
}

void collect_table_variables(HashTable* table)
{
    hash_reset_iterator(table);
    while (HashEntry* entry = hash_next(table)) {
        auto* variable = reinterpret_cast<VariableRecord*>(entry);
        if (!reserved_in_bss(variable)) continue;
        program_global_variables.push_back({variable_data_symbol(variable), variable->size});
    }
    hash_reset_iterator(table);
}

void collect_global_variables()
{
    std::set<HashTable*> visited;
    if (variable_table) {
        visited.insert(variable_table);
        collect_table_variables(variable_table);
    }
    for (ModuleRecord* module : modules_in_table_order()) {
        HashTable* table = module->variables;
        if (table && visited.insert(table).second) collect_table_variables(table);
    }
}

// The data type of an item: its kind, or for a Static variable the
// variable's own type (a pointer is an integer, a structure takes the
// structure path).
uint8_t item_data_type(const DataItem* item)
{
    if (item->kind != DATA_ITEM_VARIABLE) return item->kind;
    const auto* variable = static_cast<const VariableRecord*>(item->object);
    if (!variable) return structure_data_item;
    if (variable->pointer) return TYPE_INTEGER;
    if (variable->type == TYPE_STRUCTURE) return structure_data_item;
    return variable->type;
}

void collect_data_items()
{
    if (!data_item_list) return;
    for (ListNode* node = data_item_list->first; node; node = node->next) {
        auto* item = reinterpret_cast<DataItem*>(node);
        if (!data_item_is_live(item)) continue;
        program_data_items.push_back(
            {static_item_symbol(item), item->size, item_data_type(item), item->value, item->initialised != 0, item->object});
    }
}

}  // namespace

void collect_program_inputs()
{
    collect_global_variables();
    collect_array_labels();
    collect_list_map_labels();
    collect_data_items();
}
