// The text machinery under the C back end's expression emitters
// (backend_c/c_expressions.cpp): the seven slots that hold the C text of
// pending left operands, taken and released as the x64 evaluation registers
// are; what is known of a text's parentheses (its shape, C_TEXT_*); the
// result writer that builds an operator's text from a template's fixed texts
// and the operands' texts; and the eight-byte scan of the current operand's
// text. The small helpers are inlined where the emitters call them: as
// calls, every text and shape would be moved through memory twice per
// operator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "backend_c/c_globals.h"
#include "core/backend_hooks.h"
#include "core/error_state.h"
#include "core/text_format.h"
#include "frontend/frontend_globals.h"
#include "frontend/operand_state.h"

// ---------------------------------------------------------------------------
// Slots

// Per compilation: every slot free and empty, the first one current.
void c_reset_expression_slots();
// The slot stack: a take moves down one slot when the current one is live
// (ERROR_OUT_OF_CPU_REGISTERS past the seventh); a release gives it back.
void c_take_evaluation_place(uint32_t mode);
void c_release_evaluation_place(uint32_t mode);
// An array index or a field array's base stays in the C text: it takes no
// slot, and the front end is given this fixed number for it.
enum : int32_t { C_INDEX_PLACE = 3 };
int32_t c_take_index_place(uint32_t mode);
void c_release_index_place(uint32_t mode);
// The slots start over by themselves when no take is outstanding.
void c_restart_evaluation_places();
void c_reset_evaluation_places();
// A call's result is a C value of its own: it overwrites no slot.
int c_call_overwrites_value();
// Nor does a call's operand: no value waits for it.
int c_keep_value_across_call();
void c_take_back_kept_value(int kept);
// Before a call: the floating-point values that wait for the call's result
// are rounded to double, as the x64 code keeps its x87 values across the
// call in 8-byte slots.
void c_round_pending_float_values();
// Before a call: the values that wait for the call's result (the live
// slots) are read into locals, "__auto_type r<n>=<text>;", so that the
// statement reads them before the call, as the x64 code holds them in its
// registers while the call runs. A number or a local is left as it is.
void c_read_live_slots_now();
void c_save_evaluation_state(EvaluationState* state);
void c_restore_evaluation_state(const EvaluationState* state, int what);

// The slot a slot number stands for, kept within the slots.
inline int32_t c_slot_of(int32_t number)
{
    if (static_cast<uint32_t>(number) < static_cast<uint32_t>(c_expression_slot_count)) [[likely]]
        return number;
    return number < 0 ? 0 : c_expression_slot_count - 1;
}

inline int32_t c_slot_index() { return c_slot_of(c_current_slot); }

// ---------------------------------------------------------------------------
// Text shapes

// A text with its shape (C_TEXT_BALANCED, C_TEXT_WRAPPED).
struct CShapedText {
    std::string_view text;
    uint8_t shape;
};

// The texts of constants the emitters write ("3LL", "(int)3",
// "(-9223372036854775807LL-1)", "1.5", "(ZD_INFINITY-ZD_INFINITY)") balance
// and are no wrapped result.
constexpr uint8_t c_constant_shape = C_TEXT_BALANCED;

inline CShapedText c_constant_text(std::string_view text) { return {text, c_constant_shape}; }

// Integer arithmetic works on 64 bits whatever the operands' widths, and
// wraps around: "+", "-", "*", "<<" and the negation are done on unsigned
// 64-bit values (where C defines the wrap-around) and read back as a quad:
// "((quad)(<unsigned expression>))".
constexpr std::string_view c_wrapped_head = "((quad)(";
// The parenthesis of the head that encloses the unsigned expression.
constexpr size_t c_wrapped_open = c_wrapped_head.size() - 1;

// Whether the parenthesis at `open` closes at `close` (and not before).
bool c_closes_at(std::string_view text, size_t open, size_t close);

// Whether a text has the head and the two closing parentheses of a wrapped
// result (c_is_wrapped_result reads the rest).
inline bool c_may_be_wrapped(std::string_view text)
{
    size_t head = c_wrapped_head.size();
    return text.size() > head + 2 && text[text.size() - 1] == ')' && text[text.size() - 2] == ')' &&
           text.substr(0, head) == c_wrapped_head;
}

inline bool c_is_wrapped_result(std::string_view text)
{
    return c_may_be_wrapped(text) && c_closes_at(text, c_wrapped_open, text.size() - 2);
}

// The shape of a text read from its first byte to its last: for a text that
// is not known (a variable's name, a call), or one built from texts that do
// not balance.
uint8_t c_measure_shape(std::string_view text);

// The same for a text ended by a 0 byte, measured in the same pass.
[[gnu::always_inline]] inline CShapedText c_measure_ended_text(const char* text)
{
    int depth = 0;
    int lowest = 0;
    const char* p = text;
    for (; *p; p++) {
        if (*p == '(') depth++;
        else if (*p == ')' && --depth < lowest) lowest = depth;
    }
    std::string_view view(text, static_cast<size_t>(p - text));
    uint8_t shape = depth == 0 && lowest == 0 ? C_TEXT_BALANCED : 0;
    if (c_is_wrapped_result(view)) shape |= C_TEXT_WRAPPED;
    return {view, shape};
}

// The deepest nesting of "(", "[" and "{" in a text.
int32_t c_nesting_depth(std::string_view text);

// The deepest nesting of parentheses, brackets and braces a value's C text
// may have: the C compiler parses each level on its stack (it fails at some
// 1,900 parentheses), and blocks up to the front end's depth nest around
// the text. A deeper text is computed into a local of its own first.
constexpr int32_t c_deepest_value_text = 256;
// `text`, or, when it nests deeper, the name of a local "r<n>" of `type`
// that a line written now computes it into ("0" while output is off).
std::string c_shallow_value_text(const std::string& text, const char* type);

// Whether a text keeps its value whatever runs before it is read: a number
// literal, a literal string's name or a numbered local of the generated code
// ("r<n>", "p<n>", "pt<n>", "c<n>", "zd_select<n>").
bool c_text_holds_settled_value(std::string_view text);

// "__auto_type r<n>=<text>;" written now, so that what the text reads is
// read here; returns "r<n>" ("0" while output is off, as a call's result).
std::string c_read_into_local(std::string_view text);

// ---------------------------------------------------------------------------
// The operand's text and the slots' texts

[[gnu::always_inline]] inline CShapedText c_held_text(int32_t slot)
{
    const CTextBuffer& held = c_expression_texts.slots[slot];
    return {std::string_view(held.data.get(), held.size), c_expression_texts.slot_shapes[slot]};
}

// The operand's text measured: a text without parentheses (a variable's
// name, most often) balances and is no wrapped result, and is passed eight
// bytes at a time ("(" and ")" differ in their low bit only, so both read as
// ")" with that bit set); a text with parentheses is measured byte by byte.
// The operand's text buffer is a whole number of words long, so the words
// read from its start stay within it.
[[gnu::always_inline]] inline CShapedText c_measure_operand_text(const CurrentOperand& operand)
{
    static_assert(sizeof operand.text % sizeof(uint64_t) == 0, "words read from the start stay within");
    constexpr uint64_t close_bytes = repeated_byte_ones * ')';
    static_assert(('(' | 1) == ')');
    const char* text = operand.text;
    for (size_t length = 0;; length += sizeof(uint64_t)) {
        uint64_t word;
        std::memcpy(&word, text + length, sizeof word);
        uint64_t end = zero_byte_marks(word);
        // A byte of '(' or ')' becomes zero here.
        uint64_t parenthesis = zero_byte_marks((word | repeated_byte_ones) ^ close_bytes);
        if (!(end | parenthesis)) continue;
        // The lowest byte each test marks is a true find.
        if (!end || (parenthesis & ((end & (0 - end)) - 1))) break;
        return {std::string_view(text, length + size_t(__builtin_ctzll(end) / 8)), C_TEXT_BALANCED};
    }
    return c_measure_ended_text(text);
}

// The current operand's own text: a copy of the slot result last given to
// it is known by comparing it with that slot's text (the end byte
// included), any other text is measured. `copy_of` (when asked) is set to
// the slot whose text it was found to be, or -1.
[[gnu::always_inline]] inline CShapedText c_operand_own_text(const CurrentOperand& operand, int32_t* copy_of = nullptr)
{
    const char* text = operand.text;
    int32_t slot = c_expression_texts.operand_copy_slot;
    if (slot >= 0) {
        const CTextBuffer& held = c_expression_texts.slots[slot];
        if (held.data && held.size < sizeof operand.text && text[0] == held.data[0] &&
            std::memcmp(text, held.data.get(), held.size + 1) == 0) {
            if (copy_of) *copy_of = slot;
            return {std::string_view(text, held.size), c_expression_texts.slot_shapes[slot]};
        }
    }
    if (copy_of) *copy_of = -1;
    return c_measure_operand_text(operand);
}

// A slot's text: its own, or (a slot that holds none) the operand's.
[[gnu::always_inline]] inline CShapedText c_slot_text(const CurrentOperand& operand, int32_t slot)
{
    if (c_slot_texts[slot]) return c_held_text(slot);
    return c_operand_own_text(operand);
}

// ---------------------------------------------------------------------------
// The result writer

// Room an operator's result needs beyond the texts it takes: more than the
// fixed text of any template of the emitters (the left-shifted constant's
// 33 bytes).
constexpr size_t c_template_room = 64;

// A buffer given room for a text of `size` bytes and its end byte, at least
// twice its former capacity (what it held is not kept).
void c_grow_text_buffer(CTextBuffer& buffer, size_t size);

// Makes room in a buffer for a text of `size` bytes and its end byte (what
// the buffer held is not kept).
inline char* c_text_room(CTextBuffer& buffer, size_t size)
{
    if (size >= buffer.capacity) c_grow_text_buffer(buffer, size);
    return buffer.data.get();
}

// An operator's result being written into c_expression_texts.result: the
// write position, and whether every text put into it balances (the fixed
// texts of each template balance taken together).
struct CResultWriter {
    char* at;
    bool balanced;
};

// The result buffer, with room for the texts taken (`texts_size` bytes)
// and a template's fixed text.
[[gnu::always_inline]] inline CResultWriter c_start_result(size_t texts_size)
{
    return {c_text_room(c_expression_texts.result, texts_size + c_template_room), true};
}

// A fixed text of a template.
template <size_t N>
void c_put_fixed(CResultWriter& out, const char (&text)[N])
{
    std::memcpy(out.at, text, N - 1);
    out.at += N - 1;
}

[[gnu::always_inline]] inline void c_put_fixed(CResultWriter& out, std::string_view text)
{
    copy_short_bytes(out.at, text.data(), text.size());
    out.at += text.size();
}

[[gnu::always_inline]] inline void c_put_text(CResultWriter& out, CShapedText text)
{
    c_put_fixed(out, text.text);
    if (!(text.shape & C_TEXT_BALANCED)) out.balanced = false;
}

// `open`, the left text, the operator, the right text and ")".
template <size_t N>
void c_put_infix(CResultWriter& out, const char (&open)[N], CShapedText left, std::string_view op, CShapedText right)
{
    c_put_fixed(out, open);
    c_put_text(out, left);
    c_put_fixed(out, op);
    c_put_text(out, right);
    *out.at++ = ')';
}

// A template with "%s" replaced by `a`, then `b`, and "%%" by "%".
void c_put_template(CResultWriter& out, const char* format, CShapedText a,
                    CShapedText b = {std::string_view(""), c_constant_shape});

// The two forms a template gives its result: a wrapped result
// "((quad)(<unsigned expression>))", or any other text.
enum class CResultForm { plain, wrapped };

// The finished result's text (its end byte written) and its shape: known
// from the form when every text put into it balances, else measured.
[[gnu::always_inline]] inline CShapedText c_finish_result(const CResultWriter& out, CResultForm form)
{
    CTextBuffer& result = c_expression_texts.result;
    *out.at = 0;
    result.size = static_cast<size_t>(out.at - result.data.get());
    std::string_view text(result.data.get(), result.size);
    uint8_t shape;
    if (!out.balanced) shape = c_measure_shape(text);
    else if (form == CResultForm::wrapped) shape = C_TEXT_BALANCED | C_TEXT_WRAPPED;
    else shape = c_is_wrapped_result(text) ? C_TEXT_BALANCED | C_TEXT_WRAPPED : C_TEXT_BALANCED;
#ifndef NDEBUG
    if (result.size >= result.capacity || shape != c_measure_shape(text))
        internal_error("an expression text past its room or of another shape");
#endif
    return {text, shape};
}

// ---------------------------------------------------------------------------
// Slot results

// Exchanges two buffers with their texts.
inline void c_exchange_buffers(CTextBuffer& a, CTextBuffer& b)
{
    a.data.swap(b.data);
    std::swap(a.size, b.size);
    std::swap(a.capacity, b.capacity);
}

// A slot's text nested deeper than c_deepest_value_text becomes a local:
// the value is computed by a line of its own before the statement (as a
// call's result is), and the slot holds the local's name. What the text
// reads is read there, before anything compiled after it, as the x64 code
// reads it. Returns whether the slot's text changed.
bool c_keep_slot_text_shallow(uint32_t mode, int32_t slot);

// The finished result becomes the slot's text (the buffers are exchanged:
// the result buffer keeps the slot's former one for the next result) and
// is copied into the operand (unless the operand's text is where it came
// from).
[[gnu::always_inline]] inline void c_store_slot_result(CurrentOperand& operand, uint32_t mode, int32_t slot,
                                                       uint8_t shape, bool operand_holds_it = false)
{
    CTextBuffer& held = c_expression_texts.slots[slot];
    c_exchange_buffers(held, c_expression_texts.result);
    c_slot_texts[slot] = held.data.get();
    c_expression_texts.slot_shapes[slot] = shape;
    c_slot_holds_float[slot] = (mode & MODE_FLOAT) != 0;
    // A text can nest no deeper than its length; a deep one becomes a local,
    // whose name the operand then holds too.
    if (held.size > size_t(c_deepest_value_text) && c_keep_slot_text_shallow(mode, slot)) [[unlikely]]
        operand_holds_it = false;
    if (!operand_holds_it) {
        size_t length = held.size;
        if (length >= sizeof operand.text) {
            refuse_long_operand_text();
            length = 0;
        }
        copy_short_bytes(operand.text, held.data.get(), length);
        operand.text[length] = 0;
    }
    c_expression_texts.operand_copy_slot = slot;
    operand.kind = OPERAND_REGISTER;
    operand.size = 8;
}

[[gnu::always_inline]] inline void c_set_slot_result(CurrentOperand& operand, uint32_t mode, int32_t slot,
                                                     const CResultWriter& out, CResultForm form = CResultForm::plain)
{
    c_store_slot_result(operand, mode, slot, c_finish_result(out, form).shape);
}

// A copy of a text as the slot's result: its shape is the text's.
[[gnu::always_inline]] inline void c_set_slot_copy(CurrentOperand& operand, uint32_t mode, int32_t slot,
                                                   CShapedText text)
{
    CResultWriter out = c_start_result(text.text.size());
    c_put_fixed(out, text.text);
    *out.at = 0;
    c_expression_texts.result.size = text.text.size();
    c_store_slot_result(operand, mode, slot, text.shape, text.text.data() == operand.text);
}

// Whether `text` is the operand's text and reads the same as the current
// slot's text.
[[gnu::always_inline]] inline bool c_is_current_slot_text(const CurrentOperand& operand, int32_t slot,
                                                          std::string_view text)
{
    const CTextBuffer& held = c_expression_texts.slots[slot];
    return text.data() == operand.text && c_slot_texts[slot] && text.size() == held.size &&
           std::memcmp(text.data(), held.data.get(), text.size()) == 0;
}

// c_set_slot_result for a result that is the current slot's text already
// (and the operand's).
inline void c_keep_slot_result(CurrentOperand& operand, uint32_t mode, int32_t slot)
{
    c_slot_holds_float[slot] = (mode & MODE_FLOAT) != 0;
    operand.kind = OPERAND_REGISTER;
    operand.size = 8;
}

// A one-template result: the template's texts, its form plain.
void c_set_template_result(CurrentOperand& operand, uint32_t mode, int32_t slot, const char* format, CShapedText a,
                           CShapedText b = {std::string_view(""), c_constant_shape});
