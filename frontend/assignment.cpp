// Assignment: the statement without keyword, whose first operand is read as
// its possible target, and the assignment or update that writes it.
#include <cstring>
#include <string>

#include "core/backend_hooks.h"
#include "core/core_globals.h"
#include "core/error_numbers.h"
#include "core/error_state.h"
#include "core/text_format.h"
#include "core/token_codes.h"
#include "frontend/arrays.h"
#include "frontend/expression_parts.h"
#include "frontend/expressions.h"
#include "frontend/frontend_globals.h"
#include "frontend/lexer.h"
#include "frontend/operand_state.h"
#include "frontend/strings.h"
#include "frontend/structures.h"
#include "frontend/variables.h"

namespace {

// The options of a statement's expression: each statement starts with a
// fresh register set.
constexpr uint32_t statement_expression_options = EXPR_RESET_REGISTERS | EXPR_NEW_STATEMENT;

// The current operand is the result of a call (a method call through an
// element or field stands alone as a statement, and is no target).
bool operand_is_call_result() {
    return current_operand.kind == OPERAND_REGISTER || (current_operand.flags & OP_COMPUTED);
}

// After a statement's first operand: an arithmetic operator (`n + 1`,
// `s$ + "x"`) makes the statement an update of that operand with the whole
// expression, as if written `n = n + 1`.
bool is_update_operator() {
    return token_precedence > PRECEDENCE_COMPARISON && token_code != '~' && !in_datasection;
}

// The right side of an assignment reads another field, an element or calls,
// which may move the base register of the target's address.
bool right_side_reads_through_base() {
    for (const char* p = parse_pointer; *p && *p != STATEMENT_SEPARATOR; p++) {
        if (*p == '"') {
            p++;
            while (*p && *p != '"') p++;
            if (!*p) break;
        } else if (*p == '(' || *p == '\\') {
            return true;
        }
    }
    return false;
}

// The right side may move the base register of an element or field target,
// or the threaded variables reload it.
bool right_side_may_move_base() { return thread_local_offset > 0 || right_side_reads_through_base(); }

// The target waits while the right side is computed: an element's or a
// field's address is kept on the machine stack when the right side may move
// the base register (an update reads the target again, which moves it too);
// a keyed map element's address always is.
void keep_target_address(TargetKind kind, bool update) {
    switch (kind) {
    case TARGET_ARRAY_ELEMENT:
        backend->arrays->prepare_element_target(current_operand);
        if (update || right_side_may_move_base()) save_target_element_address();
        break;
    case TARGET_LIST_MAP_ELEMENT:
        save_target_element_address();
        break;
    case TARGET_FIELD:
        if (update || right_side_may_move_base()) save_target_element_address();
        break;
    default:
        break;
    }
}

// target_statement: target ("=" | update_operator) ... | target
// The first operand of a statement read as a target: an assignment or an
// update follows, or it stands alone, where only a call or a typed name
// (which declares it) may.
void compile_target_statement(char* start, StatementTarget target) {
    const bool call_result = operand_is_call_result();
    // A method call through an element is never updated; through a variable
    // or field it is the left value of an expression.
    const bool element = target.kind == TARGET_ARRAY_ELEMENT || target.kind == TARGET_LIST_MAP_ELEMENT;
    const bool update = is_update_operator() && (element || !call_result);
    if (token_code == '=' || update) {
        if (call_result) {
            set_error(ERROR_SYNTAX);
            return;
        }
        keep_target_address(target.kind, update);
        compile_assignment_statement(start, target.kind);
        element_address_saved = 0;
        return;
    }
    if (token_code == TOKEN_END && !call_result && !target.typed) set_error(ERROR_SYNTAX);
}

// The first operand, as a possible target, and the chain after it, each
// level entered as compile_expression_level enters it.
void compile_statement_operands(char* start) {
    if (error_number) return;
    {
        ExpressionDepthGuard depth;
        if (depth.refused) return;
        current_operand.text[0] = 0;
        const StatementTarget target = compile_statement_operand();
        if (error_number || expression_finished) return;
        if (target.kind != TARGET_NONE) compile_target_statement(start, target);
        if (error_number || expression_finished) return;
        finish_first_operand();
    }
    if (expression_finished || error_number) return;
    ExpressionDepthGuard depth;
    if (depth.refused) return;
    compile_operator_chain();
}

}  // namespace

// expression_statement: target_statement | expression
// A statement without keyword from `start` (the parse pointer): an
// assignment, an update or an expression compiled for what it does (a call).
// Returns 1 when no error is set.
int compile_expression_statement(char* start) {
    parse_pointer = start;
    ExpressionFrame frame;
    open_expression(statement_expression_options, MODE_INTEGER, &frame);
    compile_statement_operands(start);
    return close_expression(statement_expression_options, frame);
}

namespace {

// Room on the stack for an assignment target's text; a longer one is
// copied into a block of its own (see keep_target_text).
constexpr size_t target_text_size = 512;
static_assert(sizeof current_operand.text >= target_text_size + sizeof(uint64_t),
              "the operand's text is read a word at a time up to the target's room");

// The operand's text copied into `out` (target_text_size bytes) as far as
// the room holds; returns its length, which is the room's when the text may
// go on past it. Eight bytes are moved at a time, each word stored before
// it is tested for the end byte (the operand's text buffer is far larger
// than the room, so whole words are read within it).
size_t copy_target_text(char* out, const char* text) {
    constexpr size_t word_size = sizeof(uint64_t);
    constexpr size_t room = target_text_size - 1;
    size_t length = 0;
    while (length + word_size <= room) {
        uint64_t word;
        std::memcpy(&word, text + length, word_size);
        std::memcpy(out + length, &word, word_size);
        if (uint64_t end = zero_byte_marks(word)) return length + size_t(__builtin_ctzll(end) / 8);
        length += word_size;
    }
    while (length < room && text[length]) {
        out[length] = text[length];
        length++;
    }
    out[length] = 0;
    return length;
}

// The error of assigning the current operand (the value) to a target that
// is no structure, or 0.
int assigned_value_error(uint32_t target_flags) {
    const uint32_t flags = current_operand.flags;
    const int32_t kind = current_operand.kind;
    // Numbers on both sides, no structure and no pointer: nothing below
    // refuses the assignment.
    constexpr uint32_t checked_flags = OP_STRUCTURE | OP_POINTER | OP_STRING;
    if (!((target_flags | flags) & checked_flags) && kind != OPERAND_STRING && kind != OPERAND_NONE) return 0;
    const bool value_is_string = kind == OPERAND_STRING || (flags & OP_STRING);
    const bool target_is_string = (target_flags & OP_STRING) != 0;
    if (flags & OP_STRUCTURE) return ERROR_VALUE_ASSIGNED_TO_STRUCTURE;
    if ((target_flags & OP_POINTER) && (flags & OP_FLOAT)) return ERROR_POINTER_ASSIGNED_TO_FLOAT;
    if ((target_flags & OP_FLOAT) && (flags & OP_POINTER)) return ERROR_POINTER_ASSIGNED_TO_FLOAT;
    if (target_is_string && !value_is_string) return ERROR_NUMBER_INTO_STRING_VARIABLE;
    if (!target_is_string && value_is_string) return ERROR_STRING_INTO_NUMERIC_VARIABLE;
    if (kind == OPERAND_NONE) return ERROR_SYNTAX;
    return 0;
}

}  // namespace

// assignment_statement: target "=" expression | target update_operator expression
// The target is the current operand; the parse pointer is at its "=" or
// update operator, and `start` at the statement's first operand.
void compile_assignment_statement(char* start, TargetKind kind) {
    // A whole array is read as its pointer, which an assignment would overwrite.
    if (current_operand.kind == OPERAND_CONSTANT || (current_operand.flags & OP_WHOLE_ARRAY) ||
        (current_operand.kind == OPERAND_STRING && (current_operand.flags & OP_LITERAL))) {
        set_error(ERROR_SYNTAX);
        return;
    }
    if (in_datasection) {
        set_error(ERROR_CODE_IN_DATASECTION);
        return;
    }
    char target_text[target_text_size];
    std::string long_target_text;
    ExpressionTarget target;
    target.text_length = copy_target_text(target_text, current_operand.text);
    target.text = target_text;
    if (target.text_length == target_text_size - 1 && current_operand.text[target.text_length]) {
        long_target_text = current_operand.text;
        target.text_length = long_target_text.size();
        target.text = long_target_text.c_str();
    }
    target.kind = current_operand.kind;
    target.size = current_operand.size;
    target.flags = current_operand.flags;
    target.fixed_length = (target.flags & OP_FIXED_STRING) ? current_operand.size / 2 : 0;
    // The variable itself is the target; a field or an element is reached
    // through a base of its own.
    target.variable = kind == TARGET_VARIABLE ? current_variable : nullptr;
    target.value_moves_base = right_side_reads_through_base();
    target.base_saved = false;
    StructureRecord* target_structure = (target.flags & OP_STRUCTURE) ? current_type.structure : nullptr;
    uint32_t mode = MODE_INTEGER;
    if (target.flags & OP_FLOAT) mode = (target.flags & OP_DOUBLE) ? MODE_DOUBLE : MODE_FLOAT;
    else if (target.flags & OP_QUAD) mode = MODE_QUAD;

    // The right side, in the target's arithmetic; a float result stays on
    // the x87 stack for the store, a string on the string stack. An update
    // (`n + 1`) reads the whole statement again as its value.
    if (token_code != '=') {
        parse_pointer = start;
        token_code = TOKEN_EXPRESSION_START;
    }
    token_precedence = PRECEDENCE_NONE;
    uint32_t keep = (target.flags & OP_STRING) ? EXPR_KEEP_STRING_BASE : 0;
    compile_expression(EXPR_RESET_REGISTERS | EXPR_KEEP_FPU_RESULT | keep, mode);
    if (error_number) return;
    bool target_is_string = (target.flags & OP_STRING) != 0;
    if (target.flags & OP_STRUCTURE) {
        if (!(current_operand.flags & OP_STRUCTURE)) {
            set_error(ERROR_VALUE_ASSIGNED_TO_STRUCTURE);
            return;
        }
        if (!target_structure || current_type.structure != target_structure) {
            set_error(ERROR_STRUCTURED_COPY_MISMATCH);
            return;
        }
        // A structure copy: the source's address, then the target's bytes.
        take_place();
        backend->load_operand_address(current_operand);
        reload_saved_element_address();
        backend->copy_structure(current_operand, &target, target_structure);
        drop_saved_element_address();
        release_place();
        current_operand.kind = OPERAND_NONE;
        current_operand.flags = 0;
        expression_finished = 1;
        return;
    }
    if (int error = assigned_value_error(target.flags)) {
        set_error(error);
        return;
    }
    uint32_t saved_mode = expression_mode;
    expression_mode = mode;
    // A value in memory, or an integer register value for a float target,
    // is first loaded the way the target's arithmetic takes it.
    if (current_operand.kind == OPERAND_VARIABLE ||
        (current_operand.kind == OPERAND_REGISTER && (target.flags & OP_FLOAT) &&
         !(current_operand.flags & OP_FLOAT))) {
        take_place();
        load_left();
        release_place();
    }
    // A string value may be read through the base register itself: the back
    // end reads the target's address back after it.
    if (target_is_string) target.base_saved = element_address_saved != 0;
    else reload_saved_element_address();
    backend->assign_result(current_operand, expression_mode, &target);
    drop_saved_element_address();
    expression_mode = saved_mode;
    current_operand.kind = OPERAND_NONE;
    current_operand.flags = 0;
    expression_finished = 1;
}
