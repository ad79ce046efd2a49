// The C back end's expression emitters. The shared expression compiler
// walks the source and calls these at each operand and operator; every
// partial result is C source text. A pending left operand is held in one of
// seven slots (the C twin of the x64 evaluation registers); each operator
// rewrites the slot text with its template, and the result is both the slot
// text and the current operand's text. Nothing is written to the output
// until an assignment or a statement uses the finished text.
#include "backend_c/c_expressions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "backend_c/c_blocks.h"
#include "backend_c/c_compile_program.h"
#include "backend_c/c_data_statements.h"
#include "backend_c/c_debugger.h"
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

const char* c_slot_texts[c_expression_slot_count] = {};
int8_t c_slot_saved[c_slot_save_depth] = {};
int32_t c_gosub_counter = 0;
CExpressionTexts c_expression_texts;

namespace {

// The small helpers below that pass texts with their shapes (or the result
// writer) are inlined where they are called: as calls, every text and shape
// would be moved through memory twice per operator.

// A text the emitters read without copying it: a slot's buffer, the
// operand's text, a constant written into a caller's buffer.
using TextView = std::string_view;

// Room for a constant's C text (the longest float literal and the typed
// forms of an integer).
constexpr size_t number_text_size = 160;
// Room an operator's result needs beyond the texts it takes: more than the
// fixed text of any template below (the left-shifted constant's 33 bytes).
constexpr size_t template_room = 64;
// The first capacity of an expression text buffer.
constexpr size_t first_text_capacity = 256;

bool is_float_arithmetic() { return (expression_mode & MODE_FLOAT) != 0; }
bool is_quad_arithmetic() { return (expression_mode & MODE_QUAD) != 0; }

// A text with its shape (C_TEXT_BALANCED, C_TEXT_WRAPPED).
struct ShapedText {
    TextView text;
    uint8_t shape;
};

// The texts of constants written here ("3LL", "(int)3", "(-9223372036854775807LL-1)",
// "1.5", "(ZD_INFINITY-ZD_INFINITY)") balance and are no wrapped result.
constexpr uint8_t constant_shape = C_TEXT_BALANCED;

// Integer arithmetic works on 64 bits whatever the operands' widths, and
// wraps around: "+", "-", "*", "<<" and the negation are done on unsigned
// 64-bit values (where C defines the wrap-around) and read back as a quad:
// "((quad)(<unsigned expression>))".
constexpr TextView wrapped_head = "((quad)(";
// The parenthesis of the head that encloses the unsigned expression.
constexpr size_t wrapped_open = wrapped_head.size() - 1;

// Whether the parenthesis at `open` closes at `close` (and not before).
bool closes_at(TextView text, size_t open, size_t close)
{
    int depth = 0;
    const char* end = text.data() + close;
    for (const char* p = text.data() + open; p < end; p++) {
        if (*p == '(') depth++;
        else if (*p == ')' && --depth == 0) return false;
    }
    return depth == 1 && *end == ')';
}

// Whether a text has the head and the two closing parentheses of a wrapped
// result (is_wrapped_result reads the rest).
bool may_be_wrapped(TextView text)
{
    size_t head = wrapped_head.size();
    return text.size() > head + 2 && text[text.size() - 1] == ')' && text[text.size() - 2] == ')' &&
           text.substr(0, head) == wrapped_head;
}

bool is_wrapped_result(TextView text)
{
    return may_be_wrapped(text) && closes_at(text, wrapped_open, text.size() - 2);
}

// The shape of a text read from its first byte to its last: for a text that
// is not known (a variable's name, a call), or one built from texts that do
// not balance.
uint8_t measure_shape(TextView text)
{
    int depth = 0;
    int lowest = 0;
    for (char c : text) {
        if (c == '(') depth++;
        else if (c == ')' && --depth < lowest) lowest = depth;
    }
    uint8_t shape = depth == 0 && lowest == 0 ? C_TEXT_BALANCED : 0;
    if (is_wrapped_result(text)) shape |= C_TEXT_WRAPPED;
    return shape;
}

// The same for a text ended by a 0 byte, measured in the same pass.
[[gnu::always_inline]] inline ShapedText measure_ended_text(const char* text)
{
    int depth = 0;
    int lowest = 0;
    const char* p = text;
    for (; *p; p++) {
        if (*p == '(') depth++;
        else if (*p == ')' && --depth < lowest) lowest = depth;
    }
    TextView view(text, static_cast<size_t>(p - text));
    uint8_t shape = depth == 0 && lowest == 0 ? C_TEXT_BALANCED : 0;
    if (is_wrapped_result(view)) shape |= C_TEXT_WRAPPED;
    return {view, shape};
}

// The slot a slot number stands for, kept within the slots.
int32_t slot_of(int32_t number)
{
    if (static_cast<uint32_t>(number) < static_cast<uint32_t>(c_expression_slot_count)) [[likely]]
        return number;
    return number < 0 ? 0 : c_expression_slot_count - 1;
}

int32_t slot_index() { return slot_of(c_current_slot); }

// Slots whose text is a floating-point value (the x64 code holds it on the
// x87 stack).
bool slot_holds_float[c_expression_slot_count] = {};

[[gnu::always_inline]] inline ShapedText held_text(int32_t slot)
{
    const CTextBuffer& held = c_expression_texts.slots[slot];
    return {TextView(held.data.get(), held.size), c_expression_texts.slot_shapes[slot]};
}

// The operand's text measured: a text without parentheses (a variable's
// name, most often) balances and is no wrapped result, and is passed eight
// bytes at a time ("(" and ")" differ in their low bit only, so both read as
// ")" with that bit set); a text with parentheses is measured byte by byte.
// The operand's text buffer is a whole number of words long, so the words
// read from its start stay within it.
[[gnu::always_inline]] inline ShapedText measure_operand_text()
{
    static_assert(sizeof current_operand.text % sizeof(uint64_t) == 0, "words read from the start stay within");
    constexpr uint64_t close_bytes = repeated_byte_ones * ')';
    static_assert(('(' | 1) == ')');
    const char* text = current_operand.text;
    for (size_t length = 0;; length += sizeof(uint64_t)) {
        uint64_t word;
        std::memcpy(&word, text + length, sizeof word);
        uint64_t end = zero_byte_marks(word);
        // A byte of '(' or ')' becomes zero here.
        uint64_t parenthesis = zero_byte_marks((word | repeated_byte_ones) ^ close_bytes);
        if (!(end | parenthesis)) continue;
        // The lowest byte each test marks is a true find.
        if (!end || (parenthesis & ((end & (0 - end)) - 1))) break;
        return {TextView(text, length + size_t(__builtin_ctzll(end) / 8)), C_TEXT_BALANCED};
    }
    return measure_ended_text(text);
}

// The current operand's own text: a copy of the slot result last given to
// it is known by comparing it with that slot's text (the end byte
// included), any other text is measured. `copy_of` (when asked) is set to
// the slot whose text it was found to be, or -1.
[[gnu::always_inline]] inline ShapedText operand_own_text(int32_t* copy_of = nullptr)
{
    const char* text = current_operand.text;
    int32_t slot = c_expression_texts.operand_copy_slot;
    if (slot >= 0) {
        const CTextBuffer& held = c_expression_texts.slots[slot];
        if (held.data && held.size < sizeof current_operand.text && text[0] == held.data[0] &&
            std::memcmp(text, held.data.get(), held.size + 1) == 0) {
            if (copy_of) *copy_of = slot;
            return {TextView(text, held.size), c_expression_texts.slot_shapes[slot]};
        }
    }
    if (copy_of) *copy_of = -1;
    return measure_operand_text();
}

[[gnu::always_inline]] inline ShapedText slot_text(int32_t slot)
{
    if (c_slot_texts[slot]) return held_text(slot);
    return operand_own_text();
}

// Makes room in a buffer for a text of `size` bytes and its end byte (what
// the buffer held is not kept).
char* text_room(CTextBuffer& buffer, size_t size)
{
    if (size >= buffer.capacity) {
        size_t capacity = buffer.capacity * 2;
        if (capacity < first_text_capacity) capacity = first_text_capacity;
        if (capacity <= size) capacity = size + 1;
        buffer.data.reset(new char[capacity]);
        buffer.capacity = capacity;
    }
    return buffer.data.get();
}

// An operator's result being written into c_expression_texts.result: the
// write position, and whether every text put into it balances (the fixed
// texts of each template balance taken together).
struct ResultWriter {
    char* at;
    bool balanced;
};

// The result buffer, with room for the texts taken (`texts_size` bytes)
// and a template's fixed text.
[[gnu::always_inline]] inline ResultWriter start_result(size_t texts_size)
{
    return {text_room(c_expression_texts.result, texts_size + template_room), true};
}

// A fixed text of a template.
template <size_t N>
void put_fixed(ResultWriter& out, const char (&text)[N])
{
    std::memcpy(out.at, text, N - 1);
    out.at += N - 1;
}

[[gnu::always_inline]] inline void put_fixed(ResultWriter& out, TextView text)
{
    copy_short_bytes(out.at, text.data(), text.size());
    out.at += text.size();
}

[[gnu::always_inline]] inline void put_text(ResultWriter& out, ShapedText text)
{
    put_fixed(out, text.text);
    if (!(text.shape & C_TEXT_BALANCED)) out.balanced = false;
}

// The two forms a template gives its result: a wrapped result
// "((quad)(<unsigned expression>))", or any other text.
enum class ResultForm { plain, wrapped };

// The finished result's text (its end byte written) and its shape: known
// from the form when every text put into it balances, else measured.
[[gnu::always_inline]] inline ShapedText finish_result(const ResultWriter& out, ResultForm form)
{
    CTextBuffer& result = c_expression_texts.result;
    *out.at = 0;
    result.size = static_cast<size_t>(out.at - result.data.get());
    TextView text(result.data.get(), result.size);
    uint8_t shape;
    if (!out.balanced) shape = measure_shape(text);
    else if (form == ResultForm::wrapped) shape = C_TEXT_BALANCED | C_TEXT_WRAPPED;
    else shape = is_wrapped_result(text) ? C_TEXT_BALANCED | C_TEXT_WRAPPED : C_TEXT_BALANCED;
#ifndef NDEBUG
    if (result.size >= result.capacity || shape != measure_shape(text))
        internal_error("an expression text past its room or of another shape");
#endif
    return {text, shape};
}

// The deepest nesting of "(", "[" and "{" in a text.
int32_t nesting_depth(TextView text)
{
    int32_t depth = 0;
    int32_t deepest = 0;
    for (char c : text) {
        if (c == '(' || c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
        } else if (c == ')' || c == ']' || c == '}') {
            depth--;
        }
    }
    return deepest;
}

// The C type a value computed by the expression emitters is kept in: the
// x87's extended precision for floating point, else 64 bits.
const char* value_type_name()
{
    return (expression_mode & (MODE_FLOAT | MODE_DOUBLE_BIT)) ? "long double" : "quad";
}

// "<type> r<n>=<text>;" written before the statement; returns "r<n>".
// While output is off (a syntax check, a look-ahead) nothing is written and
// the value's text is "0", as a call's is.
std::string compute_into_local(TextView text, const char* type)
{
    if (no_output_depth) return "0";
    std::string name = "r" + std::to_string(result_local_counter++);
    std::string line = std::string(type) + " " + name + "=";
    line.append(text.data(), text.size());
    line += ';';
    emit_line_of_length(line.data(), line.size());
    return name;
}

// A slot's text nested deeper than c_deepest_value_text becomes a local:
// the value is computed by a line of its own before the statement (as a
// call's result is), and the slot holds the local's name. What the text
// reads is read there, before anything compiled after it, as the x64 code
// reads it. Returns whether the slot's text changed.
[[gnu::noinline]] bool keep_slot_text_shallow(int32_t slot)
{
    CTextBuffer& held = c_expression_texts.slots[slot];
    TextView text(held.data.get(), held.size);
    if (!(c_expression_texts.slot_shapes[slot] & C_TEXT_BALANCED) || nesting_depth(text) <= c_deepest_value_text)
        return false;
    std::string name = compute_into_local(text, value_type_name());
    std::memcpy(text_room(held, name.size()), name.c_str(), name.size() + 1);
    held.size = name.size();
    c_slot_texts[slot] = held.data.get();
    c_expression_texts.slot_shapes[slot] = C_TEXT_BALANCED;
    return true;
}

// Exchanges two buffers with their texts.
void exchange_buffers(CTextBuffer& a, CTextBuffer& b)
{
    a.data.swap(b.data);
    std::swap(a.size, b.size);
    std::swap(a.capacity, b.capacity);
}

// The finished result becomes the slot's text (the buffers are exchanged:
// the result buffer keeps the slot's former one for the next result) and
// is copied into the operand (unless the operand's text is where it came
// from).
[[gnu::always_inline]] inline void store_slot_result(int32_t slot, uint8_t shape, bool operand_holds_it = false)
{
    CTextBuffer& held = c_expression_texts.slots[slot];
    exchange_buffers(held, c_expression_texts.result);
    c_slot_texts[slot] = held.data.get();
    c_expression_texts.slot_shapes[slot] = shape;
    slot_holds_float[slot] = (expression_mode & MODE_FLOAT) != 0;
    // A text can nest no deeper than its length; a deep one becomes a local,
    // whose name the operand then holds too.
    if (held.size > size_t(c_deepest_value_text) && keep_slot_text_shallow(slot)) [[unlikely]]
        operand_holds_it = false;
    if (!operand_holds_it) {
        size_t length = held.size;
        if (length >= sizeof current_operand.text) {
            refuse_long_operand_text();
            length = 0;
        }
        copy_short_bytes(current_operand.text, held.data.get(), length);
        current_operand.text[length] = 0;
    }
    c_expression_texts.operand_copy_slot = slot;
    current_operand.kind = OPERAND_REGISTER;
    current_operand.size = 8;
}

[[gnu::always_inline]] inline void set_slot_result(int32_t slot, const ResultWriter& out, ResultForm form = ResultForm::plain)
{
    store_slot_result(slot, finish_result(out, form).shape);
}

// A copy of a text as the slot's result: its shape is the text's.
[[gnu::always_inline]] inline void set_slot_copy(int32_t slot, ShapedText text)
{
    ResultWriter out = start_result(text.text.size());
    put_fixed(out, text.text);
    *out.at = 0;
    c_expression_texts.result.size = text.text.size();
    store_slot_result(slot, text.shape, text.text.data() == current_operand.text);
}

// Whether `text` is the operand's text and reads the same as the current
// slot's text.
[[gnu::always_inline]] inline bool is_current_slot_text(int32_t slot, TextView text)
{
    const CTextBuffer& held = c_expression_texts.slots[slot];
    return text.data() == current_operand.text && c_slot_texts[slot] && text.size() == held.size &&
           std::memcmp(text.data(), held.data.get(), text.size()) == 0;
}

// set_slot_result for a result that is the current slot's text already (and
// the operand's).
void keep_slot_result(int32_t slot)
{
    slot_holds_float[slot] = (expression_mode & MODE_FLOAT) != 0;
    current_operand.kind = OPERAND_REGISTER;
    current_operand.size = 8;
}

// A template with "%s" replaced by `a`, then `b`, and "%%" by "%".
void put_template(ResultWriter& out, const char* format, ShapedText a, ShapedText b = {TextView(""), constant_shape})
{
    int used = 0;
    for (const char* p = format; *p; p++) {
        if (*p != '%') {
            *out.at++ = *p;
            continue;
        }
        char conversion = *++p;
        if (!conversion) break;
        if (conversion == '%') *out.at++ = '%';
        else if (conversion == 's') put_text(out, used++ == 0 ? a : b);
    }
}

// A one-template result: the template's texts, its form plain.
void set_template_result(int32_t slot, const char* format, ShapedText a, ShapedText b = {TextView(""), constant_shape})
{
    ResultWriter out = start_result(a.text.size() + b.text.size());
    put_template(out, format, a, b);
    set_slot_result(slot, out);
}

// `open`, the left text, the operator, the right text and ")".
template <size_t N>
void put_infix(ResultWriter& out, const char (&open)[N], ShapedText left, TextView op, ShapedText right)
{
    put_fixed(out, open);
    put_text(out, left);
    put_fixed(out, op);
    put_text(out, right);
    *out.at++ = ')';
}

// An operand of a wrapping operator as an unsigned 64-bit value: a wrapped
// result gives back its unsigned expression (in its parentheses, balanced
// as the wrapped result is), a constant stays as it is (the other side
// makes the operation unsigned).
[[gnu::always_inline]] inline void put_unsigned_operand(ResultWriter& out, ShapedText operand, bool constant)
{
    if (operand.shape & C_TEXT_WRAPPED) {
        TextView text = operand.text;
        put_fixed(out, text.substr(wrapped_open, text.size() - wrapped_head.size()));
        return;
    }
    if (!constant) put_fixed(out, "(uquad)");
    put_text(out, operand);
}

[[gnu::always_inline]] inline void put_wrapped_operation(ResultWriter& out, ShapedText left, TextView op, ShapedText right,
                           bool right_constant = false)
{
    put_fixed(out, "((quad)(");
    put_unsigned_operand(out, left, false);
    put_fixed(out, op);
    put_unsigned_operand(out, right, right_constant);
    put_fixed(out, "))");
}

// A value as a 64-bit signed operand (for "/" and ">>").
[[gnu::always_inline]] inline void put_quad_operand(ResultWriter& out, ShapedText text)
{
    if (!(text.shape & C_TEXT_WRAPPED)) put_fixed(out, "(quad)");
    put_text(out, text);
}

// The two arithmetic forms of "+", "-" and "*": floating point in the x87's
// extended precision (C's long double), as the x64 code computes on the x87
// stack, else wrapping in 64 bits. Returns the result's form.
[[gnu::always_inline]] inline ResultForm put_arithmetic(ResultWriter& out, char op, ShapedText left, ShapedText right, bool right_constant)
{
    const char text[1] = {op};
    if (expression_mode & (MODE_FLOAT | MODE_DOUBLE_BIT)) {
        put_infix(out, "((long double)", left, TextView(text, 1), right);
        return ResultForm::plain;
    }
    put_wrapped_operation(out, left, TextView(text, 1), right, right_constant);
    return ResultForm::wrapped;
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
bool is_single_arithmetic()
{
    return (expression_mode & MODE_FLOAT) && !(expression_mode & MODE_DOUBLE_BIT);
}

const char* float_constant_text(double value)
{
    if (is_single_arithmetic()) value = static_cast<double>(static_cast<float>(value));
    return c_float_literal(value);
}

// A float constant's text copied into `out` (number_text_size), away from
// the literal writer's own buffer.
TextView float_constant_view(char* out, double value)
{
    const char* text = float_constant_text(value);
    size_t length = std::strlen(text);
    std::memcpy(out, text, length + 1);
    return TextView(out, length);
}

ShapedText constant_text(TextView text) { return {text, constant_shape}; }

// Multiplication of a value by an integer constant: 2 as an addition, 1 as
// the value itself.
void set_multiplied_by_constant(int32_t slot, ShapedText value, int64_t n)
{
    if (n == 1) {
        set_slot_copy(slot, value);
        return;
    }
    char number[number_text_size];
    ResultWriter out = start_result(2 * value.text.size() + number_text_size);
    if (n == 2) put_wrapped_operation(out, value, "+", value);
    else put_wrapped_operation(out, value, "*", constant_text(decimal_text(number, n)), true);
    set_slot_result(slot, out, ResultForm::wrapped);
}

// value + constant, wrapping; a negative constant is written as a subtraction.
void set_wrapped_constant_sum(int32_t slot, ShapedText value, int64_t constant)
{
    char number[number_text_size];
    ResultWriter out = start_result(value.text.size() + number_text_size);
    if (constant < 0 && constant != INT64_MIN)
        put_wrapped_operation(out, value, "-", constant_text(decimal_text(number, -constant)), true);
    else
        put_wrapped_operation(out, value, "+", constant_text(decimal_text(number, constant)), true);
    set_slot_result(slot, out, ResultForm::wrapped);
}

void set_negated(int32_t slot, ShapedText value)
{
    ResultWriter out = start_result(value.text.size());
    put_fixed(out, "((quad)(-");
    put_unsigned_operand(out, value, false);
    put_fixed(out, "))");
    set_slot_result(slot, out, ResultForm::wrapped);
}

// A whole-number constant in the current arithmetic, written into `out`
// (number_text_size).
[[gnu::always_inline]] inline TextView integer_literal_text(char* out, int64_t value)
{
    if (expression_mode & (MODE_FLOAT | MODE_DOUBLE_BIT)) {
        const char* text = c_float_literal(static_cast<double>(value));
        size_t length = std::strlen(text);
        std::memcpy(out, text, length + 1);
        return TextView(out, length);
    }
    // "(int)" only where the value fits: a wider constant keeps its 64 bits
    // even next to a 32-bit operand.
    if ((expression_mode & MODE_DWORD_LOADED) && value >= INT32_MIN && value <= INT32_MAX) {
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
[[gnu::always_inline]] inline ShapedText operand_text(char* number, int32_t* copy_of = nullptr)
{
    if (current_operand.kind == OPERAND_CONSTANT) {
        if (copy_of) *copy_of = -1;
        if (current_operand.flags & OP_FLOAT) {
            double value = current_operand.constant_float;
            if (!(current_operand.flags & OP_DOUBLE)) value = static_cast<double>(static_cast<float>(value));
            return constant_text(float_constant_view(number, value));
        }
        return constant_text(decimal_text(number, current_operand.constant));
    }
    return operand_own_text(copy_of);
}

// The same where the shape is not needed: the operand's text is not read
// for its parentheses.
TextView operand_view(char* number)
{
    if (current_operand.kind == OPERAND_CONSTANT) return operand_text(number).text;
    return current_operand.text;
}

// A pointer value in arithmetic is a byte address, not a C pointer that
// would move by whole structures (the cast form is built in `scratch`;
// "(integer)" balances and is no wrapped head).
[[gnu::always_inline]] inline ShapedText as_address_number(ShapedText text, std::string& scratch)
{
    constexpr TextView cast = "(integer)";
    if (!(current_operand.flags & OP_POINTER) || current_operand.kind == OPERAND_CONSTANT ||
        text.text.substr(0, cast.size()) == cast || (text.shape & C_TEXT_WRAPPED))
        return text;
    scratch.assign(cast);
    scratch.append(text.text);
    return {scratch, static_cast<uint8_t>(text.shape & C_TEXT_BALANCED)};
}

// The divisor with the debugger's check around it (held in the operand
// buffer).
[[gnu::noinline]] ShapedText put_divisor_check(TextView divisor, bool constant, int32_t error_code)
{
    c_expression_texts.operand.assign(c_checked_divisor(std::string(divisor), constant, error_code));
    TextView text = c_expression_texts.operand;
    return {text, measure_shape(text)};
}

// The divisor of an integer "/" or "%" with the debugger's check around it,
// or as it is.
[[gnu::always_inline]] inline ShapedText checked_divisor(ShapedText divisor, bool constant, int32_t error_code)
{
    if (!c_divisor_needs_check(constant)) return divisor;
    return put_divisor_check(divisor.text, constant, error_code);
}

}  // namespace

std::string c_shallow_value_text(const std::string& text, const char* type)
{
    if (text.size() <= size_t(c_deepest_value_text) || nesting_depth(text) <= c_deepest_value_text) return text;
    return compute_into_local(text, type);
}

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

std::string c_integer_literal(int64_t value)
{
    char number[number_text_size];
    return std::string(integer_literal_text(number, value));
}

std::string c_operand_text()
{
    char number[number_text_size];
    return std::string(operand_view(number));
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
// Slots

void c_reset_expression_state()
{
    for (int32_t i = 0; i < c_expression_slot_count; i++) {
        c_slot_marks[i] = 0;
        c_slot_texts[i] = nullptr;
        slot_holds_float[i] = false;
    }
    c_expression_texts.operand_copy_slot = -1;
    c_slot_stack_depth = 0;
    c_current_slot = c_first_expression_slot;
    c_lowest_slot = c_first_expression_slot;
    c_gosub_counter = 0;
    c_reset_block_state();
}

void c_take_evaluation_place()
{
    if (error_number) return;
    // The slot number and the depth are kept in locals: the byte stores of
    // the saved slots could otherwise change them as far as the compiler
    // knows.
    int32_t depth = c_slot_stack_depth;
    int32_t current = c_current_slot;
    // No take outstanding: nothing is live, whatever an earlier statement
    // that stopped on an error left behind.
    if (depth == 0) {
        for (int32_t& mark : c_slot_marks) mark = 0;
        current = c_first_expression_slot;
    }
    if (depth < c_slot_save_depth) {
        c_slot_saved[depth] = static_cast<int8_t>(current);
        c_slot_stack_depth = depth + 1;
    }
    if (c_slot_marks[slot_of(current)] == 1) current--;
    if (current < 0) {
        set_error(ERROR_OUT_OF_CPU_REGISTERS);
        // Keep the index valid while errors are suppressed (look-ahead).
        c_current_slot = 0;
        return;
    }
    c_current_slot = current;
    if (current < c_lowest_slot) c_lowest_slot = current;
}

void c_round_pending_float_values()
{
    if (no_output_depth) return;
    for (int32_t i = 0; i < c_expression_slot_count; i++) {
        if (c_slot_marks[i] != 1 || !slot_holds_float[i] || !c_slot_texts[i]) continue;
        if (std::strncmp(c_slot_texts[i], "((double)", 9) == 0) continue;
        ShapedText held = held_text(i);
        ResultWriter out = start_result(held.text.size());
        put_fixed(out, "((double)");
        put_text(out, held);
        *out.at++ = ')';
        uint8_t shape = finish_result(out, ResultForm::plain).shape;
        exchange_buffers(c_expression_texts.slots[i], c_expression_texts.result);
        c_slot_texts[i] = c_expression_texts.slots[i].data.get();
        c_expression_texts.slot_shapes[i] = shape;
    }
}

void c_release_evaluation_place()
{
    const int32_t depth = c_slot_stack_depth - 1;
    if (error_number || depth < 0) return;
    c_slot_stack_depth = depth;
    const int32_t current = c_current_slot;
    if (!no_output_depth) c_slot_marks[slot_of(current)] = 0;
    if (c_slot_saved[depth] != current) c_current_slot = current + 1;
}

void c_save_evaluation_state(EvaluationState* state)
{
    for (int32_t i = 0; i < c_expression_slot_count; i++) state->marks[i] = c_slot_marks[i];
    state->marks[7] = c_current_slot;
    state->push_depth = c_slot_stack_depth;
}

void c_restore_evaluation_state(const EvaluationState* state, int restore_marks)
{
    c_current_slot = state->marks[7];
    c_slot_stack_depth = state->push_depth;
    if (restore_marks)
        for (int32_t i = 0; i < c_expression_slot_count; i++) c_slot_marks[i] = state->marks[i];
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

void c_load_left_operand()
{
    if (current_operand.kind != OPERAND_CONSTANT && current_operand.size == 4) expression_mode |= MODE_DWORD_LOADED;
    char number[number_text_size];
    int32_t copy_of;
    ShapedText text = as_address_number(operand_text(number, &copy_of), c_expression_texts.operand);
    // When the operand was compared with the current slot's text already,
    // that answer stands.
    const int32_t slot = slot_index();
    const bool slot_text_known = c_expression_texts.operand_copy_slot == slot && text.text.data() == current_operand.text;
    // A float value taken into integer arithmetic is rounded to 64 bits, as
    // the x64 code stores it from the x87 stack.
    if ((current_operand.flags & OP_FLOAT) && !is_float_arithmetic()) {
        if (current_operand.kind == OPERAND_CONSTANT) set_slot_copy(slot, constant_text(decimal_text(number, current_operand.constant)));
        else set_template_result(slot, "SYS_BankerRoundQuad(%s)", text);
        current_operand.flags &= ~static_cast<uint32_t>(OP_FLOAT | OP_DOUBLE);
    } else if (slot_text_known ? copy_of == slot : is_current_slot_text(slot, text.text)) {
        // The value taken is the slot's own (an operator's result taken
        // back as the left operand): the slot keeps its text.
        keep_slot_result(slot);
    } else {
        set_slot_copy(slot, text);
    }
    if (!no_output_depth) c_slot_marks[slot] = 1;
}

void c_apply_operator(int token)
{
    const int32_t slot = slot_index();
    ShapedText left = slot_text(slot);
    bool right_constant = current_operand.kind == OPERAND_CONSTANT;
    if (!right_constant && current_operand.size == 4) expression_mode |= MODE_DWORD_LOADED;
    // A whole-number constant operand of an operator carries its C type
    // ("3LL", "(int)3", "3.0"); comparisons keep the plain decimal.
    bool typed_constant = right_constant && !(current_operand.flags & OP_FLOAT) && !is_comparison_token(token);
    char number[number_text_size];
    ShapedText right = typed_constant ? constant_text(integer_literal_text(number, current_operand.constant))
                                      : as_address_number(operand_text(number), c_expression_texts.operand);
    bool double_form = (expression_mode & (MODE_FLOAT | MODE_DOUBLE_BIT)) != 0;
    if (token == '/' && !double_form) right = checked_divisor(right, right_constant, DIVISION_BY_ZERO);
    else if (token == '%') right = checked_divisor(right, right_constant, MODULO_BY_ZERO);
    ResultWriter out = start_result(left.text.size() + right.text.size());
    ResultForm form = ResultForm::plain;
    switch (token) {
    case '+':
    case '-':
    case '*':
        form = put_arithmetic(out, static_cast<char>(token), left, right, right_constant);
        break;
    case '/':
        if (double_form) {
            put_infix(out, "((long double)", left, "/", right);
        } else {
            *out.at++ = '(';
            put_quad_operand(out, left);
            *out.at++ = '/';
            put_text(out, right);
            *out.at++ = ')';
        }
        break;
    case '%':
        put_template(out, is_quad_arithmetic() ? "((quad)(%s)%%%s)" : "((integer)(%s)%%%s)", left, right);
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
            put_fixed(out, ">>");
            put_text(out, right);
            *out.at++ = ')';
        } else {
            form = ResultForm::wrapped;
            put_fixed(out, "((quad)(");
            put_unsigned_operand(out, left, false);
            put_fixed(out, "<<");
            put_text(out, right);
            put_fixed(out, "))");
        }
        break;
    case '&':
        put_infix(out, "(", left, "&", right);
        break;
    case '|':
        put_infix(out, "(", left, "|", right);
        break;
    case '!':
        put_infix(out, "(", left, "^", right);
        break;
    default: {
        const char* compare = c_compare_operator(token);
        if (!compare) internal_error("an operator without a C form");
        if (right_constant && is_float_arithmetic() && !(current_operand.flags & OP_FLOAT))
            right = constant_text(float_constant_view(number, static_cast<double>(current_operand.constant)));
        put_infix(out, "(", left, compare, right);
        break;
    }
    }
    set_slot_result(slot, out, form);
}

void c_apply_operator_left_constant(int token, int64_t value, double real)
{
    c_load_left_operand();
    const int32_t slot = slot_index();
    ShapedText right = slot_text(slot);
    bool is_float = is_float_arithmetic();
    char number[number_text_size];
    ShapedText left = constant_text(is_float ? float_constant_view(number, real) : decimal_text(number, value));
    if (token == '%' || (token == '/' && !is_float))
        right = checked_divisor(right, false, token == '%' ? MODULO_BY_ZERO : DIVISION_BY_ZERO);
    ResultWriter out = start_result(left.text.size() + right.text.size());
    ResultForm form = ResultForm::plain;
    switch (token) {
    case TOKEN_SHIFT_LEFT:
    case TOKEN_SHIFT_RIGHT:
        // The constant is shifted as a 64-bit value, by the count modulo
        // 64, as the x64 code does.
        if (token == TOKEN_SHIFT_LEFT) {
            form = ResultForm::wrapped;
            put_fixed(out, "((quad)((uquad)");
            put_text(out, left);
            put_fixed(out, "<<((integer)");
            put_text(out, right);
            put_fixed(out, "&63)))");
        } else {
            put_template(out, "((quad)%s>>((integer)%s&63))", left, right);
        }
        break;
    case '&':
    case '|':
    case '!': {
        const char op[1] = {token == '!' ? '^' : static_cast<char>(token)};
        put_infix(out, "(", right, TextView(op, 1), left);
        break;
    }
    case '%':
        put_template(out, "(%s%%(integer)%s)", left, right);
        break;
    case '*':
        if (!is_float) {
            set_multiplied_by_constant(slot, right, value);
            return;
        }
        put_template(out, "((long double)%s*%s)", left, right);
        break;
    case '/':
        put_template(out, is_float ? "((long double)%s/%s)" : "(%s/(integer)%s)", left, right);
        break;
    case '+':
        // The constant is added here: the front end gathers only the
        // constants of "-" for the end of the level.
        if (is_float ? real == 0.0 : value == 0) {
            set_slot_copy(slot, right);
            return;
        }
        if (!is_float) {
            set_wrapped_constant_sum(slot, right, value);
            return;
        }
        put_template(out, "((long double)%s+%s)", right, left);
        break;
    case '-':
        if (!is_float) {
            set_negated(slot, right);
            return;
        }
        put_template(out, "(-(long double)%s)", right);
        break;
    default: {
        const char* compare = c_compare_operator(token);
        if (!compare) internal_error("an operator without a C form");
        put_infix(out, "(", left, compare, right);
        break;
    }
    }
    set_slot_result(slot, out, form);
}

void c_add_pending_constant(int64_t value, double real)
{
    const int32_t slot = slot_index();
    ShapedText text = slot_text(slot);
    if (is_float_arithmetic()) {
        char number[number_text_size];
        if (real != 0.0) set_template_result(slot, "((long double)%s+%s)", text, constant_text(float_constant_view(number, real)));
        else set_slot_copy(slot, text);
        current_operand.flags |= OP_FLOAT;
        if (expression_mode & MODE_DOUBLE_BIT) current_operand.flags |= OP_DOUBLE;
    } else if (value != 0) {
        set_wrapped_constant_sum(slot, text, value);
    } else {
        set_slot_copy(slot, text);
    }
}

void c_negate_operand()
{
    const int32_t slot = slot_index();
    if (is_float_arithmetic()) set_template_result(slot, "(-(long double)%s)", slot_text(slot));
    else set_negated(slot, slot_text(slot));
}

void c_complement_operand()
{
    const int32_t slot = slot_index();
    set_template_result(slot, "~(%s)", slot_text(slot));
}

int c_enter_float_mode(int move_live)
{
    // The slot texts stay: C converts an integer operand where the double
    // template casts it. A live left value is a float value from now on.
    const int32_t slot = slot_index();
    if (move_live && c_slot_marks[slot] == 1) slot_holds_float[slot] = true;
    expression_mode = (expression_mode & ~static_cast<uint32_t>(MODE_DOUBLE)) |
                      ((current_operand.flags & OP_DOUBLE) ? MODE_DOUBLE : MODE_FLOAT);
    return 1;
}

void c_round_float_result_to_integer()
{
    expression_mode &= ~static_cast<uint32_t>(MODE_DOUBLE);
    char number[number_text_size];
    set_template_result(slot_index(), "SYS_BankerRoundQuad(%s)", operand_text(number));
    current_operand.flags = 0;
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

void c_copy_structure(const ExpressionTarget* target, StructureRecord* structure)
{
    std::string source = current_operand.text;
    if (no_output_depth) return;
    if (structure->flags & STRUCT_DYNAMIC) structure->flags |= STRUCT_NEEDS_INIT | STRUCT_MARK_800;
    std::string line = "SYS_CopyStructure(&" + std::string(target->text) + "," + std::to_string(structure->size) +
                       ",(integer*)" + c_structure_map_name(structure) + ",(void*)" + source + ");";
    emit_line(line.c_str());
    c_runtime_used[C_SYS_CopyStructure] = 1;
}

void c_assign_result(const ExpressionTarget* target)
{
    if (target->flags & OP_STRING) {
        c_assign_string(target);
        return;
    }
    current_operand.flags &= ~static_cast<uint32_t>(OP_COMPUTED);
    if (no_output_depth) return;
    // The expression compiler refuses a string or a structure for a number
    // and copies structures itself.
    if (current_operand.kind == OPERAND_STRING || (target->flags & OP_STRUCTURE))
        internal_error("a string or structure value for a numeric target");
    const bool float_target = (target->flags & OP_FLOAT) != 0;
    // "<target>=<value>;", the value rounded or cast where the target needs
    // it (every value text ends with a 0 byte).
    char number[number_text_size];
    if (current_operand.kind == OPERAND_CONSTANT) {
        const char* value = float_target ? c_float_literal(current_operand.constant_float)
                                         : integer_constant_for(number, target, current_operand.constant).data();
        emit_assignment_line(target, "", value, "");
    } else if ((current_operand.flags & OP_FLOAT) && !float_target) {
        const char* value = operand_view(number).data();
        switch (float_store_rounding(target)) {
        case FloatStoreRounding::quad: emit_assignment_line(target, "SYS_BankerRoundQuad(", value, ")"); break;
        case FloatStoreRounding::word: emit_assignment_line(target, "zd_wrint(", value, ")"); break;
        case FloatStoreRounding::long_store: emit_assignment_line(target, "zd_lrint(", value, ")"); break;
        }
    } else if (target->flags & OP_POINTER) {
        emit_assignment_line(target, "(void*)", operand_view(number).data(), "");
    } else {
        emit_assignment_line(target, "", operand_view(number).data(), "");
    }
}

// ---------------------------------------------------------------------------
// Addresses ("@", "?")

namespace {

// An address read as an operand: its text stands in the operand, not in a
// slot (a pending left operand may hold the current one).
void set_address_text(const std::string& text)
{
    set_operand_text(text.c_str(), text.size());
    current_operand.kind = OPERAND_REGISTER;
    current_operand.size = 8;
}

}  // namespace

void c_load_operand_address()
{
    std::string text = current_operand.text;
    std::string address;
    if (current_operand.flags & OP_LITERAL) {
        address = "((integer)" + std::string(c_string_literal_name(static_cast<int32_t>(current_operand.constant))) + ")";
    } else if (current_operand.flags & (OP_CONTAINER_SLOT | OP_STRING)) {
        // A whole array's pointer and a string variable hold the address; a
        // fixed string's array stands for its first character.
        address = "((integer)" + text + ")";
    } else {
        address = "((integer)(&" + text + "))";
    }
    set_address_text(address);
}

void c_load_procedure_address(ProcedureRecord* procedure)
{
    set_address_text("((integer)" + std::string(c_procedure_name(procedure)) + ")");
}

void c_load_label_address(const char* label)
{
    c_note_label_address();
    set_address_text("((integer)" + c_label_address_name(label) + ")");
}
