// Variables in the C file: the C lvalue that names a variable in an
// expression, and its declaration line among the program's globals.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "backend_c/c_expressions.h"
#include "backend_c/c_compile_program.h"
#include "backend_c/c_globals.h"
#include "backend_c/c_structures.h"
#include "backend_c/c_type_names.h"
#include "core/core_globals.h"
#include "core/output_buffers.h"
#include "core/symbol_registry.h"
#include "core/text_format.h"
#include "frontend/frontend_globals.h"
#include "frontend/modules.h"
#include "frontend/symbols.h"
#include "frontend/variables.h"

namespace {

// The module whose name heads a variable's C name: a named module's, none
// for the main program (".Main") and for locals.
const char* module_prefix_key(const VariableRecord* variable)
{
    const ModuleRecord* module = variable->module;
    if (is_main_module(module)) return nullptr;
    return module->entry.key;
}

// The buffer the C name of a variable is written into, kept from call to
// call (what c_format_variable_operand returns points into it).
struct VariableNameBuffer {
    std::unique_ptr<char[]> text;
    size_t capacity = 0;
};
VariableNameBuffer variable_name;

char* variable_name_room(size_t size)
{
    if (size >= variable_name.capacity) {
        size_t capacity = size + 1 > 2 * variable_name.capacity ? size + 1 : 2 * variable_name.capacity;
        variable_name.text.reset(new char[capacity]);
        variable_name.capacity = capacity;
    }
    return variable_name.text.get();
}

const char* keep_variable_name(const char* text, size_t length)
{
    char* out = variable_name_room(length);
    std::memcpy(out, text, length);
    out[length] = 0;
    return out;
}

// The forms of a kept C name: the low bits of its state.
constexpr uint64_t name_form_static_item = 1;
constexpr uint64_t name_form_plain = 2;
constexpr uint64_t name_form_data_pointer = 3;
constexpr int name_form_bits = 2;
// The flags that choose a plain variable's C name.
constexpr uint16_t name_choice_flags = VAR_OWN_SYMBOL | VAR_GLOBAL;
// The state's bit for a variable of a module (whose name may head the C name).
constexpr int name_module_shift = 32;

// The state the variable's C name is made in now; 0 for a Threaded
// variable's, never kept (its reference notes the thread's block).
uint64_t current_name_state(const VariableRecord* variable)
{
    if (variable->flags & VAR_THREADED) return 0;
    if ((variable->flags & VAR_STATIC) && variable->item) return name_form_static_item;
    if (variable->flags & VAR_DATA_POINTER) return name_form_data_pointer;
    return name_form_plain | uint64_t(variable->flags & name_choice_flags) << name_form_bits |
           uint64_t(variable->module != nullptr) << name_module_shift;
}

}  // namespace

void c_note_threaded_object()
{
    if (!no_output_depth) c_threaded_items_used = 1;
    if (in_procedure) procedure_uses_threaded = 1;
}

namespace {

// Writes the C name of the variable and keeps it for `state`. Out of line,
// so that a kept name is found without saving registers.
[[gnu::noinline]] const char* make_variable_name(VariableRecord* variable, uint64_t state)
{
    const char* key = variable_key(variable);
    if (variable->flags & VAR_THREADED) {
        // The thread's block: the program's "tls", or the procedure's own
        // copy of it (declared by the prologue).
        c_note_threaded_object();
        char buffer[320];
        if (variable->type == TYPE_FIXED_STRING && !variable->pointer) {
            format_to_buffer(buffer, sizeof buffer, "&((%s*)(tls+%d))[0]", c_type_name(variable->type), variable->offset);
        } else if (variable->type == TYPE_STRUCTURE && variable->structure) {
            const char* stars = (variable->structure->flags & STRUCT_INTERFACE) ? "**" : variable->pointer ? "*" : "";
            format_to_buffer(buffer, sizeof buffer, "((%s%s*)(tls+%d))[0]", c_structure_name(variable->structure), stars,
                             variable->offset);
        } else {
            const char* type = variable->pointer ? "integer" : c_type_name(variable->type);
            format_to_buffer(buffer, sizeof buffer, "((%s*)(tls+%d))[0]", type, variable->offset);
        }
        return keep_variable_name(buffer, std::strlen(buffer));
    }
    if (variable->flags & VAR_DATA_POINTER) {
        // The program's one data pointer, the one Read and Restore move, read
        // and set as an integer.
        const char* name = "(*(integer*)&zd_datapointer)";
        return keep_operand_text(variable, state, name, std::strlen(name));
    }
    if ((variable->flags & VAR_STATIC) && variable->item) {
        const char* name = c_static_item_symbol(variable->item);
        return keep_operand_text(variable, state, name, std::strlen(name));
    }
    // "[<module>X][g|gp]<name>", the module's and the variable's names in
    // their C spelling.
    const char* head = "";
    const char* name = key;
    if (variable->flags & VAR_OWN_SYMBOL) {
    } else if (key[0] == '+') {
        name = key + 1;
    } else if (variable->flags & VAR_GLOBAL) {
        head = variable->pointer ? "gp" : "g";
        name = key + 1;
    }
    const char* module = module_prefix_key(variable);
    size_t module_length = module ? std::strlen(module) : 0;
    size_t head_length = std::strlen(head);
    size_t name_length = std::strlen(name);
    char* out = variable_name_room(module_length + 1 + head_length + name_length);
    char* at = out;
    if (module) {
        at = c_spell_identifier(at, module, module_length);
        *at++ = 'X';
    }
    std::memcpy(at, head, head_length);
    at = c_spell_identifier(at + head_length, name, name_length);
    *at = 0;
    // A local is its function's own; the others are the program's symbols.
    if (key[0] != '+' && !(variable->flags & VAR_OWN_SYMBOL)) {
        const char* symbol = claim_symbol({SymbolKind::program_item, 0}, std::string_view(out, size_t(at - out)));
        return keep_operand_text(variable, state, symbol, std::strlen(symbol));
    }
    return keep_operand_text(variable, state, out, size_t(at - out));
}

}  // namespace

const char* c_format_variable_operand(VariableRecord* variable)
{
    const uint64_t state = current_name_state(variable);
    if (const char* kept = kept_operand_text(variable, state)) return kept;
    return make_variable_name(variable, state);
}

void c_emit_variable_declaration(VariableRecord* variable)
{
    // "<qualifier><type><separator><name><value>", built in one text.
    const std::string name = c_format_variable_operand(variable);
    const char* qualifier = (variable->flags & VAR_ADDRESS_TAKEN) ? "volatile " : "";
    const char* type;
    const char* separator = " ";
    std::string value = "=0;";
    if (variable->type == TYPE_STRUCTURE && variable->structure) {
        type = c_structure_name(variable->structure);
        if (variable->structure->flags & STRUCT_INTERFACE) separator = "**";
        else if (variable->pointer) separator = "*";
        else value = "={0};";
    } else if (variable->type == TYPE_STRING && !variable->pointer) {
        type = "void*";
    } else if (variable->type == TYPE_FIXED_STRING && !variable->pointer) {
        type = "unsigned short";
        value = "[" + std::to_string(variable->size / 2) + "]={0};";
    } else if (variable->pointer) {
        type = "integer";
    } else {
        type = c_type_name(variable->type);
    }
    std::string line = qualifier;
    line += type;
    line += separator;
    line += name;
    line += value;
    emit_line(line.c_str());
}

void c_emit_free_string(VariableRecord* variable)
{
    if (!no_output_depth) {
        c_runtime_used[C_SYS_FreeString] = 1;
        string_manager_used = 1;
    }
    c_emit_linef("SYS_FreeString(%s);", c_format_variable_operand(variable));
}

void c_emit_local_cleanup(CurrentOperand& operand, VariableRecord* variable)
{
    if (variable->pointer || (variable->flags & VAR_STATIC)) return;
    if (variable->type == TYPE_STRING) {
        c_emit_free_string(variable);
    } else if (variable->type == TYPE_STRUCTURE && !(variable->flags & VAR_PARAMETER) && variable->structure &&
               (variable->structure->flags & STRUCT_DYNAMIC)) {
        variable->structure->flags |= STRUCT_NEEDS_INIT;
        std::string line = "SYS_FreeStructureStrings(&" + std::string(c_format_variable_operand(variable)) + ",m" +
                           c_structure_name(variable->structure) + ");";
        emit_line(line.c_str());
        if (!no_output_depth) c_runtime_used[C_SYS_FreeStructureStrings] = 1;
    }
}
