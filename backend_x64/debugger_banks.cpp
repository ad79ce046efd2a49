// The debugger's symbol banks: packed byte streams in the data section that
// name the program's constants, variables, arrays, lists, maps, labels,
// procedures and modules; the head of each structure map and the type
// references into those maps.
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "backend_x64/debugger_output.h"
#include "backend_x64/emit_arrays.h"
#include "backend_x64/emit_common.h"
#include "backend_x64/emit_lists_maps.h"
#include "backend_x64/program_structures.h"
#include "backend_x64/x64_variables.h"
#include "core/core_globals.h"
#include "core/file_helpers.h"
#include "core/line_format.h"
#include "core/output_buffers.h"
#include "frontend/arrays.h"
#include "frontend/constants.h"
#include "frontend/frontend_globals.h"
#include "frontend/labels.h"
#include "frontend/modules.h"
#include "frontend/procedures.h"
#include "frontend/symbols.h"
#include "frontend/variables.h"

namespace {

// The Module item: the module's name, or " db 0" for the main program.
void emit_module_item(const ModuleRecord* module)
{
    // The main module has no name of its own, so its entry is a single zero byte where another
    // module's entry has its name string.
    if (is_main_module(module)) emit_line(" db 0");
    else emit_db_string(module_name(module));
}

// Collects the table's constants that lack constant_flag_resident. A null table yields an empty
// vector, so a module without constants adds nothing to the count.
std::vector<ConstantRecord*> bank_constants(HashTable* table)
{
    std::vector<ConstantRecord*> constants;
    if (!table) return constants;
    // Resetting before the walk makes it start at the table's first entry. Resetting again
    // afterwards leaves the iterator at the start for the next walk over the same table.
    hash_reset_iterator(table);
    while (HashEntry* entry = hash_next(table)) {
        ConstantRecord* constant = reinterpret_cast<ConstantRecord*>(entry);
        if (!(constant->flags & constant_flag_resident)) constants.push_back(constant);
    }
    hash_reset_iterator(table);
    return constants;
}

// Splits the 64-bit value into two signed 32-bit words, low word first. For example,
// 0x0000000100000002 gives " dd 2" then " dd 1", and -1 gives " dd -1" twice.
void emit_two_halves(int64_t value)
{
    emit_linef(" dd %d", int32_t(uint32_t(uint64_t(value))));
    emit_linef(" dd %d", int32_t(uint32_t(uint64_t(value) >> 32)));
}

void emit_constant_entry(const ConstantRecord* constant, const ModuleRecord* module)
{
    // Scope byte: 2 when predefined (this wins over public), else 1 when public, else 0.
    int32_t scope = (constant->flags & predefined_constant_flag) ? 2 : (constant->flags & constant_flag_public) ? 1 : 0;
    emit_linef(" db %d", scope);
    emit_db_string(constant->entry.key);
    emit_module_item(module);
    if (constant->flags & constant_flag_float) {
        int64_t bits;
        // Copies the double's exact bit pattern into an integer, so the two dd words hold the IEEE
        // bits, not a converted number.
        std::memcpy(&bits, &constant->value.float_value, sizeof bits);
        emit_line(" db 5");
        emit_two_halves(bits);
    } else if (constant->flags & constant_flag_string) {
        emit_line(" db 6");
        // A constant whose text is null is written as an empty string.
        emit_line2(" dw ", utf8_to_dw_list(constant->value.text ? constant->value.text : ""));
    } else {
        emit_line(" db 3");
        emit_two_halves(constant->value.integer_value);
    }
}

// Each bank is a public label followed by its entry count as a dword. The count has to match the
// number of entries written after it.
void emit_bank_header(const char* symbol, int32_t count)
{
    emit_line2("public ", symbol);
    emit_linef("%s:", symbol);
    emit_linef(" dd %d", count);
}

// A text between double quotes for a " db " line of the data-section buffer.
void emit_data_line(const std::string& text)
{
    emit_data_text(text.c_str());
}

}  // namespace

// Writes the text as a quoted db string ending in a zero byte.
void emit_db_string(const char* text)
{
    emit_line3(" db \"", text, "\",0");
}

// Writes what follows a type byte in a bank entry: the address of the structure's map for
// structure types, or the length for fixed strings; any other type writes nothing.
void emit_type_map_reference(int32_t type_byte, const StructureRecord* structure, int32_t length)
{
    // The mask clears the 0x80 pointer bit, so a pointer to a structure still references the map.
    // The fixed-string test below compares exactly, so a fixed string with 0x80 set writes no
    // length.
    if ((type_byte & 0x7f) == TYPE_STRUCTURE && structure) {
        // The reference needs the structure's map.
        if (!no_output_depth) const_cast<StructureRecord*>(structure)->flags |= STRUCT_USED;
        // Marks the structure as used unless output is suppressed (no_output_depth non-zero), so
        // its map head is needed for the SM_ label.
        emit_linef(" dq SM_%d", structure->id);
    } else if (type_byte == TYPE_FIXED_STRING) {
        emit_linef(" dd %d", length);
    }
}

// Variant that appends to the data-section text instead of the main output and does not mark the
// structure as used.
void emit_type_map_reference_data(int32_t type_byte, const StructureRecord* structure, int32_t length)
{
    if ((type_byte & 0x2f) == TYPE_STRUCTURE && structure) {
        emit_data_line(" dq SM_" + std::to_string(structure->id) + "\n");
    } else if ((type_byte & 0x2f) == TYPE_FIXED_STRING) {
        emit_data_line(" dd " + std::to_string(length) + "\n");
    }
}

void emit_debugger_constant_bank_header(int32_t count)
{
    // Only the constant bank aligns to 8 before its header, so its label and dword count start on
    // an 8-byte boundary.
    emit_line("zd_align 8");
    emit_bank_header("ZD_DEBUGGER_ConstantBank", count);
}

void emit_debugger_variable_bank_header(int32_t count) { emit_bank_header("ZD_DEBUGGER_VariableBank", count); }
void emit_debugger_array_bank_header(int32_t count) { emit_bank_header("ZD_DEBUGGER_ArrayBank", count); }
void emit_debugger_list_bank_header(int32_t count) { emit_bank_header("ZD_DEBUGGER_LinkedListBank", count); }
void emit_debugger_map_bank_header(int32_t count) { emit_bank_header("ZD_DEBUGGER_MapBank", count); }
void emit_debugger_label_bank_header(int32_t count) { emit_bank_header("ZD_DEBUGGER_LabelBank", count); }
void emit_debugger_module_bank_header(int32_t count) { emit_bank_header("ZD_DEBUGGER_ModuleBank", count); }

// Besides the common header, the procedure bank carries a word that the caller passes as
// procedure_id_counter / 2.
void emit_debugger_procedure_bank_header(int32_t count, int32_t procedure_ids)
{
    emit_bank_header("ZD_DEBUGGER_ProcedureBank", count);
    emit_linef(" dw %d", procedure_ids);
}

void emit_debugger_constant_bank()
{
    std::vector<ModuleRecord*> modules = modules_in_table_order();
    int32_t count = 0;
    // The counting pass uses bank_constants with the same filter as the writing pass, so the
    // header's count equals the entries written.
    for (ModuleRecord* module : modules) count += int32_t(bank_constants(module->constants).size());
    emit_debugger_constant_bank_header(count);
    for (ModuleRecord* module : modules) {
        for (ConstantRecord* constant : bank_constants(module->constants)) {
            sync_output_buffer();
            emit_constant_entry(constant, module);
        }
    }
}


void emit_debugger_module_bank()
{
    std::vector<ModuleRecord*> modules = modules_in_table_order();
    int32_t count = 0;
    for (ModuleRecord* module : modules) {
        // The main module is left out of both the count and the entries.
        if (!is_main_module(module)) count++;
    }
    emit_debugger_module_bank_header(count);
    for (ModuleRecord* module : modules) {
        if (!is_main_module(module)) emit_db_string(module_name(module));
    }
}

void emit_structure_map_head(const StructureRecord* structure, const ModuleRecord* module)
{
    // The SM_<id> label is the target of the " dq SM_" references written by
    // emit_type_map_reference.
    emit_linef("SM_%d:", structure->id);
    emit_db_string(structure->entry.key);
    emit_module_item(module);
    // Structures flagged STRUCT_NEEDS_INIT point at their formatted symbol; all others store a
    // zero qword there.
    if (structure->flags & STRUCT_NEEDS_INIT) {
        emit_line2(" dq ", format_structure_symbol(structure));
    } else {
        emit_line(" dq 0");
    }
}

// ---------------------------------------------------------------------------
// The banks of variables, procedures, arrays, lists, maps and labels. Each
// writer counts its entries with the same rule it writes them by.

namespace {

// Each table or list of the modules once, with the module that owns it
// (".Main" holds the global ones), in the module table's order.
template <typename Slot>
std::vector<std::pair<Slot, ModuleRecord*>> module_slots(Slot ModuleRecord::*member)
{
    std::vector<std::pair<Slot, ModuleRecord*>> slots;
    // Deduplicates by pointer: a table shared by several modules is listed once, under the first
    // module in table order. Null slots are skipped.
    std::unordered_set<Slot> seen;
    for (ModuleRecord* module : modules_in_table_order()) {
        Slot slot = module->*member;
        if (slot && seen.insert(slot).second) slots.push_back({slot, module});
    }
    return slots;
}

template <typename Record, typename Visit>
void for_each_in_lists(CursorList* ModuleRecord::*member, CursorList* global, Visit visit)
{
    auto slots = module_slots(member);
    bool global_seen = false;
    for (auto& pair : slots) global_seen = global_seen || pair.first == global;
    // A global list that no module owns goes first, paired with a null module. If a module does
    // own it, it stays at that module's place in the order.
    if (global && !global_seen) slots.insert(slots.begin(), {global, nullptr});
    for (auto& [list, module] : slots) {
        // Treats each node pointer as the record itself, so every Record must begin with its
        // ListNode.
        for (ListNode* node = list->first; node; node = node->next) visit(reinterpret_cast<Record*>(node), module);
    }
}

template <typename Visit>
void for_each_in_tables(HashTable* ModuleRecord::*member, HashTable* global, Visit visit)
{
    auto slots = module_slots(member);
    bool global_seen = false;
    for (auto& pair : slots) global_seen = global_seen || pair.first == global;
    if (global && !global_seen) slots.insert(slots.begin(), {global, nullptr});
    for (auto& [table, module] : slots) {
        // Gathers all entries first and resets the iterator before visiting. The visitor therefore
        // runs while the table's iterator is at its start.
        std::vector<HashEntry*> entries;
        hash_reset_iterator(table);
        while (HashEntry* entry = hash_next(table)) entries.push_back(entry);
        hash_reset_iterator(table);
        for (HashEntry* entry : entries) visit(entry, module);
    }
}

// The module of a record: its own, else that of the table holding it.
const ModuleRecord* record_module(const ModuleRecord* own, const ModuleRecord* holder)
{
    // Global entries reach here with a null holder, so a record with no module of its own gets a
    // null module.
    return own ? own : holder;
}

bool variable_in_bank(const VariableRecord* variable)
{
    // Bank variables exclude those with their own symbol, data-pointer variables and locals.
    return !(variable->flags & (VAR_OWN_SYMBOL | VAR_DATA_POINTER)) && !is_local_variable(variable);
}

void emit_variable_entry(VariableRecord* variable, const ModuleRecord* module)
{
    bool threaded = (variable->flags & VAR_THREADED) != 0;
    // The type byte adds 0x80 for a pointer. For example, a pointer to a type of 7 is written as
    // 135.
    int32_t type = variable->type + (variable->pointer ? 0x80 : 0);
    emit_linef(" db %d", type);
    // Scope byte: 2 for threaded (this wins over global), else 1 for global, else 0.
    emit_linef(" db %d", threaded ? 2 : (variable->flags & VAR_GLOBAL) ? 1 : 0);
    emit_linef(" db %d", (variable->flags & VAR_PUBLIC) ? 1 : 0);
    emit_db_string(get_variable_display_name(variable));
    emit_module_item(record_module(variable->module, module));
    // A threaded variable lives in each thread's block, so its address field is its offset there
    // rather than a data symbol.
    if (threaded) emit_linef(" dq %d", variable->offset);
    else emit_line2(" dq ", variable_data_symbol(variable));
    // The variable's size serves as the fixed-string length.
    emit_type_map_reference(type, variable->structure, variable->size);
}

bool procedure_in_bank(const ProcedureRecord* procedure)
{
    // Only procedures that are used at least once and are defined here appear. Imported,
    // declare-only and prototype procedures are left out.
    return procedure->use_count != 0 && !(procedure->flags & (PROC_IMPORTED | PROC_DECLARE_ONLY)) &&
           !(procedure->flags & PROC_PROTOTYPE);
}

int32_t procedure_result_type(const ProcedureRecord* procedure)
{
    // A string result is tested before a float result, and integer is the default.
    if (procedure->flags & PROC_RETURNS_STRING) return TYPE_STRING;
    if (procedure->flags & PROC_RETURNS_FLOAT) return TYPE_FLOAT;
    return TYPE_INTEGER;
}

void emit_procedure_entry(ProcedureRecord* procedure, const ModuleRecord* module)
{
    emit_linef(" db %d", procedure->parameter_count);
    // With a frame of 48, an integer parameter at offset 16 is written as 64, while a string
    // parameter at offset 16 stays 16.
    int32_t frame = procedure_frame_size(procedure);
    for (int32_t i = 0; i < procedure->parameter_count; i++) {
        const ParameterRecord& parameter = procedure->parameters[i];
        emit_linef(" db %d", parameter.type);
        // A string parameter is copied into a local slot; the others stay
        // in the caller's home area above the frame.
        emit_linef(" dd %d", parameter.type == TYPE_STRING ? parameter.offset : parameter.offset + frame);
    }
    emit_linef(" db %d", procedure_result_type(procedure));
    emit_linef(" db %d", (procedure->second_flags & PROC_SECOND_PUBLIC) ? 1 : 0);
    emit_db_string(procedure_name(procedure));
    emit_module_item(record_module(procedure->module, module));
    int32_t id = procedure->id;
    emit_linef(" dq _Procedure%d", id);
    // Each entry names four per-procedure local maps, LMV_, LMA_, LML_ and LMM_, all suffixed with
    // the procedure id.
    for (const char* map : {"LMV_", "LMA_", "LML_", "LMM_"}) emit_linef(" dq %s%d", map, id);
    // Halves the id and truncates it to 16 bits. For example, id 7 gives 3.
    emit_linef(" dw %d", int32_t(int16_t(id / 2)));
}

// Type bytes of the banks: 0x80 for pointer or interface elements.
int32_t array_type_byte(const ArrayRecord* array)
{
    return array->element_type + ((array->flags & (ARRAY_POINTERS | ARRAY_INTERFACES)) ? 0x80 : 0);
}

template <typename Container>
int32_t container_type_byte(const Container* container)
{
    // A container's element counts as a pointer when CONTAINER_POINTERS is set or its element
    // structure is an interface.
    bool interface = container->element_structure && (container->element_structure->flags & STRUCT_INTERFACE);
    return container->element_type + (((container->flags & CONTAINER_POINTERS) || interface) ? 0x80 : 0);
}

// Threaded containers: their offset in the thread's block.
bool container_threaded(uint32_t flags)
{
    // Requires every bit of CONTAINER_THREADED to be set, not just any of them.
    return (flags & CONTAINER_THREADED) == CONTAINER_THREADED;
}

// Fields belong to their structures; a procedure's own arrays, lists and
// maps are in its local map.
bool array_in_bank(const ArrayRecord* array)
{
    // Field arrays and procedure-local arrays are left out of the global bank.
    return !(array->flags & (ARRAY_FIELD | ARRAY_LOCAL));
}

bool container_in_bank(uint32_t flags)
{
    return !(flags & (CONTAINER_FIELD | CONTAINER_LOCAL));
}

void emit_array_entry(ArrayRecord* array, const ModuleRecord* module)
{
    bool threaded = (array->flags & ARRAY_THREADED) != 0;
    int32_t type = array_type_byte(array);
    emit_linef(" db %d", type);
    emit_linef(" db %d", threaded ? 2 : (array->flags & ARRAY_GLOBAL) ? 1 : 0);
    emit_linef(" db %d", (array->flags & ARRAY_PUBLIC) ? 1 : 0);
    emit_db_string(array_display_name(array));
    emit_module_item(record_module(array->module, module));
    std::string symbol = format_array_symbol(array);
    if (threaded) emit_linef(" dq %d", array->offset);
    else emit_line2(" dq ", symbol.c_str());
    emit_type_map_reference(type, array->element_structure, array->element_size);
    // Arrays with more than one dimension get a label "d" + symbol followed by one zero qword per
    // dimension, all inside the bank. For example, three dimensions give three " dq 0" lines.
    emit_linef(" db %d", array->dimension_count);
    if (array->dimension_count > 1) {
        emit_linef("d%s:", symbol.c_str());
        for (int32_t i = 0; i < array->dimension_count; i++) emit_line(" dq 0");
    }
}

template <typename Container>
void emit_container_entry(Container* container, const ModuleRecord* module, const char* symbol)
{
    // Lists and maps share this layout: type, scope, public flag, name, module, address or thread
    // offset, then the type-map reference.
    bool threaded = container_threaded(container->flags);
    int32_t type = container_type_byte(container);
    emit_linef(" db %d", type);
    emit_linef(" db %d", threaded ? 2 : (container->flags & CONTAINER_GLOBAL) ? 1 : 0);
    emit_linef(" db %d", (container->flags & CONTAINER_PUBLIC) ? 1 : 0);
    emit_db_string(container->name);
    emit_module_item(record_module(container->module, module));
    if (threaded) emit_linef(" dq %d", container->offset);
    else emit_line2(" dq ", symbol);
    emit_type_map_reference(type, container->element_structure, container->element_size);
}

std::string lower_case(std::string text)
{
    // Lowers ASCII letters only. Other bytes are kept as they are.
    for (char& c : text) c = char((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    return text;
}

void emit_label_entry(const LabelRecord* label, const ModuleRecord* module)
{
    emit_linef(" db %d", (label->flags & LABEL_PUBLIC) ? 1 : 0);
    emit_db_string(label->name);
    // The module name comes from the label's own module text, else from the holding module unless
    // it is the main one; otherwise the label has none.
    const char* module_text = label->module ? label->module : (module && !is_main_module(module) ? module_name(module) : nullptr);
    emit_module_item(module_text ? find_module(module_text) : nullptr);
    // For example, label "Loop" in module "Net" gives "net.l_loop", and the same label without a
    // module gives "l_loop".
    std::string symbol = module_text ? lower_case(std::string(module_text) + ".l_" + label->name) : lower_case(std::string("l_") + label->name);
    emit_line2(" dq ", symbol.c_str());
}

}  // namespace

void emit_module_global_map()
{
    int32_t count = 0;
    // The counting pass walks the tables in the same order and with the same filter as the writing
    // pass.
    auto count_one = [&](HashEntry* entry, ModuleRecord*) {
        if (variable_in_bank(reinterpret_cast<VariableRecord*>(entry))) count++;
    };
    for_each_in_tables(&ModuleRecord::variables, variable_table, count_one);
    emit_debugger_variable_bank_header(count);
    for_each_in_tables(&ModuleRecord::variables, variable_table, [](HashEntry* entry, ModuleRecord* module) {
        auto* variable = reinterpret_cast<VariableRecord*>(entry);
        if (!variable_in_bank(variable)) return;
        sync_output_buffer();
        emit_variable_entry(variable, module);
    });
}

void emit_procedure_locals_info()
{
    int32_t count = 0;
    for_each_in_tables(&ModuleRecord::procedures, procedure_table, [&](HashEntry* entry, ModuleRecord*) {
        if (procedure_in_bank(reinterpret_cast<ProcedureRecord*>(entry))) count++;
    });
    // The second header argument is half the procedure id counter, matching the halved id in each
    // entry.
    emit_debugger_procedure_bank_header(count, procedure_id_counter / 2);
    for_each_in_tables(&ModuleRecord::procedures, procedure_table, [](HashEntry* entry, ModuleRecord* module) {
        auto* procedure = reinterpret_cast<ProcedureRecord*>(entry);
        if (!procedure_in_bank(procedure)) return;
        sync_output_buffer();
        emit_procedure_entry(procedure, module);
    });
}

void emit_debugger_array_bank()
{
    int32_t count = 0;
    // Arrays are walked as lists: the global array_list comes first unless a module owns it.
    for_each_in_lists<ArrayRecord>(&ModuleRecord::arrays, array_list, [&](ArrayRecord* array, ModuleRecord*) {
        if (array_in_bank(array)) count++;
    });
    emit_debugger_array_bank_header(count);
    for_each_in_lists<ArrayRecord>(&ModuleRecord::arrays, array_list, [](ArrayRecord* array, ModuleRecord* module) {
        if (!array_in_bank(array)) return;
        sync_output_buffer();
        emit_array_entry(array, module);
    });
}

void emit_list_declarations()
{
    int32_t count = 0;
    // Lists flagged as fields or locals are left out of both the count and the entries.
    for_each_in_lists<ListRecord>(&ModuleRecord::lists, list_list, [&](ListRecord* list, ModuleRecord*) {
        if (container_in_bank(list->flags)) count++;
    });
    emit_debugger_list_bank_header(count);
    for_each_in_lists<ListRecord>(&ModuleRecord::lists, list_list, [](ListRecord* list, ModuleRecord* module) {
        if (!container_in_bank(list->flags)) return;
        sync_output_buffer();
        std::string symbol = format_list_symbol(list);
        emit_container_entry(list, module, symbol.c_str());
    });
}

void emit_map_declarations()
{
    int32_t count = 0;
    // Maps use the same field and local exclusions as lists.
    for_each_in_lists<MapRecord>(&ModuleRecord::maps, map_list, [&](MapRecord* map, ModuleRecord*) {
        if (container_in_bank(map->flags)) count++;
    });
    emit_debugger_map_bank_header(count);
    for_each_in_lists<MapRecord>(&ModuleRecord::maps, map_list, [](MapRecord* map, ModuleRecord* module) {
        if (!container_in_bank(map->flags)) return;
        sync_output_buffer();
        std::string symbol = format_map_symbol(map);
        emit_container_entry(map, module, symbol.c_str());
    });
}

void emit_label_table()
{
    int32_t count = 0;
    // Labels have no filter, so every label on each list is counted and written.
    for_each_in_lists<LabelRecord>(&ModuleRecord::labels, main_labels, [&](LabelRecord*, ModuleRecord*) { count++; });
    emit_debugger_label_bank_header(count);
    for_each_in_lists<LabelRecord>(&ModuleRecord::labels, main_labels, [](LabelRecord* label, ModuleRecord* module) {
        sync_output_buffer();
        emit_label_entry(label, module);
    });
}

// Writes the banks in a fixed order: variables, procedures, arrays, lists, maps, constants,
// labels, then modules.
void emit_debugger_banks()
{
    emit_module_global_map();
    emit_procedure_locals_info();
    emit_debugger_array_bank();
    emit_list_declarations();
    emit_map_declarations();
    emit_debugger_constant_bank();
    emit_label_table();
    emit_debugger_module_bank();
}
