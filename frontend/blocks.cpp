// The block statements. Compilation is single-pass: each opening statement
// pushes a level that records the number of the label its closing statement
// writes, and every forward jump goes to such a numbered label.
#include "frontend/blocks.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/backend_hooks.h"
#include "core/core_globals.h"
#include "core/error_state.h"
#include "core/memory_pools.h"
#include "frontend/conditions.h"
#include "frontend/expression_parts.h"
#include "frontend/expressions.h"
#include "frontend/frontend_globals.h"
#include "frontend/lexer.h"
#include "frontend/lists_maps.h"
#include "frontend/macros.h"
#include "frontend/operand_state.h"
#include "frontend/strings.h"

BlockStack block_stack;
int32_t if_end_labels[max_block_depth];
int32_t if_depth = 0;
SelectStack select_stack;
int32_t select_label_counter = 0;
int32_t case_label_counter = 0;
int32_t case_range_counter = 0;
char with_base_text[1024];
WithBaseCopy with_base_copy;

namespace {

// The end value of a For while its Step is read.
CurrentOperand saved_end_value;

void emit_marker() {
    if (!line_markers_suppressed) backend->emit_line_marker("DBL");
}

bool push_block(uint8_t kind, uint8_t flags, int32_t label, VariableRecord* counter = nullptr, int64_t step = 0) {
    if (block_stack.depth >= max_block_depth) {
        set_error(ERROR_SYNTAX);
        return false;
    }
    BlockLevel& level = block_stack.levels[block_stack.depth++];
    level.kind = kind;
    level.flags = flags;
    level.label = label;
    level.counter = counter;
    level.step = step;
    return true;
}

// Lowers the depth and returns the uncovered level (null on an empty stack).
BlockLevel* pop_block() {
    if (block_stack.depth == 0) return nullptr;
    return &block_stack.levels[--block_stack.depth];
}

BlockLevel* innermost_level() {
    return block_stack.depth ? &block_stack.levels[block_stack.depth - 1] : nullptr;
}

// The keyword's reader has read the operator after it: a word stays to be
// read (the lexer put it back), a sign or bracket is stepped back over; an
// operator word stays the current token. The statement's end there (the
// line's end, a ';' comment or a ':') leaves the keyword without its
// operand: ERROR_SYNTAX, since reading on would take the comment or the next
// statement for it. Returns false then.
bool step_back_after_keyword() {
    if (token_code == TOKEN_END) {
        set_error(ERROR_SYNTAX);
        return false;
    }
    if (token_code >= TOKEN_TO && token_code <= TOKEN_OR) return true;
    if (token_code != TOKEN_NO_OPERATOR) parse_pointer--;
    token_code = TOKEN_EXPRESSION_START;
    token_precedence = PRECEDENCE_NONE;
    return true;
}

bool is_loop_kind(uint8_t kind) {
    return kind == BLOCK_WHILE || kind == BLOCK_REPEAT || kind == BLOCK_FOR || kind == BLOCK_FOREACH;
}

// Walks the open blocks outward to the `count`-th loop: the bytes of the
// Select values pushed on the way, and the slot of a string base position to
// restore (the outermost wins). Returns the level, or null.
BlockLevel* find_loop(int64_t count, int32_t* bytes, int32_t* string_offset) {
    *bytes = 0;
    *string_offset = -1;
    int32_t select_index = select_stack.depth - 1;
    for (int32_t i = block_stack.depth - 1; i >= 0; i--) {
        BlockLevel& level = block_stack.levels[i];
        if (level.kind == BLOCK_CASE || level.kind == BLOCK_DEFAULT) {
            if (select_index >= 0 && (select_stack.levels[select_index].flags & SELECT_FLAG_STRING_BASE))
                *string_offset = *bytes;
            *bytes += 8;
            select_index--;
        } else if (level.kind == BLOCK_SELECT) {
            select_index--;
        } else if (is_loop_kind(level.kind)) {
            if (--count == 0) return &level;
        }
    }
    return nullptr;
}

bool operand_is_string() {
    return current_operand.kind == OPERAND_STRING || (current_operand.flags & OP_STRING);
}

// One value of a Case list into the current operand; checks its type
// against the selector's.
bool compile_case_value(const SelectLevel& select) {
    token_code = TOKEN_EXPRESSION_START;
    token_precedence = PRECEDENCE_NONE;
    case_value_depth++;
    compile_expression(EXPR_RESET_REGISTERS | EXPR_KEEP_STRING_BASE | EXPR_KEEP_FPU_RESULT, 0);
    case_value_depth--;
    if (error_number) return false;
    if (current_operand.kind == OPERAND_NONE) {
        set_error(ERROR_SYNTAX);
        return false;
    }
    bool string_selector = (select.flags & SELECT_FLAG_STRING) != 0;
    if (!string_selector && operand_is_string()) {
        set_error_format(ERROR_NUMBER_EXPECTED_NOT_STRING, "Case");
        return false;
    }
    if (string_selector && !operand_is_string()) {
        set_error_format(ERROR_STRING_EXPECTED_NOT_NUMBER, "Case");
        return false;
    }
    if (refuse_structure_as_number()) return false;
    if (token_code != ',' && token_code != TOKEN_TO && token_code != TOKEN_END) {
        set_error(ERROR_SYNTAX);
        return false;
    }
    if (string_selector) copy_fixed_string_to_stack();
    return true;
}

// A Case's list of values, read for the look-ahead that tells whether it
// makes a call.
void read_case_value_list() {
    for (;;) {
        const char* start = parse_pointer;
        token_code = TOKEN_EXPRESSION_START;
        token_precedence = PRECEDENCE_NONE;
        case_value_depth++;
        compile_expression(EXPR_RESET_REGISTERS | EXPR_KEEP_STRING_BASE | EXPR_KEEP_FPU_RESULT, 0);
        case_value_depth--;
        if (error_number || parse_pointer == start || (token_code != ',' && token_code != TOKEN_TO)) return;
    }
}

// A string selector read in place (a variable's text, its address pushed)
// is assigned, and its text freed, by a call that assigns the variable. The
// selector is read at Select, so before the first Case whose values make a
// call its text is kept as it was (x64 copies it onto the string stack;
// C copied it at Select).
void keep_selector_before_call(SelectLevel& select) {
    if ((select.flags & (SELECT_FLAG_STRING | SELECT_FLAG_STRING_BASE)) != SELECT_FLAG_STRING) return;
    if (!std::strchr(parse_pointer, '(') || !reading_makes_call(read_case_value_list)) return;
    if (backend->keep_selector_text(&select)) select.flags |= SELECT_FLAG_STRING_BASE | SELECT_FLAG_STRING_KEPT;
}

}  // namespace

int32_t take_block_label_number() {
    return backend->take_label_number(LABEL_FOR_BLOCK);
}

void reset_block_state() {
    block_stack.depth = 0;
    if_depth = 0;
    select_stack.depth = 0;
    select_label_counter = 0;
    case_label_counter = 0;
    case_range_counter = 0;
    with_base_text[0] = 0;
    with_base_copy = WithBaseCopy{};
    reset_condition_state();
}

int32_t innermost_block_kind() {
    BlockLevel* level = innermost_level();
    return level ? level->kind : 0;
}

int32_t block_stack_depth() { return block_stack.depth; }

void report_open_block() {
    if (error_number) return;
    if (BlockLevel* level = innermost_level()) {
        switch (level->kind) {
        case BLOCK_IF: set_error_format(ERROR_END_CONDITION_KEYWORD_MISSING, "EndIf"); break;
        case BLOCK_WHILE: set_error_format(ERROR_END_CONDITION_KEYWORD_MISSING, "Wend"); break;
        case BLOCK_REPEAT: set_error_format(ERROR_END_CONDITION_KEYWORD_MISSING, "Until"); break;
        case BLOCK_SELECT: set_error_format(ERROR_END_CONDITION_KEYWORD_MISSING, "EndSelect"); break;
        case BLOCK_FOR: case BLOCK_FOREACH: set_error_format(ERROR_END_CONDITION_KEYWORD_MISSING, "Next"); break;
        default: set_error(ERROR_UNFINISHED_CONDITION); break;
        }
        return;
    }
    if (in_with) set_error_format(ERROR_END_KEYWORD_MISSING, "With");
}

// ---------------------------------------------------------------------------
// If, ElseIf, Else, EndIf

// if_statement: "If" expression statements {elseif_statement statements} [else_statement statements] endif_statement
void compile_if_statement(int32_t) {
    emit_marker();
    if (if_depth >= max_block_depth) {
        set_error(ERROR_SYNTAX);
        return;
    }
    int32_t end_label = take_block_label_number();
    int32_t false_label = take_block_label_number();
    if_end_labels[if_depth++] = end_label;
    if (!push_block(BLOCK_IF, 0, false_label)) return;
    if (compile_block_condition()) backend->emit_if_test(current_operand, expression_mode, false_label, 0);
}

// elseif_statement: "ElseIf" expression
void compile_elseif_statement(int32_t) {
    BlockLevel* level = pop_block();
    if (!level) {
        set_error(ERROR_ELSE_WITHOUT_IF);
        return;
    }
    if (level->kind == BLOCK_ELSE) {
        set_error(ERROR_ELSEIF_AFTER_ELSE);
        return;
    }
    if (level->kind != BLOCK_IF) {
        set_error(ERROR_END_CONDITION_OPERAND_EXPECTED);
        return;
    }
    uint8_t flags = level->flags | BLOCK_FLAG_ELSEIF;
    int32_t false_label = level->label;
    int32_t label = take_block_label_number();
    backend->emit_if_branch_end(if_end_labels[if_depth - 1], false_label);
    emit_marker();
    push_block(BLOCK_IF, flags, label);
    if (compile_block_condition()) backend->emit_if_test(current_operand, expression_mode, label, 1);
}

// else_statement: "Else"
void compile_else_statement(int32_t) {
    BlockLevel* level = pop_block();
    if (!level) {
        set_error(ERROR_ELSE_WITHOUT_IF);
        return;
    }
    if (level->kind != BLOCK_IF) {
        set_error(ERROR_END_CONDITION_OPERAND_EXPECTED);
        return;
    }
    uint8_t flags = level->flags | BLOCK_FLAG_ELSE;
    int32_t false_label = level->label;
    int32_t label = take_block_label_number();
    backend->emit_if_branch_end(if_end_labels[if_depth - 1], false_label);
    emit_marker();
    push_block(BLOCK_ELSE, flags, label);
}

// endif_statement: "EndIf"
void compile_endif_statement(int32_t) {
    BlockLevel* level = pop_block();
    if (!level) {
        set_error(ERROR_ENDIF_WITHOUT_IF);
        return;
    }
    if (level->kind != BLOCK_IF && level->kind != BLOCK_ELSE) {
        set_error(ERROR_END_CONDITION_OPERAND_EXPECTED);
        return;
    }
    backend->emit_end_if(if_end_labels[if_depth - 1], level->label, level->flags);
    if_depth--;
    emit_marker();
}

// ---------------------------------------------------------------------------
// While, Wend, Repeat, Until, ForEver

// while_statement: "While" expression statements wend_statement
void compile_while_statement(int32_t) {
    int32_t label = take_block_label_number();
    if (!push_block(BLOCK_WHILE, 0, label)) return;
    backend->emit_while_begin(label);
    // Inside the loop, so that the marker runs on every iteration.
    emit_marker();
    if (compile_block_condition()) backend->emit_while_test(current_operand, expression_mode, label);
}

// wend_statement: "Wend"
void compile_wend_statement(int32_t) {
    BlockLevel* level = pop_block();
    if (!level) {
        set_error(ERROR_WEND_WITHOUT_WHILE);
        return;
    }
    if (level->kind != BLOCK_WHILE) {
        set_error(ERROR_END_CONDITION_OPERAND_EXPECTED);
        return;
    }
    emit_marker();
    backend->emit_wend(level->label);
}

// repeat_statement: "Repeat" statements (until_statement | forever_statement)
void compile_repeat_statement(int32_t) {
    int32_t label = take_block_label_number();
    if (!push_block(BLOCK_REPEAT, 0, label)) return;
    backend->emit_repeat_begin(label);
    emit_marker();
}

// until_statement: "Until" expression
void compile_until_statement(int32_t) {
    if (block_stack.depth == 0) {
        set_error(ERROR_UNTIL_WITHOUT_REPEAT);
        return;
    }
    emit_marker();
    BlockLevel* level = pop_block();
    if (level->kind != BLOCK_REPEAT) {
        set_error(ERROR_END_CONDITION_OPERAND_EXPECTED);
        return;
    }
    int32_t label = level->label;
    backend->emit_until_begin(label, level->flags & BLOCK_FLAG_CONTINUE);
    // The loop repeats while the condition is false.
    if (compile_block_condition()) backend->emit_until_test(current_operand, expression_mode, label);
}

// forever_statement: "ForEver"
void compile_forever_statement(int32_t) {
    BlockLevel* level = pop_block();
    if (!level) {
        set_error(ERROR_FOREVER_WITHOUT_REPEAT);
        return;
    }
    if (level->kind != BLOCK_REPEAT) {
        set_error(ERROR_END_CONDITION_OPERAND_EXPECTED);
        return;
    }
    emit_marker();
    backend->emit_forever(level->label, level->flags & BLOCK_FLAG_CONTINUE);
}

// ---------------------------------------------------------------------------
// For, Next

static bool step_fits_counter(const VariableRecord* counter, int64_t step) {
    int width = counter->pointer ? 8 : counter->width;
    if (width >= 8 || width <= 0) return true;
    bool is_unsigned = !counter->pointer && (counter->type == TYPE_CHARACTER || counter->type == TYPE_ASCII ||
                                             counter->type == TYPE_UNICODE);
    int64_t limit = (int64_t)1 << (width * 8 - (is_unsigned ? 0 : 1));
    if (is_unsigned) return step > -limit && step < limit;
    return step >= -limit && step < limit;
}

// for_statement: "For" target "=" expression "To" expression ["Step" constant] statements next_statement
void compile_for_statement(int32_t) {
    if (!step_back_after_keyword()) return;
    char* counter_start = parse_pointer;
    emit_marker();
    if (*counter_start == '#') {
        set_error(ERROR_ILLEGAL_FOR_EXPRESSION);
        return;
    }
    compile_expression_statement(counter_start);
    if (error_number) return;
    if (!expression_finished) {
        set_error(ERROR_ILLEGAL_FOR_EXPRESSION);
        return;
    }
    // The counter: the target read again, without code.
    char* after_start = parse_pointer;
    int32_t after_token = token_code, after_precedence = token_precedence;
    parse_pointer = counter_start;
    token_code = TOKEN_EXPRESSION_START;
    no_output_depth++;
    compile_operand();
    no_output_depth--;
    VariableRecord* counter = current_variable;
    int32_t counter_kind = current_operand.kind;
    uint32_t counter_flags = current_operand.flags;
    parse_pointer = after_start;
    token_code = after_token;
    token_precedence = after_precedence;
    if (error_number) return;
    if (counter_kind == OPERAND_VARIABLE && (counter_flags & OP_FLOAT)) {
        set_error(ERROR_FOR_INTEGER_ASSIGNMENT_EXPECTED);
        return;
    }
    if (!counter || counter_kind != OPERAND_VARIABLE || (counter_flags & (OP_STRUCTURE | OP_STRING))) {
        set_error(ERROR_STRUCTURED_FOR_COUNTER);
        return;
    }
    if (token_code != TOKEN_TO) {
        set_error(ERROR_TO_EXPECTED_AFTER_FOR);
        return;
    }
    int32_t loop_label = take_block_label_number();
    backend->emit_for_begin(loop_label, !line_markers_suppressed);

    compile_expression(EXPR_RESET_REGISTERS | EXPR_NUMERIC_ONLY | EXPR_KEEP_FPU_RESULT, 0);
    if (error_number) return;
    if (current_operand.kind == OPERAND_NONE) {
        set_error(ERROR_SYNTAX);
        return;
    }
    // The step decides the exit test's direction; it is read before the
    // test is written, so the end value waits in a copy meanwhile.
    int64_t step = 1;
    if (token_code == TOKEN_STEP) {
        copy_operand(&saved_end_value, &current_operand);
        uint32_t saved_mode = expression_mode;
        token_code = TOKEN_EXPRESSION_START;
        token_precedence = PRECEDENCE_NONE;
        compile_expression(EXPR_DRY_RUN, 0);
        bool is_integer_constant = !error_number && current_operand.kind == OPERAND_CONSTANT &&
                                   !(current_operand.flags & OP_FLOAT);
        if (!is_integer_constant) {
            clear_error_state();
            set_error(ERROR_INTEGER_CONSTANT_EXPECTED_AFTER_STEP);
            return;
        }
        // Kept 64 bits wide: a quad step is added whole. A narrower counter
        // takes only a step its own width can hold (signed, or as a
        // magnitude for the unsigned types).
        step = current_operand.constant;
        if (!step_fits_counter(counter, step)) {
            set_error(ERROR_INTEGER_CONSTANT_EXPECTED_AFTER_STEP);
            return;
        }
        copy_operand(&current_operand, &saved_end_value);
        expression_mode = saved_mode;
    } else if (token_code != TOKEN_END) {
        set_error(ERROR_SYNTAX);
        return;
    }
    int32_t next_label = take_block_label_number();
    backend->emit_for_test(current_operand, expression_mode, counter, step < 0 ? 1 : 0, next_label);
    push_block(BLOCK_FOR, 0, next_label, counter, step);
}

// next_statement: "Next" [target | list_or_map]
void compile_next_statement(int32_t) {
    BlockLevel* level = pop_block();
    if (!level) {
        set_error(ERROR_NEXT_WITHOUT_FOR);
        return;
    }
    bool names_counter = token_code != TOKEN_END;
    if (names_counter && !step_back_after_keyword()) return;
    if (level->kind != BLOCK_FOR && level->kind != BLOCK_FOREACH) {
        set_error(ERROR_END_CONDITION_OPERAND_EXPECTED);
        return;
    }
    emit_marker();
    if (level->kind == BLOCK_FOREACH) {
        compile_foreach_next(level, names_counter);
        return;
    }
    if (names_counter) {
        no_output_depth++;
        compile_operand();
        no_output_depth--;
        if (error_number) return;
        if (current_operand.kind != OPERAND_VARIABLE || current_variable != level->counter) {
            set_error(ERROR_WRONG_NEXT_VARIABLE);
            return;
        }
    }
    backend->emit_next(current_operand, level->counter, level->step, level->label - 1, level->label);
}

// ---------------------------------------------------------------------------
// Select, Case, Default, EndSelect

// select_statement: "Select" expression {case_statement statements} [default_statement statements] endselect_statement
void compile_select_statement(int32_t) {
    emit_marker();
    if (!step_back_after_keyword()) return;
    if (select_stack.depth >= max_block_depth) {
        set_error(ERROR_SYNTAX);
        return;
    }
    SelectLevel& select = select_stack.levels[select_stack.depth++];
    select.end_label = ++select_label_counter;
    select.pending_case = 0;
    select.flags = 0;
    select.size = 8;
    if (!push_block(BLOCK_SELECT, 0, select.end_label)) return;
    compile_expression(EXPR_RESET_REGISTERS | EXPR_KEEP_STRING_BASE | EXPR_KEEP_FPU_RESULT, 0);
    if (error_number) return;
    if (current_operand.kind == OPERAND_NONE) {
        set_error(ERROR_SYNTAX);
        return;
    }
    if (operand_is_string()) {
        if (current_operand.flags & OP_LITERAL) {
            set_error(ERROR_LITERAL_STRING_AS_EXPRESSION);
            return;
        }
        select.flags |= SELECT_FLAG_STRING;
        // A fixed string need not end with a terminator: the Select keeps a
        // copy of it on the string stack.
        copy_fixed_string_to_stack();
        // A temporary stays on the string stack for the whole Select.
        if (current_operand.flags & OP_COMPUTED) select.flags |= SELECT_FLAG_STRING_BASE;
        select.stack_depth = backend->emit_select_push(current_operand, expression_mode, &select);
        return;
    }
    if (refuse_structure_as_number()) return;
    select.size = current_operand.size;
    if (current_operand.flags & OP_QUAD) select.flags |= SELECT_FLAG_WIDE;
    // A float selector keeps its fraction: 2.5 is not the Case 2 or 3.
    if (current_operand.flags & OP_FLOAT) {
        select.flags |= SELECT_FLAG_FLOAT;
        if (current_operand.flags & OP_DOUBLE) select.flags |= SELECT_FLAG_DOUBLE;
    }
    select.stack_depth = backend->emit_select_push(current_operand, expression_mode, &select);
}

// case_statement: "Case" case_value {"," case_value}
// case_value: constant ["To" constant]
void compile_case_statement(int32_t) {
    if (select_stack.depth == 0) {
        set_error(ERROR_CASE_WITHOUT_SELECT);
        return;
    }
    BlockLevel* level = innermost_level();
    if (level && level->kind == BLOCK_DEFAULT) {
        set_error(ERROR_DEFAULT_NOT_LAST);
        return;
    }
    if (!level || (level->kind != BLOCK_SELECT && level->kind != BLOCK_CASE)) {
        set_error(ERROR_END_CONDITION_OPERAND_EXPECTED);
        return;
    }
    if (!step_back_after_keyword()) return;
    SelectLevel& select = select_stack.levels[select_stack.depth - 1];
    if (level->kind == BLOCK_CASE) {
        emit_marker();
        backend->emit_case_close(&select);
    }
    emit_marker();
    // The body's label and the next case's label both come fresh from the
    // counter, so that a Select nested in a case body never reuses them.
    int32_t body_label = ++case_label_counter;
    int32_t next_label = ++case_label_counter;
    level->kind = BLOCK_CASE;
    keep_selector_before_call(select);
    bool body_jumps = false;
    int continued = 0;
    for (;;) {
        if (!compile_case_value(select)) return;
        if (token_code == TOKEN_TO) {
            if (select.flags & SELECT_FLAG_STRING) {
                set_error(ERROR_SYNTAX);
                return;
            }
            int64_t lower_place =
                backend->emit_case_range_start(current_operand, expression_mode, &select, continued);
            if (!compile_case_value(select)) return;
            if (token_code == TOKEN_TO) {
                set_error(ERROR_SYNTAX);
                return;
            }
            bool last = token_code != ',';
            int32_t range_label = last ? 0 : ++case_range_counter;
            backend->emit_case_range_end(current_operand, expression_mode, &select, lower_place, last, body_label,
                                         next_label,
                                         range_label);
            if (!last) body_jumps = true;
        } else {
            bool last = token_code != ',';
            backend->emit_case_value(current_operand, expression_mode, &select, continued, last, body_label,
                                     next_label);
            if (!last) body_jumps = true;
        }
        continued = 1;
        if (token_code != ',') break;
    }
    backend->emit_case_body(&select, body_jumps, body_label);
    select.pending_case = next_label;
}

// default_statement: "Default"
void compile_default_statement(int32_t) {
    BlockLevel* level = innermost_level();
    if (select_stack.depth == 0 || !level || (level->kind != BLOCK_SELECT && level->kind != BLOCK_CASE)) {
        set_error(ERROR_DEFAULT_WITHOUT_SELECT);
        return;
    }
    if (level->kind == BLOCK_SELECT) {
        set_error(ERROR_DEFAULT_WITHOUT_CASE);
        return;
    }
    SelectLevel& select = select_stack.levels[select_stack.depth - 1];
    emit_marker();
    backend->emit_case_close(&select);
    emit_marker();
    select.pending_case = ++case_label_counter;
    level->kind = BLOCK_DEFAULT;
}

// endselect_statement: "EndSelect"
void compile_endselect_statement(int32_t) {
    if (select_stack.depth == 0) {
        set_error(ERROR_ENDSELECT_WITHOUT_SELECT);
        return;
    }
    BlockLevel* level = pop_block();
    if (!level || (level->kind != BLOCK_SELECT && level->kind != BLOCK_CASE && level->kind != BLOCK_DEFAULT)) {
        set_error(ERROR_END_CONDITION_OPERAND_EXPECTED);
        return;
    }
    SelectLevel& select = select_stack.levels[select_stack.depth - 1];
    if (select.pending_case) {
        backend->emit_end_select(&select, level->kind == BLOCK_CASE);
        emit_marker();
    }
    backend->emit_select_drop(&select);
    select_stack.depth--;
}

// ---------------------------------------------------------------------------
// Break, Continue

// break_statement: "Break" [constant]
void compile_break_statement(int32_t) {
    emit_marker();
    int64_t count = 1;
    if (token_code != TOKEN_END) {
        if (!step_back_after_keyword()) return;
        compile_expression(EXPR_DRY_RUN, 0);
        if (error_number) return;
        if (current_operand.kind != OPERAND_CONSTANT || (current_operand.flags & OP_FLOAT)) {
            set_error(ERROR_BREAK_INTEGER_CONSTANT_EXPECTED);
            return;
        }
        count = current_operand.constant;
        if (count < 1) {
            set_error(ERROR_BREAK_LEVEL_BELOW_ONE);
            return;
        }
    }
    int32_t bytes = 0, string_offset = -1;
    BlockLevel* loop = find_loop(count, &bytes, &string_offset);
    if (!loop) {
        set_error(ERROR_BREAK_LEVEL_TOO_HIGH);
        return;
    }
    backend->emit_break(loop, string_offset, bytes);
}

// continue_statement: "Continue"
void compile_continue_statement(int32_t) {
    if (token_code != TOKEN_END) {
        set_error(ERROR_GARBAGE_AT_END_OF_LINE);
        return;
    }
    emit_marker();
    int32_t bytes = 0, string_offset = -1;
    BlockLevel* loop = find_loop(1, &bytes, &string_offset);
    if (!loop) {
        set_error(ERROR_CONTINUE_OUTSIDE_LOOP);
        return;
    }
    if (loop->kind == BLOCK_REPEAT) loop->flags |= BLOCK_FLAG_CONTINUE;
    backend->emit_continue(loop, string_offset, bytes);
}

// ---------------------------------------------------------------------------
// With, EndWith

// with_statement: "With" ["*"] operand_text statements endwith_statement
void compile_with_statement(int32_t) {
    if (in_with) {
        set_error_format(ERROR_CANNOT_BE_NESTED, "With");
        return;
    }
    if (expansion_pending) {
        set_error(ERROR_WITH_IN_MACRO);
        return;
    }
    // The base starts with a name or a pointer.
    if (token_code == '*') parse_pointer--;
    else if (token_code != TOKEN_NO_OPERATOR) {
        set_error(ERROR_SYNTAX);
        return;
    }
    skip_blanks();
    // The text runs to the end of the statement (strings and character
    // literals stepped over, "::" kept).
    char* start = parse_pointer;
    char* p = start;
    while (*p && *p != STATEMENT_SEPARATOR && *p != ';') {
        if (*p == '"' || *p == '\'') {
            char quote = *p++;
            while (*p && *p != quote) p++;
            if (*p) p++;
            continue;
        }
        if (*p == ':') {
            if (p[1] != ':') {
                set_error(ERROR_COLON_AFTER_WITH);
                return;
            }
            p += 2;
            continue;
        }
        p++;
    }
    char* end = p;
    while (end > start && (end[-1] == ' ' || end[-1] == '\t')) end--;
    size_t length = static_cast<size_t>(end - start);
    if (length == 0) {
        set_error(ERROR_SYNTAX);
        return;
    }
    if (length >= sizeof with_base_text) {
        set_error_format(ERROR_TEXT_TOO_LONG, "With expression", int(sizeof with_base_text - 1));
        return;
    }
    std::memcpy(with_base_text, start, length);
    with_base_text[length] = 0;
    parse_pointer = p;
    read_operator();
    refuse_word_operator();
    if (error_number) return;
    in_with = 1;
}

// endwith_statement: "EndWith"
void compile_endwith_statement() {
    in_with = 0;
    with_base_text[0] = 0;
    // The statements after EndWith on its line are read without the base.
    parse_pointer = locate_in_original_text(parse_pointer);
    with_base_copy = WithBaseCopy{};
}

namespace {

// Whether the "\" at p begins a field access of the With base: it stands at
// the start of the text, or after a byte that cannot end an operand (a
// blank, an operator, a bracket that opens; not a name character, "]" or ")").
bool begins_field_access(const char* text, const char* p) {
    if (p == text) return true;
    const unsigned char before = static_cast<unsigned char>(p[-1]);
    return !identifier_chars[before] && before != ']' && before != ')';
}

// Steps over an inline line after "!" or a comment at p: each runs to the
// next statement of a macro expansion or to the end of the text.
const char* skip_to_next_expanded_statement(const char* p) {
    while (*p && *p != STATEMENT_SEPARATOR) p++;
    return p;
}

// The offsets, in `text`, of each "\" that begins a field access, from
// statement to statement up to the end of the text: string literals,
// character constants, comments and inline lines are stepped over.
std::vector<size_t> find_field_accesses(const char* text) {
    std::vector<size_t> offsets;
    const char* p = text;
    bool statement_begins = true;
    while (*p) {
        if (statement_begins) {
            statement_begins = false;
            while (*p == ' ' || *p == '\t') p++;
            if (*p == '!') p = skip_to_next_expanded_statement(p);
            continue;
        }
        const char c = *p;
        if (c == '"' || c == '\'') {
            p = skip_quoted(text, p);
        } else if (c == ';') {
            p = skip_to_next_expanded_statement(p);
        } else if (c == STATEMENT_SEPARATOR) {
            p++;
            statement_begins = true;
        } else if (c == ':') {
            statement_begins = p[1] != ':';
            p += statement_begins ? 1 : 2;
        } else {
            if (c == '\\' && begins_field_access(text, p)) offsets.push_back(static_cast<size_t>(p - text));
            p++;
        }
    }
    return offsets;
}

bool lies_within(const char* p, const char* text, size_t length) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t start = reinterpret_cast<uintptr_t>(text);
    return at >= start && at <= start + length;
}

}  // namespace

bool insert_with_base() {
    if (!in_with || !with_base_text[0]) return false;
    // A statement of a line already read so.
    WithBaseCopy& copy = with_base_copy;
    if (copy.text && lies_within(parse_pointer, copy.text, copy.length) &&
        (!copy.field_offsets.empty() || copy.line_serial == total_lines))
        return false;
    char* original = parse_pointer;
    copy.original = original;
    copy.field_offsets = find_field_accesses(original);
    copy.line_serial = total_lines;
    const size_t original_length = std::strlen(original);
    if (copy.field_offsets.empty()) {
        copy.text = original;
        copy.length = original_length;
        return false;
    }
    const size_t base_length = std::strlen(with_base_text);
    copy.base_length = base_length;
    std::string text;
    text.reserve(original_length + copy.field_offsets.size() * base_length);
    size_t taken = 0;
    for (size_t offset : copy.field_offsets) {
        text.append(original + taken, offset - taken);
        text += with_base_text;
        taken = offset;
    }
    text.append(original + taken, original_length - taken);
    // Two NULs, as after a macro expansion: the lexer may step over the first.
    char* made = static_cast<char*>(pool_alloc(text.size() + 2));
    std::memcpy(made, text.data(), text.size());
    made[text.size()] = 0;
    made[text.size() + 1] = 0;
    copy.text = made;
    copy.length = text.size();
    parse_pointer = made;
    return true;
}

char* locate_in_original_text(char* position) {
    const WithBaseCopy& copy = with_base_copy;
    if (!position || copy.field_offsets.empty() || !lies_within(position, copy.text, copy.length + 1))
        return position;
    // Base k (from 0) stands in the copy at the offset of its "\" in the
    // original plus k bases; a position inside a base is its "\".
    const size_t at = static_cast<size_t>(position - copy.text);
    const size_t base_length = copy.base_length;
    size_t bases_before = 0;
    for (size_t offset : copy.field_offsets) {
        const size_t base_start = offset + bases_before * base_length;
        if (at < base_start) break;
        if (at < base_start + base_length) return copy.original + offset;
        bases_before++;
    }
    return copy.original + (at - bases_before * base_length);
}
