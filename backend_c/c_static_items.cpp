/*
 * Writes the C text for live static data items: a file-scope declaration for each, then their
 * set-up in the start-up code. Items are walked in data_item_list order, and item_type picks each
 * item's declaration and set-up path. The header requires c_record_static_item_literals to run
 * before the string table is written, because that table comes before the start-up code that
 * c_emit_static_item_inits fills. c_settle_static_structures marks structure descriptors and
 * runtime routines as used, so it belongs before the output that depends on those flags.
 */
#include "backend_c/c_lists_maps.h"
#include "backend_c/c_static_items.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "backend_c/c_compile_program.h"
#include "backend_c/c_expressions.h"
#include "backend_c/c_globals.h"
#include "backend_c/c_labels.h"
#include "backend_c/c_program_blocks.h"
#include "backend_c/c_structures.h"
#include "backend_c/c_type_names.h"
#include "core/core_globals.h"
#include "backend_c/c_strings.h"
#include "core/output_buffers.h"
#include "frontend/frontend_globals.h"
#include "frontend/symbols.h"
#include "frontend/variables.h"

// Emitters of other parts of the C back end, called when linked in.
void c_emit_new_list(CurrentOperand& operand, ListRecord* list) __attribute__((weak));
// These are weak declarations, so an address is null when no definition is linked; the calls below
// for lists, arrays and strings test the pointer before calling.
void c_emit_array_alloc(ArrayRecord* array) __attribute__((weak));
const char* c_format_array_address(ArrayRecord* array) __attribute__((weak));
void c_emit_string_variable_init(VariableRecord* variable, int32_t literal_number) __attribute__((weak));
void c_emit_assign_fixed_string(VariableRecord* variable, int32_t length, int32_t literal_number) __attribute__((weak));
const char* c_float_literal(double value) __attribute__((weak));

namespace {

// The type an item is declared by: its kind, or for a variable the
// variable's type (7 only for a pointer to a structure; -1 for a structure
// that needs set-up, 0 for another structure).
int32_t item_type(const DataItem* item)
{
    // Kind codes share values with type codes: emit_declaration and c_emit_container_init compare
    // the returned kind against TYPE_LIST, TYPE_MAP and TYPE_ARRAY.
    if (item->kind != DATA_ITEM_VARIABLE) return item->kind;
    const auto* variable = static_cast<const VariableRecord*>(item->object);
    // A missing variable yields 0, the same code as a plain structure, so it falls to the default
    // paths.
    if (!variable) return 0;
    if (variable->type == TYPE_STRUCTURE) {
        if (variable->pointer) return TYPE_STRUCTURE;
        // Code -1 sends the item to c_settle_static_structures and to
        // c_emit_init_dynamic_structure in the start-up code; the structure pointer is known to be
        // non-null there.
        if (variable->structure && (variable->structure->flags & STRUCT_HAS_CONTAINERS)) return -1;
        return 0;
    }
    return variable->type;
}

template <typename Visit>
void for_each_used_item(Visit visit)
{
    // The cast relies on each list node being the start of a DataItem; a missing list visits
    // nothing.
    for (ListNode* node = data_item_list ? data_item_list->first : nullptr; node; node = node->next) {
        auto* item = reinterpret_cast<DataItem*>(node);
        if (data_item_is_live(item)) visit(item);
    }
}

std::string lvalue_of(const DataItem* item)
{
    auto* variable = static_cast<VariableRecord*>(item->object);
    // An empty string means the formatter is not linked; emit_declaration then writes no
    // declaration.
    return c_format_variable_operand ? std::string(c_format_variable_operand(variable)) : std::string();
}

void emit_declaration(DataItem* item)
{
    int32_t type = item_type(item);
    const char* c_type = nullptr;
    switch (type) {
    case TYPE_BYTE: c_type = "char "; break;
    case TYPE_ASCII: c_type = "unsigned char "; break;
    case TYPE_WORD: c_type = "short "; break;
    case TYPE_CHARACTER:
    case TYPE_UNICODE: c_type = "unsigned short "; break;
    case TYPE_LONG: c_type = "int "; break;
    case TYPE_QUAD:
    case TYPE_INTEGER: c_type = "quad "; break;
    case TYPE_FLOAT: c_type = "float "; break;
    case TYPE_DOUBLE: c_type = "double "; break;
    default: break;
    }
    if (c_type) {
        std::string lvalue = lvalue_of(item);
        if (lvalue.empty()) return;
        // The value is narrowed to the declared type: a TYPE_WORD item holding 70000 gives "short
        // <lvalue>=4464;" (70000 - 65536).
        emit_line((c_type + lvalue + "=" + c_initial_value_text(type, item->value) + ";").c_str());
        return;
    }
    if (type == TYPE_STRUCTURE) {
        auto* variable = static_cast<VariableRecord*>(item->object);
        std::string lvalue = lvalue_of(item);
        if (lvalue.empty() || !variable->structure) return;
        // A structure pointer is declared as "<structure name>*<lvalue>=<value>;", with the value
        // formatted as a plain 64-bit integer.
        emit_line((std::string(c_structure_name(variable->structure)) + "*" + lvalue + "=" + c_initial_value_text(TYPE_INTEGER, item->value) + ";").c_str());
    } else if (type == TYPE_LIST) {
        // Lists and maps start zeroed here; they are created in the start-up code through
        // c_emit_container_init.
        if (c_format_list_address) emit_line3("zd_list ", c_format_list_address(static_cast<ListRecord*>(item->object)), "={0};");
    } else if (type == TYPE_MAP) {
        if (c_format_map_address) emit_line3("zd_map ", c_format_map_address(static_cast<MapRecord*>(item->object)), "={0};");
    } else if (type == TYPE_ARRAY) {
        c_emit_array_declaration(static_cast<ArrayRecord*>(item->object));
    } else if (c_emit_variable_declaration) {
        c_emit_variable_declaration(static_cast<VariableRecord*>(item->object));
    }
}

}  // namespace

void c_emit_array_init(CurrentOperand& operand, ArrayRecord* array)
{
    if (!array || !c_emit_array_alloc) return;
    // For example, a two-dimensional array with constant sizes {3,4} gets "<addr>.b[0]=3; " and
    // "<addr>.b[1]=4; " ("->" for a parameter array); a one-dimensional array skips straight to
    // allocation.
    if (array->dimension_count >= 2 && array->constant_sizes && c_format_array_address) {
        std::string address = c_format_array_address(array);
        for (int32_t d = 0; d < array->dimension_count; d++) {
            std::string line = address + ((array->flags & ARRAY_PARAMETER) ? "->" : ".") + "b[" + std::to_string(d) +
                               "]=" + std::to_string(array->constant_sizes[d]) + "; ";
            emit_line(line.c_str());
        }
    }
    operand.kind = OPERAND_CONSTANT;
    c_emit_array_alloc(array);
}

void c_emit_container_init(CurrentOperand& operand, int32_t type, void* object)
{
    switch (type) {
    case TYPE_LIST:
        if (c_emit_new_list) c_emit_new_list(operand, static_cast<ListRecord*>(object));
        break;
    case TYPE_MAP:
        c_emit_new_map(operand, static_cast<MapRecord*>(object), 0);
        break;
    case TYPE_ARRAY:
        c_emit_array_init(operand, static_cast<ArrayRecord*>(object));
        break;
    default:
        break;
    }
}

void c_emit_static_items()
{
    c_emit_comment("");
    for_each_used_item([](DataItem* item) {
        emit_declaration(item);
        sync_output_buffer();
    });
}

void c_record_static_item_literals()
{
    for_each_used_item([](DataItem* item) {
        int32_t type = item_type(item);
        // Registering the literal here puts it in c_literal_table before the string table is
        // written; an item that is not initialised, or has value 0, registers nothing.
        if ((type == TYPE_STRING || type == TYPE_FIXED_STRING) && item->initialised && item->value)
            c_string_literal_name(int32_t(item->value));
    });
}

void c_settle_static_structures()
{
    for_each_used_item([](DataItem* item) {
        if (item_type(item) != -1) return;
        // Both the structure flag and the runtime routine's flag are set, so the descriptor table
        // and the init routine are emitted later.
        static_cast<VariableRecord*>(item->object)->structure->flags |= STRUCT_NEEDS_INIT;
        c_runtime_used[C_SYS_InitDynamicStructure] = 1;
    });
}

void c_emit_static_item_inits(CurrentOperand& operand)
{
    for_each_used_item([&operand](DataItem* item) {
        int32_t type = item_type(item);
        auto* variable = static_cast<VariableRecord*>(item->object);
        switch (type) {
        // Numeric items also reach the default branch, where c_emit_container_init writes nothing
        // for them.
        case -1:
            c_emit_init_dynamic_structure(variable);
            break;
        case TYPE_STRING:
            if (c_emit_string_variable_init) c_emit_string_variable_init(variable, int32_t(item->value));
            break;
        case TYPE_FIXED_STRING:
            // variable->size is in bytes; the callee halves it to get a character count.
            if (c_emit_assign_fixed_string) c_emit_assign_fixed_string(variable, variable->size, int32_t(item->value));
            break;
        default:
            c_emit_container_init(operand, type, item->object);
            break;
        }
        sync_output_buffer();
    });
}

void c_emit_deferred_declarations()
{
    c_emit_comment("");
    TextBuffer* deferred = c_deferred_declarations_buffer();
    // An absent or empty buffer writes nothing after the separating comment.
    if (!deferred || !deferred->start || deferred->write <= deferred->start) return;
    // Appended as it stands: the text holds whole lines.
    std::string text(deferred->start, deferred->write);
    // One trailing newline is removed so the whole text goes to emit_line in a single call.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    emit_line(text.c_str());
}

std::string c_initial_value_text(int32_t type, int64_t value)
{
    char text[128];
    switch (type) {
    // Signed types are narrowed first: 200 as TYPE_BYTE prints "-56", while 200 as TYPE_ASCII
    // prints "200".
    case TYPE_BYTE: std::snprintf(text, sizeof text, "%d", int(int8_t(value))); break;
    case TYPE_WORD: std::snprintf(text, sizeof text, "%d", int(int16_t(value))); break;
    case TYPE_LONG: std::snprintf(text, sizeof text, "%d", int(int32_t(value))); break;
    case TYPE_ASCII: std::snprintf(text, sizeof text, "%u", unsigned(uint8_t(value))); break;
    case TYPE_CHARACTER:
    case TYPE_UNICODE: std::snprintf(text, sizeof text, "%u", unsigned(uint16_t(value))); break;
    case TYPE_FLOAT: {
        // A float item holds the bits of the single-precision value.
        float single;
        // Only the low 32 bits of the value are used as the float's bit pattern.
        int32_t bits = int32_t(value);
        std::memcpy(&single, &bits, sizeof single);
        return c_float_literal(double(single));
    }
    case TYPE_DOUBLE: {
        double real;
        std::memcpy(&real, &value, sizeof real);
        return c_float_literal(real);
    }
    default:
        // The most negative value is written as an expression because 9223372036854775808LL does
        // not fit in long long, so a negated literal would not compile as intended.
        if (value == INT64_MIN) return "(-9223372036854775807LL-1)";
        std::snprintf(text, sizeof text, "%lld", (long long)value);
        break;
    }
    return text;
}
