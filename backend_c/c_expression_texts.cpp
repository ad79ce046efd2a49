// The text machinery under the C back end's expression emitters: the slots
// and their allocation, text shapes, the result writer's growth and
// templates, and the deep texts that become locals.
#include "backend_c/c_expression_texts.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "backend_c/c_globals.h"
#include "core/core_globals.h"
#include "core/error_numbers.h"
#include "core/error_state.h"
#include "core/output_buffers.h"
#include "frontend/frontend_globals.h"
#include "frontend/operand_state.h"

// Keeps the C back end's pending operand texts in slots: each slot's text lives in a buffer of
// c_expression_texts, with c_slot_texts pointing at it (null when empty), c_slot_marks marking it
// live and c_slot_holds_float marking a floating-point value. A take saves the current slot on
// c_slot_saved and steps down one slot when the current one is live; the matching release clears
// the mark and steps back up. Before a call, live texts are rounded to double or read into
// numbered locals. A text nesting past c_deepest_value_text is computed into a local by a line
// written ahead of the statement. The shape helpers count parentheses to tell whether a text
// balances and whether it is a wrapped "((quad)(...))" result.
const char* c_slot_texts[c_expression_slot_count] = {};
// The current slot at each outstanding take, indexed by take depth.
int8_t c_slot_saved[c_slot_save_depth] = {};
bool c_slot_holds_float[c_expression_slot_count] = {};
CExpressionTexts c_expression_texts;

namespace {

// The first capacity of an expression text buffer.
constexpr size_t first_text_capacity = 256;

// The C type a value computed by the expression emitters is kept in: the
// x87's extended precision for floating point, else 64 bits.
const char* value_type_name(uint32_t mode)
{
    // MODE_DOUBLE_BIT alone also selects long double, not only MODE_FLOAT.
    return (mode & (MODE_FLOAT | MODE_DOUBLE_BIT)) ? "long double" : "quad";
}

// "<type> r<n>=<text>;" written before the statement; returns "r<n>".
// While output is off (a syntax check, a look-ahead) nothing is written and
// the value's text is "0", as a call's is.
std::string compute_into_local(std::string_view text, const char* type)
{
    // While output is off the counter is not advanced either, so no local number is used up.
    if (no_output_depth) return "0";
    // Example: with result_local_counter at 4 and type "quad", this writes "quad r4=<text>;",
    // returns "r4" and leaves the counter at 5.
    std::string name = "r" + std::to_string(result_local_counter++);
    std::string line = std::string(type) + " " + name + "=";
    line.append(text.data(), text.size());
    line += ';';
    emit_line_of_length(line.data(), line.size());
    return name;
}

}  // namespace

// ---------------------------------------------------------------------------
// Slots

void c_reset_expression_slots()
{
    for (int32_t i = 0; i < c_expression_slot_count; i++) {
        c_slot_marks[i] = 0;
        c_slot_texts[i] = nullptr;
        c_slot_holds_float[i] = false;
    }
    // -1: the operand's text is known to be no slot's copy.
    c_expression_texts.operand_copy_slot = -1;
    c_slot_stack_depth = 0;
    c_current_slot = c_first_expression_slot;
    c_lowest_slot = c_first_expression_slot;
}

void c_take_evaluation_place(uint32_t)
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
    // Past c_slot_save_depth the slot is neither saved nor counted in the depth.
    if (depth < c_slot_save_depth) {
        c_slot_saved[depth] = static_cast<int8_t>(current);
        c_slot_stack_depth = depth + 1;
    }
    // Only one step down: with slot 6 live the take moves to 5; a free current slot is used as it
    // is.
    if (c_slot_marks[c_slot_of(current)] == 1) current--;
    // Below 0 only when slot 0 itself was live.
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
        // Only live floating-point slots that hold a text of their own are rounded.
        if (c_slot_marks[i] != 1 || !c_slot_holds_float[i] || !c_slot_texts[i]) continue;
        // A text already rounded is skipped, so two calls in one statement add no second cast.
        if (std::strncmp(c_slot_texts[i], "((double)", 9) == 0) continue;
        CShapedText held = c_held_text(i);
        CResultWriter out = c_start_result(held.text.size());
        c_put_fixed(out, "((double)");
        c_put_text(out, held);
        *out.at++ = ')';
        uint8_t shape = c_finish_result(out, CResultForm::plain).shape;
        // The exchange gives the slot the new text and leaves its old buffer in the result buffer
        // for reuse; the text pointer is refreshed because the slot's buffer changed.
        c_exchange_buffers(c_expression_texts.slots[i], c_expression_texts.result);
        c_slot_texts[i] = c_expression_texts.slots[i].data.get();
        c_expression_texts.slot_shapes[i] = shape;
    }
}

void c_read_live_slots_now()
{
    if (no_output_depth) return;
    for (int32_t i = c_expression_slot_count - 1; i >= 0; i--) {
        if (c_slot_marks[i] != 1 || !c_slot_texts[i]) continue;
        CTextBuffer& held = c_expression_texts.slots[i];
        std::string_view text(held.data.get(), held.size);
        // A number or numbered local cannot be changed by the call, so it needs no local.
        if (c_text_holds_settled_value(text)) continue;
        std::string name = c_read_into_local(text);
        // The name is built before c_text_room, which may replace the buffer that `text` points
        // into; the copy includes the end byte.
        std::memcpy(c_text_room(held, name.size()), name.c_str(), name.size() + 1);
        held.size = name.size();
        c_slot_texts[i] = held.data.get();
        c_expression_texts.slot_shapes[i] = C_TEXT_BALANCED;
        // The operand's text is no copy of the slot's any more.
        if (c_expression_texts.operand_copy_slot == i) c_expression_texts.operand_copy_slot = -1;
    }
}

void c_release_evaluation_place(uint32_t)
{
    const int32_t depth = c_slot_stack_depth - 1;
    // A release on an error, or with no take outstanding, changes nothing.
    if (error_number || depth < 0) return;
    c_slot_stack_depth = depth;
    const int32_t current = c_current_slot;
    // During a look-ahead the marks stay as they are.
    if (!is_reading_ahead()) c_slot_marks[c_slot_of(current)] = 0;
    // Example: a take at live slot 6 moved to 5 and saved 6; the release clears slot 5's mark and,
    // since 6 differs from 5, makes 6 current again.
    if (c_slot_saved[depth] != current) c_current_slot = current + 1;
}

void c_save_evaluation_state(EvaluationState* state)
{
    for (int32_t i = 0; i < c_expression_slot_count; i++) state->marks[i] = c_slot_marks[i];
    // marks[7] carries the current slot number alongside the marks.
    state->marks[7] = c_current_slot;
    state->push_depth = c_slot_stack_depth;
}

int32_t c_take_index_place(uint32_t) { return C_INDEX_PLACE; }

void c_release_index_place(uint32_t) {}

void c_restart_evaluation_places() {}

void c_reset_evaluation_places() {}

int c_call_overwrites_value() { return 0; }

int c_keep_value_across_call() { return 0; }

void c_take_back_kept_value(int) {}

void c_restore_evaluation_state(const EvaluationState* state, int what)
{
    c_current_slot = state->marks[7];
    c_slot_stack_depth = state->push_depth;
    // The slot number and depth are always restored; the marks only when EVALUATION_RESTORE_MARKS
    // is asked for.
    if (what & EVALUATION_RESTORE_MARKS)
        for (int32_t i = 0; i < c_expression_slot_count; i++) c_slot_marks[i] = state->marks[i];
}

// ---------------------------------------------------------------------------
// Text shapes

bool c_closes_at(std::string_view text, size_t open, size_t close)
{
    // True only when the parenthesis at `open` is still the one open when `close` is reached.
    // Example: for "((quad)(x)+(y))" the parenthesis at 7 closes at 9, before 13, so it is false
    // and the text is no wrapped result.
    int depth = 0;
    const char* end = text.data() + close;
    for (const char* p = text.data() + open; p < end; p++) {
        if (*p == '(') depth++;
        else if (*p == ')' && --depth == 0) return false;
    }
    return depth == 1 && *end == ')';
}

uint8_t c_measure_shape(std::string_view text)
{
    int depth = 0;
    // `lowest` records the deepest dip below zero: ")(" ends at depth 0 but dips to -1, so it does
    // not balance.
    int lowest = 0;
    for (char c : text) {
        if (c == '(') depth++;
        else if (c == ')' && --depth < lowest) lowest = depth;
    }
    uint8_t shape = depth == 0 && lowest == 0 ? C_TEXT_BALANCED : 0;
    if (c_is_wrapped_result(text)) shape |= C_TEXT_WRAPPED;
    return shape;
}

int32_t c_nesting_depth(std::string_view text)
{
    int32_t depth = 0;
    int32_t deepest = 0;
    for (char c : text) {
        if (c == '(' || c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
        } else if (c == ')' || c == ']' || c == '}') {
            // A stray closing sign may drive the depth negative; only the deepest positive level
            // is returned.
            depth--;
        }
    }
    return deepest;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A name followed by digits alone.
bool is_numbered_name(std::string_view text, std::string_view name)
{
    // At least one character must follow the name: "r12" matches "r", "r" alone does not.
    if (text.size() <= name.size() || text.substr(0, name.size()) != name) return false;
    for (char c : text.substr(name.size()))
        if (!is_digit(c)) return false;
    return true;
}

// The texts of number constants that the expression emitters write: "3",
// "-3", "3LL", "(int)3", "1.5", "1e+300", "ZD_INFINITY" and their kin.
bool is_number_text(std::string_view text)
{
    constexpr std::string_view int_cast = "(int)";
    // The "(int)" prefix is dropped before the checks, so "(int)-3" passes as well.
    if (text.substr(0, int_cast.size()) == int_cast) text.remove_prefix(int_cast.size());
    if (text == "ZD_INFINITY" || text == "ZD_NEG_INFINITY" || text == "(ZD_INFINITY-ZD_INFINITY)" ||
        text == "(-9223372036854775807LL-1)")
        return true;
    if (!text.empty() && text[0] == '-') text.remove_prefix(1);
    if (text.empty() || !is_digit(text[0])) return false;
    // A character check, not a parse: any text of digits, '.', 'e', '+', '-' and 'L' after a
    // leading digit passes, "1e+300" and "3LL" among them.
    for (char c : text)
        if (!is_digit(c) && c != '.' && c != 'e' && c != '+' && c != '-' && c != 'L') return false;
    return true;
}

}  // namespace

bool c_text_holds_settled_value(std::string_view text)
{
    if (text.empty() || is_number_text(text)) return true;
    for (std::string_view name : {"r", "p", "pt", "c", "zd_select", "_S"})
        if (is_numbered_name(text, name)) return true;
    return false;
}

std::string c_read_into_local(std::string_view text) { return compute_into_local(text, "__auto_type"); }

std::string c_shallow_value_text(const std::string& text, const char* type)
{
    // A text no longer than the limit cannot nest deeper than it, so the scan is skipped.
    if (text.size() <= size_t(c_deepest_value_text) || c_nesting_depth(text) <= c_deepest_value_text) return text;
    return compute_into_local(text, type);
}

// ---------------------------------------------------------------------------
// The result writer and slot results

void c_grow_text_buffer(CTextBuffer& buffer, size_t size)
{
    // Example: capacity 300 and size 1000 give 600, too small, so 1001; an empty buffer starts at
    // 256.
    size_t capacity = buffer.capacity * 2;
    if (capacity < first_text_capacity) capacity = first_text_capacity;
    if (capacity <= size) capacity = size + 1;
    // The former contents are dropped, not copied.
    buffer.data.reset(new char[capacity]);
    buffer.capacity = capacity;
}

void c_put_template(CResultWriter& out, const char* format, CShapedText a, CShapedText b)
{
    int used = 0;
    for (const char* p = format; *p; p++) {
        if (*p != '%') {
            *out.at++ = *p;
            continue;
        }
        // Each "%s" takes `a` first and `b` after; any other conversion letter is consumed and
        // writes nothing, and a '%' at the end stops the copy.
        char conversion = *++p;
        if (!conversion) break;
        if (conversion == '%') *out.at++ = '%';
        else if (conversion == 's') c_put_text(out, used++ == 0 ? a : b);
    }
}

bool c_keep_slot_text_shallow(uint32_t mode, int32_t slot)
{
    CTextBuffer& held = c_expression_texts.slots[slot];
    std::string_view text(held.data.get(), held.size);
    // Only a balanced text that nests past the limit is moved into a local; otherwise the slot is
    // left unchanged.
    if (!(c_expression_texts.slot_shapes[slot] & C_TEXT_BALANCED) || c_nesting_depth(text) <= c_deepest_value_text)
        return false;
    // The local's type follows the mode, so a floating-point value keeps long double.
    std::string name = compute_into_local(text, value_type_name(mode));
    std::memcpy(c_text_room(held, name.size()), name.c_str(), name.size() + 1);
    held.size = name.size();
    c_slot_texts[slot] = held.data.get();
    c_expression_texts.slot_shapes[slot] = C_TEXT_BALANCED;
    return true;
}

void c_set_template_result(CurrentOperand& operand, uint32_t mode, int32_t slot, const char* format, CShapedText a,
                           CShapedText b)
{
    // Room for both texts; c_start_result adds c_template_room for the template's fixed
    // characters.
    CResultWriter out = c_start_result(a.text.size() + b.text.size());
    c_put_template(out, format, a, b);
    c_set_slot_result(operand, mode, slot, out);
}
