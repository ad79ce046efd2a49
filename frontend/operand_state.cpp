/*
 * Keeps the one current operand that the expression compiler fills and reads, along with the
 * expression mode and a one-entry cache of the last loaded list. Each setter puts the operand into
 * one kind (text, register, integer or float constant, container element) and sets or clears flags
 * to match that kind. Spare operands form a stack of reused buffers, taken and given back in
 * reverse order. reset_operand_state returns all of this shared state to its start.
 */
#include "frontend/operand_state.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/char_tables.h"
#include "core/core_globals.h"
#include "core/text_format.h"
#include "frontend/frontend_globals.h"
#include "frontend/number_literals.h"

CurrentOperand current_operand;
uint32_t expression_mode;

namespace {
// The list whose current element was loaded last (cache_current_list).
const void* cached_list;
}  // namespace

void reset_operand_state() {
    cached_list = nullptr;
    current_operand.size = 8;
    current_operand.kind = OPERAND_NONE;
    current_operand.flags = 0;
    current_operand.text[0] = 0;
    current_operand.register_index = -1;
    expression_mode = MODE_INTEGER;
}

void copy_operand(CurrentOperand* to, const CurrentOperand* from) {
    to->kind = from->kind;
    to->size = from->size;
    to->constant = from->constant;
    to->constant_float = from->constant_float;
    to->flags = from->flags;
    to->register_index = from->register_index;
    copy_text(to->text, sizeof to->text, from->text);
}

namespace {
// The pool only grows. Slots below spare_operands_in_use are handed out. Holding each operand
// through unique_ptr keeps the returned addresses valid when the vector reallocates.
std::vector<std::unique_ptr<CurrentOperand>> spare_operands;
size_t spare_operands_in_use = 0;
}  // namespace

CurrentOperand* take_spare_operand() {
    // A new operand is made only when every slot is taken. For example, taking three and giving
    // back one leaves size 3 and in_use 2, so the next take reuses slot 2.
    if (spare_operands_in_use == spare_operands.size()) spare_operands.emplace_back(new CurrentOperand());
    return spare_operands[spare_operands_in_use++].get();
}

void give_back_spare_operand() {
    // Giving back with nothing taken does nothing, so the count never wraps below zero.
    if (spare_operands_in_use) spare_operands_in_use--;
}

void refuse_long_operand_text() { set_error_format(ERROR_TEXT_TOO_LONG, "expression", OPERAND_TEXT_SIZE - 1); }

void set_operand_text(CurrentOperand& operand, const char* text, size_t length) {
    // A length equal to the buffer size is refused as well, because one byte must stay free for
    // the terminator. After the error the text becomes empty rather than cut.
    if (length >= sizeof operand.text) {
        refuse_long_operand_text();
        length = 0;
    }
    std::memcpy(operand.text, text, length);
    operand.text[length] = 0;
}

void set_operand_text(const char* text, size_t length) { set_operand_text(current_operand, text, length); }

void set_operand_text(const char* text) { set_operand_text(current_operand, text, std::strlen(text)); }

void set_operand_register_text(CurrentOperand& operand, const char* name) {
    copy_text(operand.text, sizeof operand.text, name);
    // The name is written without an index, so any earlier index no longer matches the text.
    operand.register_index = -1;
    operand.kind = OPERAND_REGISTER;
    operand.size = 8;
}

void set_operand_register_text(const char* name) { set_operand_register_text(current_operand, name); }

namespace {

void set_integer_constant_value(CurrentOperand& operand, int64_t value) {
    operand.kind = OPERAND_CONSTANT;
    operand.size = 8;
    operand.constant = value;
    operand.constant_float = (double)value;
    operand.flags &= ~(OP_FLOAT | OP_DOUBLE | OP_QUAD | OP_COMPUTED);
    // OP_QUAD marks only values outside the 32-bit range: 3000000000 gets it, -5 does not.
    if (!fits_int32(value)) operand.flags |= OP_QUAD;
}

}  // namespace

void set_operand_integer_constant(CurrentOperand& operand, int64_t value) {
    set_integer_constant_value(operand, value);
    copy_text(operand.text, sizeof operand.text, int_to_text(value));
}

void set_operand_integer_constant(int64_t value) { set_operand_integer_constant(current_operand, value); }

void set_operand_integer_constant_text(int64_t value, const char* text, int length) {
    set_integer_constant_value(current_operand, value);
    // The length is not checked here, so the caller must keep it below the buffer size.
    copy_short_bytes(current_operand.text, text, size_t(length));
    current_operand.text[length] = 0;
}

void set_operand_float_constant(CurrentOperand& operand, double value, bool is_double) {
    operand.kind = OPERAND_CONSTANT;
    operand.size = 8;
    operand.constant_float = value;
    // The integer field still holds a value, so consumers that expect an integer can read this
    // operand.
    operand.constant = round_double_to_int64(value);
    operand.flags &= ~(OP_QUAD | OP_COMPUTED);
    operand.flags |= OP_FLOAT;
    if (is_double) operand.flags |= OP_DOUBLE;
    // Up to 100 significant digits keeps the full double in the text. The write is bounded by the
    // buffer.
    format_to_buffer(operand.text, sizeof operand.text, "%.100g", value);
}

void set_operand_float_constant(double value, bool is_double) {
    set_operand_float_constant(current_operand, value, is_double);
}

int cache_current_list(const void* list) {
    // While output is off, the call reports a miss and leaves the cache unchanged.
    if (no_output_depth) return 0;
    // A return of 1 means the same list as the previous call, so its current element is still
    // loaded.
    if (list == cached_list) return 1;
    cached_list = list;
    return 0;
}

void forget_cached_list() {
    cached_list = nullptr;
}

void shape_element_operand(int32_t element_type, int32_t* kind, uint32_t* flags, int32_t* size) {
    switch (element_type) {
    case TYPE_STRING: *kind = OPERAND_STRING; *flags |= OP_STRING; *size = 8; break;
    // A fixed string keeps the incoming element size, while a plain string is an 8-byte pointer.
    case TYPE_FIXED_STRING: *kind = OPERAND_STRING; *flags |= OP_STRING | OP_FIXED_STRING; break;
    case TYPE_STRUCTURE: *size = 8; *flags |= OP_STRUCTURE; break;
    case TYPE_FLOAT: *flags |= OP_FLOAT; break;
    case TYPE_DOUBLE: *flags |= OP_FLOAT | OP_DOUBLE; break;
    case TYPE_QUAD: case TYPE_INTEGER: *flags |= OP_QUAD; break;
    case TYPE_CHARACTER: case TYPE_ASCII: case TYPE_UNICODE: *flags |= OP_UNSIGNED; break;
    default: break;
    }
}

void set_element_operand_text(const char* text, int32_t kind, int32_t size, uint32_t flags) {
    set_operand_text(text);
    current_operand.kind = kind;
    current_operand.size = size;
    current_operand.constant = 0;
    current_operand.flags = flags;
    // Clearing this leaves no variable from an earlier operand attached to the element.
    current_variable = nullptr;
}
