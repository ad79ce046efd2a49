// The C back end's expression emitters. The shared expression compiler
// walks the source and calls these at each operand and operator; every
// partial result is C source text. A pending left operand is held in one of
// seven slots (the C twin of the x64 evaluation registers); each operator
// rewrites the slot text with its template, and the result is both the slot
// text and the current operand's text. Nothing is written to the output
// until an assignment or a statement uses the finished text. The slots, the
// texts' shapes and the result writer are in backend_c/c_expression_texts.h.
#include "backend_c/c_expressions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "backend_c/c_arrays.h"
#include "backend_c/c_blocks.h"
#include "backend_c/c_compile_program.h"
#include "backend_c/c_data_statements.h"
#include "backend_c/c_debugger.h"
#include "backend_c/c_expression_texts.h"
#include "backend_c/c_globals.h"
#include "backend_c/c_jumps.h"
#include "backend_c/c_procedures.h"
#include "backend_c/c_strings.h"
#include "backend_c/c_structures.h"
#include "backend_c/c_type_names.h"
#include "core/char_tables.h"
#include "core/token_codes.h"
#include "core/core_globals.h"
#include "core/error_state.h"
#include "core/memory_pools.h"
#include "core/output_buffers.h"
#include "core/text_format.h"
#include "frontend/frontend_globals.h"
#include "frontend/operand_state.h"
#include "frontend/strings.h"

int32_t c_gosub_counter = 0;

namespace {

// The small helpers below that pass texts with their shapes (or the result
// writer) are inlined where they are called, as the machinery's are
// (backend_c/c_expression_texts.h).

// A text the emitters read without copying it: a slot's buffer, the
// operand's text, a constant written into a caller's buffer.
using TextView = std::string_view;

// Room for a constant's C text (the longest float literal and the typed
// forms of an integer).
constexpr size_t number_text_size = 160;

bool is_float_arithmetic(uint32_t mode) { return (mode & MODE_FLOAT) != 0; }
bool is_quad_arithmetic(uint32_t mode) { return (mode & MODE_QUAD) != 0; }

// An operand of a wrapping operator as an unsigned 64-bit value: a wrapped
// result gives back its unsigned expression (in its parentheses, balanced
// as the wrapped result is), a constant stays as it is (the other side
// makes the operation unsigned).
[[gnu::always_inline]] inline void put_unsigned_operand(CResultWriter& out, CShapedText operand, bool constant)
{
    if (operand.shape & C_TEXT_WRAPPED) {
        TextView text = operand.text;
        c_put_fixed(out, text.substr(c_wrapped_open, text.size() - c_wrapped_head.size()));
        return;
    }
    if (!constant) c_put_fixed(out, "(uquad)");
    c_put_text(out, operand);
}

[[gnu::always_inline]] inline void put_wrapped_operation(CResultWriter& out, CShapedText left, TextView op, CShapedText right,
                           bool right_constant = false)
{
    c_put_fixed(out, "((quad)(");
    put_unsigned_operand(out, left, false);
    c_put_fixed(out, op);
    put_unsigned_operand(out, right, right_constant);
    c_put_fixed(out, "))");
}

// A value as a 64-bit signed operand (for "/" and ">>").
[[gnu::always_inline]] inline void put_quad_operand(CResultWriter& out, CShapedText text)
{
    if (!(text.shape & C_TEXT_WRAPPED)) c_put_fixed(out, "(quad)");
    c_put_text(out, text);
}

// The two arithmetic forms of "+", "-" and "*": floating point in the x87's
// extended precision (C's long double), as the x64 code computes on the x87
// stack, else wrapping in 64 bits. Returns the result's form.
[[gnu::always_inline]] inline CResultForm put_arithmetic(uint32_t mode, CResultWriter& out, char op, CShapedText left,
                                                         CShapedText right, bool right_constant)
{
    const char text[1] = {op};
    if (mode & (MODE_FLOAT | MODE_DOUBLE_BIT)) {
        c_put_infix(out, "((long double)", left, TextView(text, 1), right);
        return CResultForm::plain;
    }
    put_wrapped_operation(out, left, TextView(text, 1), right, right_constant);
    return CResultForm::wrapped;
}

// The decimal C form of an int64, written into `out` (number_text_size).
[[gnu::always_inline]] inline TextView decimal_text(char* out, int64_t value)
{
    if (value == INT64_MIN) {
        constexpr TextView lowest = "(-9223372036854775807LL-1)";
        std::memcpy(out, lowest.data(), lowest.size() + 1);
        return TextView(out, lowest.size());
    }
    return TextView(out, c_write_decimal(out, value));
}

// Single-precision arithmetic reads its constants as singles, as the x87
// code takes them from its pool of 4-byte constants.
bool is_single_arithmetic(uint32_t mode)
{
    return (mode & MODE_FLOAT) && !(mode & MODE_DOUBLE_BIT);
}

const char* float_constant_text(uint32_t mode, double value)
{
    if (is_single_arithmetic(mode)) value = static_cast<double>(static_cast<float>(value));
    return c_float_literal(value);
}

// A float constant's text copied into `out` (number_text_size), away from
// the literal writer's own buffer.
TextView float_constant_view(uint32_t mode, char* out, double value)
{
    const char* text = float_constant_text(mode, value);
    size_t length = std::strlen(text);
    std::memcpy(out, text, length + 1);
    return TextView(out, length);
}

// Multiplication of a value by an integer constant: 2 as an addition, 1 as
// the value itself.
void set_multiplied_by_constant(CurrentOperand& operand, uint32_t mode, int32_t slot, CShapedText value, int64_t n)
{
    if (n == 1) {
        c_set_slot_copy(operand, mode, slot, value);
        return;
    }
    char number[number_text_size];
    CResultWriter out = c_start_result(2 * value.text.size() + number_text_size);
    if (n == 2) put_wrapped_operation(out, value, "+", value);
    else put_wrapped_operation(out, value, "*", c_constant_text(decimal_text(number, n)), true);
    c_set_slot_result(operand, mode, slot, out, CResultForm::wrapped);
}

// value + constant, wrapping; a negative constant is written as a subtraction.
void set_wrapped_constant_sum(CurrentOperand& operand, uint32_t mode, int32_t slot, CShapedText value, int64_t constant)
{
    char number[number_text_size];
    CResultWriter out = c_start_result(value.text.size() + number_text_size);
    if (constant < 0 && constant != INT64_MIN)
        put_wrapped_operation(out, value, "-", c_constant_text(decimal_text(number, -constant)), true);
    else
        put_wrapped_operation(out, value, "+", c_constant_text(decimal_text(number, constant)), true);
    c_set_slot_result(operand, mode, slot, out, CResultForm::wrapped);
}

void set_negated(CurrentOperand& operand, uint32_t mode, int32_t slot, CShapedText value)
{
    CResultWriter out = c_start_result(value.text.size());
    c_put_fixed(out, "((quad)(-");
    put_unsigned_operand(out, value, false);
    c_put_fixed(out, "))");
    c_set_slot_result(operand, mode, slot, out, CResultForm::wrapped);
}

// A whole-number constant in the current arithmetic, written into `out`
// (number_text_size).
[[gnu::always_inline]] inline TextView integer_literal_text(uint32_t mode, char* out, int64_t value)
{
    if (mode & (MODE_FLOAT | MODE_DOUBLE_BIT)) {
        const char* text = c_float_literal(static_cast<double>(value));
        size_t length = std::strlen(text);
        std::memcpy(out, text, length + 1);
        return TextView(out, length);
    }
    // "(int)" only where the value fits: a wider constant keeps its 64 bits
    // even next to a 32-bit operand.
    if ((mode & MODE_DWORD_LOADED) && value >= INT32_MIN && value <= INT32_MAX) {
        constexpr TextView cast = "(int)";
        std::memcpy(out, cast.data(), cast.size());
        TextView digits = decimal_text(out + cast.size(), value);
        return TextView(out, cast.size() + digits.size());
    }
    TextView digits = decimal_text(out, value);
    if (value == INT64_MIN) return digits;
    std::memcpy(out + digits.size(), "LL", 3);
    return TextView(out, digits.size() + 2);
}

// The current operand as C text: a constant written into `number`
// (number_text_size), else the operand's own text.
[[gnu::always_inline]] inline CShapedText operand_text(const CurrentOperand& operand, uint32_t mode, char* number,
                                                       int32_t* copy_of = nullptr)
{
    if (operand.kind == OPERAND_CONSTANT) {
        if (copy_of) *copy_of = -1;
        if (operand.flags & OP_FLOAT) {
            double value = operand.constant_float;
            if (!(operand.flags & OP_DOUBLE)) value = static_cast<double>(static_cast<float>(value));
            return c_constant_text(float_constant_view(mode, number, value));
        }
        return c_constant_text(decimal_text(number, operand.constant));
    }
    return c_operand_own_text(operand, copy_of);
}

// The same where the shape is not needed: the operand's text is not read
// for its parentheses.
TextView operand_view(const CurrentOperand& operand, uint32_t mode, char* number)
{
    if (operand.kind == OPERAND_CONSTANT) return operand_text(operand, mode, number).text;
    return operand.text;
}

// A pointer value in arithmetic is a byte address, not a C pointer that
// would move by whole structures (the cast form is built in `scratch`;
// "(integer)" balances and is no wrapped head).
[[gnu::always_inline]] inline CShapedText as_address_number(const CurrentOperand& operand, CShapedText text,
                                                            std::string& scratch)
{
    constexpr TextView cast = "(integer)";
    if (!(operand.flags & OP_POINTER) || operand.kind == OPERAND_CONSTANT ||
        text.text.substr(0, cast.size()) == cast || (text.shape & C_TEXT_WRAPPED))
        return text;
    scratch.assign(cast);
    scratch.append(text.text);
    return {scratch, static_cast<uint8_t>(text.shape & C_TEXT_BALANCED)};
}

// The divisor with the debugger's check around it (held in the operand
// buffer).
[[gnu::noinline]] CShapedText put_divisor_check(const CurrentOperand& operand, TextView divisor, bool constant,
                                                int32_t error_code)
{
    c_expression_texts.operand.assign(c_checked_divisor(operand, std::string(divisor), constant, error_code));
    TextView text = c_expression_texts.operand;
    return {text, c_measure_shape(text)};
}

// The divisor of an integer "/" or "%" with the debugger's check around it,
// or as it is.
[[gnu::always_inline]] inline CShapedText checked_divisor(const CurrentOperand& operand, CShapedText divisor,
                                                          bool constant, int32_t error_code)
{
    if (!c_divisor_needs_check(operand, constant)) return divisor;
    return put_divisor_check(operand, divisor.text, constant, error_code);
}

}  // namespace

// ---------------------------------------------------------------------------
// Constants as C text

const char* c_float_literal(double value)
{
    static char text[number_text_size];
    if (std::isnan(value)) return "(ZD_INFINITY-ZD_INFINITY)";
    if (std::isinf(value)) return value > 0 ? "ZD_INFINITY" : "ZD_NEG_INFINITY";
    // The shortest text that reads back as the same double (the C library's
    // "%.100g" would print every binary digit: 1e300 as 101 digits).
    for (int digits = 15; digits <= 17; digits++) {
        format_to_buffer(text, sizeof text - 3, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    if (!std::strchr(text, '.') && !std::strchr(text, 'e')) std::strcat(text, ".0");
    return text;
}

std::string c_decimal_text(int64_t value)
{
    char number[number_text_size];
    return std::string(decimal_text(number, value));
}

std::string c_integer_literal(uint32_t mode, int64_t value)
{
    char number[number_text_size];
    return std::string(integer_literal_text(mode, number, value));
}

std::string c_operand_text(const CurrentOperand& operand, uint32_t mode)
{
    char number[number_text_size];
    return std::string(operand_view(operand, mode, number));
}

const char* c_compare_operator(int token)
{
    switch (token) {
    case TOKEN_NOT_EQUAL: return "!=";
    case TOKEN_LESS_EQUAL: return "<=";
    case TOKEN_GREATER_EQUAL: return ">=";
    case TOKEN_LESS: return "<";
    case TOKEN_EQUAL: return "==";
    case TOKEN_GREATER: return ">";
    default: return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Per compilation, and the numbers handed out

void c_reset_expression_state()
{
    c_reset_expression_slots();
    c_gosub_counter = 0;
    c_reset_block_state();
}

// The C text's numbers: block labels, string temporaries (p and pt) and
// result locals (r).
enum : int32_t { NUMBER_BLOCK_LABEL, NUMBER_STRING_TEMPORARY, NUMBER_PARAMETER_TEMPORARY, NUMBER_RESULT_LOCAL };

void c_read_numbering(NumberingState* state)
{
    state->numbers[NUMBER_BLOCK_LABEL] = c_block_label_counter;
    state->numbers[NUMBER_STRING_TEMPORARY] = p_temporary_counter;
    state->numbers[NUMBER_PARAMETER_TEMPORARY] = pt_temporary_counter;
    state->numbers[NUMBER_RESULT_LOCAL] = result_local_counter;
}

void c_advance_numbering(const NumberingState* by)
{
    c_block_label_counter += by->numbers[NUMBER_BLOCK_LABEL];
    p_temporary_counter += by->numbers[NUMBER_STRING_TEMPORARY];
    pt_temporary_counter += by->numbers[NUMBER_PARAMETER_TEMPORARY];
    result_local_counter += by->numbers[NUMBER_RESULT_LOCAL];
}

// ---------------------------------------------------------------------------
// Operands and operators

void c_load_left_operand(CurrentOperand& operand, uint32_t mode)
{
    char number[number_text_size];
    int32_t copy_of;
    CShapedText text = as_address_number(operand, operand_text(operand, mode, number, &copy_of),
                                         c_expression_texts.operand);
    // When the operand was compared with the current slot's text already,
    // that answer stands.
    const int32_t slot = c_slot_index();
    const bool slot_text_known = c_expression_texts.operand_copy_slot == slot && text.text.data() == operand.text;
    // A float value taken into integer arithmetic is rounded to 64 bits, as
    // the x64 code stores it from the x87 stack.
    if ((operand.flags & OP_FLOAT) && !is_float_arithmetic(mode)) {
        if (operand.kind == OPERAND_CONSTANT)
            c_set_slot_copy(operand, mode, slot, c_constant_text(decimal_text(number, operand.constant)));
        else c_set_template_result(operand, mode, slot, "SYS_BankerRoundQuad(%s)", text);
        operand.flags &= ~static_cast<uint32_t>(OP_FLOAT | OP_DOUBLE);
    } else if (slot_text_known ? copy_of == slot : c_is_current_slot_text(operand, slot, text.text)) {
        // The value taken is the slot's own (an operator's result taken
        // back as the left operand): the slot keeps its text.
        c_keep_slot_result(operand, mode, slot);
    } else {
        c_set_slot_copy(operand, mode, slot, text);
    }
    if (!is_reading_ahead()) c_slot_marks[slot] = 1;
}

void c_apply_operator(CurrentOperand& operand, uint32_t mode, int token)
{
    const int32_t slot = c_slot_index();
    CShapedText left = c_slot_text(operand, slot);
    bool right_constant = operand.kind == OPERAND_CONSTANT;
    // A whole-number constant operand of an operator carries its C type
    // ("3LL", "(int)3", "3.0"); comparisons keep the plain decimal.
    bool typed_constant = right_constant && !(operand.flags & OP_FLOAT) && !is_comparison_token(token);
    char number[number_text_size];
    CShapedText right = typed_constant ? c_constant_text(integer_literal_text(mode, number, operand.constant))
                                      : as_address_number(operand, operand_text(operand, mode, number),
                                                          c_expression_texts.operand);
    bool double_form = (mode & (MODE_FLOAT | MODE_DOUBLE_BIT)) != 0;
    if (token == '/' && !double_form) right = checked_divisor(operand, right, right_constant, DIVISION_BY_ZERO);
    else if (token == '%') right = checked_divisor(operand, right, right_constant, MODULO_BY_ZERO);
    CResultWriter out = c_start_result(left.text.size() + right.text.size());
    CResultForm form = CResultForm::plain;
    switch (token) {
    case '+':
    case '-':
    case '*':
        form = put_arithmetic(mode, out, static_cast<char>(token), left, right, right_constant);
        break;
    case '/':
        if (double_form) {
            c_put_infix(out, "((long double)", left, "/", right);
        } else {
            *out.at++ = '(';
            put_quad_operand(out, left);
            *out.at++ = '/';
            c_put_text(out, right);
            *out.at++ = ')';
        }
        break;
    case '%':
        c_put_template(out, is_quad_arithmetic(mode) ? "((quad)(%s)%%%s)" : "((integer)(%s)%%%s)", left, right);
        break;
    case TOKEN_SHIFT_LEFT:
    case TOKEN_SHIFT_RIGHT:
        // A count known at run time is taken modulo 64, as the x64 shift
        // instructions take it (a count past 63 has no meaning in C).
        if (!right_constant) {
            std::string& spare = c_expression_texts.spare;
            spare.assign("(");
            spare.append(right.text);
            spare += "&63)";
            spare.swap(c_expression_texts.operand);
            // "(<count>&63)" balances when the count does, and is no wrapped result.
            right = {c_expression_texts.operand, static_cast<uint8_t>(right.shape & C_TEXT_BALANCED)};
        }
        if (token == TOKEN_SHIFT_RIGHT) {
            *out.at++ = '(';
            put_quad_operand(out, left);
            c_put_fixed(out, ">>");
            c_put_text(out, right);
            *out.at++ = ')';
        } else {
            form = CResultForm::wrapped;
            c_put_fixed(out, "((quad)(");
            put_unsigned_operand(out, left, false);
            c_put_fixed(out, "<<");
            c_put_text(out, right);
            c_put_fixed(out, "))");
        }
        break;
    case '&':
        c_put_infix(out, "(", left, "&", right);
        break;
    case '|':
        c_put_infix(out, "(", left, "|", right);
        break;
    case '!':
        c_put_infix(out, "(", left, "^", right);
        break;
    default: {
        const char* compare = c_compare_operator(token);
        if (!compare) internal_error("an operator without a C form");
        if (right_constant && is_float_arithmetic(mode) && !(operand.flags & OP_FLOAT))
            right = c_constant_text(float_constant_view(mode, number, static_cast<double>(operand.constant)));
        c_put_infix(out, "(", left, compare, right);
        break;
    }
    }
    c_set_slot_result(operand, mode, slot, out, form);
}

void c_apply_operator_left_constant(CurrentOperand& operand, uint32_t mode, int token, int64_t value, double real)
{
    c_load_left_operand(operand, mode);
    const int32_t slot = c_slot_index();
    CShapedText right = c_slot_text(operand, slot);
    bool is_float = is_float_arithmetic(mode);
    char number[number_text_size];
    CShapedText left =
        c_constant_text(is_float ? float_constant_view(mode, number, real) : decimal_text(number, value));
    if (token == '%' || (token == '/' && !is_float))
        right = checked_divisor(operand, right, false, token == '%' ? MODULO_BY_ZERO : DIVISION_BY_ZERO);
    CResultWriter out = c_start_result(left.text.size() + right.text.size());
    CResultForm form = CResultForm::plain;
    switch (token) {
    case TOKEN_SHIFT_LEFT:
    case TOKEN_SHIFT_RIGHT:
        // The constant is shifted as a 64-bit value, by the count modulo
        // 64, as the x64 code does.
        if (token == TOKEN_SHIFT_LEFT) {
            form = CResultForm::wrapped;
            c_put_fixed(out, "((quad)((uquad)");
            c_put_text(out, left);
            c_put_fixed(out, "<<((integer)");
            c_put_text(out, right);
            c_put_fixed(out, "&63)))");
        } else {
            c_put_template(out, "((quad)%s>>((integer)%s&63))", left, right);
        }
        break;
    case '&':
    case '|':
    case '!': {
        const char op[1] = {token == '!' ? '^' : static_cast<char>(token)};
        c_put_infix(out, "(", right, TextView(op, 1), left);
        break;
    }
    case '%':
        c_put_template(out, "(%s%%(integer)%s)", left, right);
        break;
    case '*':
        if (!is_float) {
            set_multiplied_by_constant(operand, mode, slot, right, value);
            return;
        }
        c_put_template(out, "((long double)%s*%s)", left, right);
        break;
    case '/':
        c_put_template(out, is_float ? "((long double)%s/%s)" : "(%s/(integer)%s)", left, right);
        break;
    case '+':
        // The constant is added here: the front end gathers only the
        // constants of "-" for the end of the level.
        if (is_float ? real == 0.0 : value == 0) {
            c_set_slot_copy(operand, mode, slot, right);
            return;
        }
        if (!is_float) {
            set_wrapped_constant_sum(operand, mode, slot, right, value);
            return;
        }
        c_put_template(out, "((long double)%s+%s)", right, left);
        break;
    case '-':
        if (!is_float) {
            set_negated(operand, mode, slot, right);
            return;
        }
        c_put_template(out, "(-(long double)%s)", right);
        break;
    default: {
        const char* compare = c_compare_operator(token);
        if (!compare) internal_error("an operator without a C form");
        c_put_infix(out, "(", left, compare, right);
        break;
    }
    }
    c_set_slot_result(operand, mode, slot, out, form);
}

void c_add_pending_constant(CurrentOperand& operand, uint32_t mode, int64_t value, double real)
{
    const int32_t slot = c_slot_index();
    CShapedText text = c_slot_text(operand, slot);
    if (is_float_arithmetic(mode)) {
        char number[number_text_size];
        if (real != 0.0) c_set_template_result(operand, mode, slot, "((long double)%s+%s)", text,
                                               c_constant_text(float_constant_view(mode, number, real)));
        else c_set_slot_copy(operand, mode, slot, text);
        operand.flags |= OP_FLOAT;
        const bool double_arithmetic = (mode & MODE_DOUBLE_BIT) != 0;
        if (double_arithmetic) operand.flags |= OP_DOUBLE;
    } else if (value != 0) {
        set_wrapped_constant_sum(operand, mode, slot, text, value);
    } else {
        c_set_slot_copy(operand, mode, slot, text);
    }
}

void c_negate_operand(CurrentOperand& operand, uint32_t mode)
{
    const int32_t slot = c_slot_index();
    if (is_float_arithmetic(mode)) c_set_template_result(operand, mode, slot, "(-(long double)%s)",
                                                         c_slot_text(operand, slot));
    else set_negated(operand, mode, slot, c_slot_text(operand, slot));
}

void c_complement_operand(CurrentOperand& operand, uint32_t mode)
{
    const int32_t slot = c_slot_index();
    c_set_template_result(operand, mode, slot, "~(%s)", c_slot_text(operand, slot));
}

int c_enter_float_mode(int move_live)
{
    // The slot texts stay: C converts an integer operand where the double
    // template casts it. A live left value is a float value from now on.
    const int32_t slot = c_slot_index();
    if (move_live && c_slot_marks[slot] == 1) c_slot_holds_float[slot] = true;
    return 1;
}

void c_round_float_result_to_integer(CurrentOperand& operand, uint32_t mode)
{
    char number[number_text_size];
    c_set_template_result(operand, mode, c_slot_index(), "SYS_BankerRoundQuad(%s)",
                          operand_text(operand, mode, number));
    operand.flags = 0;
}

// A float value is text, not an x87 register: nothing to drop or swap.
void c_discard_float_result() {}
void c_exchange_float_values() {}

// ---------------------------------------------------------------------------
// Assignment

namespace {

// A constant for an integer target, reduced to the target's width (so that
// the C constant lies in the target type's range: 200 into a byte is -56),
// written into `out` (number_text_size).
TextView integer_constant_for(char* out, const ExpressionTarget* target, int64_t value)
{
    bool is_unsigned = (target->flags & OP_UNSIGNED) != 0;
    switch (target->size) {
    case 1: return decimal_text(out, is_unsigned ? static_cast<uint8_t>(value) : static_cast<int8_t>(value));
    case 2: return decimal_text(out, is_unsigned ? static_cast<uint16_t>(value) : static_cast<int16_t>(value));
    case 4: return decimal_text(out, static_cast<int32_t>(value));
    default: return decimal_text(out, value);
    }
}

// A computed float value stored into an integer rounds the way the x64
// code's store of the x87 value does: a word or a long through a store of
// its own width (a value out of its range gives the lowest value), a byte
// or an unsigned word through a 32-bit store whose low part is kept, a quad
// through a 64-bit store.
enum class FloatStoreRounding { quad, word, long_store };

FloatStoreRounding float_store_rounding(const ExpressionTarget* target)
{
    if (target->size == 8) return FloatStoreRounding::quad;
    if (target->size == 2 && !(target->flags & OP_UNSIGNED)) return FloatStoreRounding::word;
    return FloatStoreRounding::long_store;
}

// The assignment line "<target>=<open><value><close>;", the texts put
// straight at the write pointer while the buffer has room for the line, else
// written by emit_format (which grows the buffer first): the same bytes.
template <size_t OpenSize, size_t CloseSize>
void emit_assignment_line(const ExpressionTarget* target, const char (&open)[OpenSize], const char* value,
                          const char (&close)[CloseSize])
{
    const size_t open_length = OpenSize - 1;
    const size_t close_length = CloseSize - 1;
    const size_t value_length = std::strlen(value);
    const size_t length = target->text_length + open_length + value_length + close_length + 2;
    if (!output_write_pointer || int64_t(length) + 2 > output_buffer_end - output_write_pointer) {
        emit_format("%s=%s%s%s;", target->text, open, value, close);
        return;
    }
    char* at = output_write_pointer;
    copy_short_bytes(at, target->text, target->text_length);
    at += target->text_length;
    *at++ = '=';
    std::memcpy(at, open, open_length);
    at += open_length;
    copy_short_bytes(at, value, value_length);
    at += value_length;
    std::memcpy(at, close, close_length);
    at += close_length;
    at[0] = ';';
    at[1] = '\n';
    at[2] = 0;
    output_write_pointer = at + 2;
}

}  // namespace

void c_copy_structure(CurrentOperand& operand, const ExpressionTarget* kept, StructureRecord* structure)
{
    ExpressionTarget copy;
    const ExpressionTarget* target = c_written_target(kept, &copy);
    std::string source = operand.text;
    if (no_output_depth) return;
    if (structure->flags & STRUCT_DYNAMIC) structure->flags |= STRUCT_NEEDS_INIT | STRUCT_MARK_800;
    std::string line = "SYS_CopyStructure(&" + std::string(target->text) + "," + std::to_string(structure->size) +
                       ",(integer*)" + c_structure_map_name(structure) + ",(void*)" + source + ");";
    emit_line(line.c_str());
    c_runtime_used[C_SYS_CopyStructure] = 1;
}

void c_assign_result(CurrentOperand& operand, uint32_t mode, const ExpressionTarget* kept)
{
    ExpressionTarget copy;
    const ExpressionTarget* target = c_written_target(kept, &copy);
    if (target->flags & OP_STRING) {
        c_assign_string(operand, target);
        return;
    }
    operand.flags &= ~static_cast<uint32_t>(OP_COMPUTED);
    if (no_output_depth) return;
    // The expression compiler refuses a string or a structure for a number
    // and copies structures itself.
    if (operand.kind == OPERAND_STRING || (target->flags & OP_STRUCTURE))
        internal_error("a string or structure value for a numeric target");
    const bool float_target = (target->flags & OP_FLOAT) != 0;
    // "<target>=<value>;", the value rounded or cast where the target needs
    // it (every value text ends with a 0 byte).
    char number[number_text_size];
    if (operand.kind == OPERAND_CONSTANT) {
        const char* value = float_target ? c_float_literal(operand.constant_float)
                                         : integer_constant_for(number, target, operand.constant).data();
        emit_assignment_line(target, "", value, "");
    } else if ((operand.flags & OP_FLOAT) && !float_target) {
        const char* value = operand_view(operand, mode, number).data();
        switch (float_store_rounding(target)) {
        case FloatStoreRounding::quad: emit_assignment_line(target, "SYS_BankerRoundQuad(", value, ")"); break;
        case FloatStoreRounding::word: emit_assignment_line(target, "zd_wrint(", value, ")"); break;
        case FloatStoreRounding::long_store: emit_assignment_line(target, "zd_lrint(", value, ")"); break;
        }
    } else if (target->flags & OP_POINTER) {
        emit_assignment_line(target, "(void*)", operand_view(operand, mode, number).data(), "");
    } else {
        emit_assignment_line(target, "", operand_view(operand, mode, number).data(), "");
    }
}

// ---------------------------------------------------------------------------
// Addresses ("@", "?")

namespace {

// An address read as an operand: its text stands in the operand, not in a
// slot (a pending left operand may hold the current one).
void set_address_text(CurrentOperand& operand, const std::string& text)
{
    set_operand_text(operand, text.c_str(), text.size());
    operand.kind = OPERAND_REGISTER;
    operand.size = 8;
}

}  // namespace

void c_load_operand_address(CurrentOperand& operand)
{
    std::string text = operand.text;
    std::string address;
    if (operand.flags & OP_LITERAL) {
        address = "((integer)" + std::string(c_string_literal_name(static_cast<int32_t>(operand.constant))) + ")";
    } else if (operand.flags & (OP_CONTAINER_SLOT | OP_STRING)) {
        // A whole array's pointer and a string variable hold the address; a
        // fixed string's array stands for its first character.
        address = "((integer)" + text + ")";
    } else {
        address = "((integer)(&" + text + "))";
    }
    // A list's or map's current element is 0 when there is none: its address
    // is then 0 too, not the offset of the data in a missing item. (A string
    // element's address is its characters', read from the element itself.)
    bool string_value = (operand.flags & OP_STRING) && !(operand.flags & OP_FIXED_STRING);
    if (!c_current_element_holder.empty() && text == c_list_map_element_text && !string_value)
        address = "(" + c_current_element_holder + "?" + address + ":0)";
    set_address_text(operand, address);
}

void c_load_procedure_address(CurrentOperand& operand, ProcedureRecord* procedure)
{
    set_address_text(operand, "((integer)" + std::string(c_procedure_name(procedure)) + ")");
}

void c_load_label_address(CurrentOperand& operand, const char* label)
{
    c_note_label_address();
    set_address_text(operand, "((integer)" + c_label_address_name(label) + ")");
}
