// The expression compiler: expressions are compiled as they are read, with
// the current operand describing the value computed so far, and the code of
// each operand and operator written at once through the back end. This file
// holds the entry (compile_expression) and the level parser; the operands
// are read in operands.cpp, the numeric chain of operators in
// numeric_chain.cpp, and a statement's assignment in assignment.cpp.
#include "frontend/expressions.h"

#include <cstdint>

#include "core/backend_hooks.h"
#include "core/core_globals.h"
#include "core/error_state.h"
#include "frontend/blocks.h"
#include "frontend/expression_parts.h"
#include "frontend/frontend_globals.h"
#include "frontend/lexer.h"
#include "frontend/literal_strings.h"
#include "frontend/operand_state.h"
#include "frontend/strings.h"
#include "frontend/symbols.h"

int32_t condition_index = 0;
int32_t comparisons_allowed = 0;
int32_t parentheses_depth = 0;
int32_t expression_finished = 0;
int32_t address_of_depth = 0;
int32_t constant_declaration_open = 0;
int32_t expression_depth = 0;

namespace {

int32_t dry_run_depth = 0;
EvaluationState dry_run_state;

}  // namespace

int32_t open_parentheses_count() { return parentheses_depth; }

int32_t current_expression_depth() { return expression_depth; }

void reset_expression_compiler() {
    condition_index = 0;
    comparisons_allowed = 0;
    parentheses_depth = 0;
    expression_finished = 0;
    dry_run_depth = 0;
    expression_depth = 0;
    constant_declaration_open = 0;
    address_of_depth = 0;
    reset_operand_state();
    reset_parser_state();
}

// ---------------------------------------------------------------------------
// Entry

namespace {
void compile_operand_and_chain();
}  // namespace

void begin_dry_run() {
    if (dry_run_depth++ == 0) backend->save_evaluation_state(&dry_run_state);
    no_output_depth++;
}

void end_dry_run() {
    no_output_depth--;
    if (--dry_run_depth == 0) backend->restore_evaluation_state(&dry_run_state, 0);
}

void begin_look_ahead(LookAhead* look) {
    look->mark = mark_lexer();
    look->operand = take_spare_operand();
    copy_operand(look->operand, &current_operand);
    look->error = error_number;
    look->mode = expression_mode;
    backend->save_evaluation_state(&look->evaluation);
    no_output_depth++;
    suppress_errors++;
}

void end_look_ahead(const LookAhead& look) {
    suppress_errors--;
    no_output_depth--;
    rewind_lexer(look.mark);
    copy_operand(&current_operand, look.operand);
    give_back_spare_operand();
    error_number = look.error;
    expression_mode = look.mode;
    backend->restore_evaluation_state(&look.evaluation, EVALUATION_RESTORE_PLACE);
}

// expression: [Not] operand operator_chain
int compile_expression(uint32_t options, uint32_t mode) {
    if (token_code == TOKEN_END) {
        set_error(ERROR_SYNTAX);
        return 0;
    }
    ExpressionFrame frame;
    open_expression(options, mode, &frame);
    // The logical words XOr, Not, And and Or have neighbouring codes.
    static_assert(TOKEN_NOT == TOKEN_XOR + 1 && TOKEN_AND == TOKEN_XOR + 2 && TOKEN_OR == TOKEN_XOR + 3);
    if (uint32_t(token_code - TOKEN_XOR) <= uint32_t(TOKEN_OR - TOKEN_XOR)) {
        if (token_code == TOKEN_NOT) compile_condition(0);
        else set_error(ERROR_SYNTAX);
    } else if (!((options & EXPR_CONDITION) && compile_not_prefix())) {
        compile_operand_and_chain();
    }
    return close_expression(options, frame);
}

int compile_constant_for_type(int32_t type, uint32_t options) {
    uint32_t mode = MODE_PRESCAN;
    if (type == TYPE_FLOAT) mode = MODE_FLOAT;
    else if (type == TYPE_DOUBLE) mode = MODE_DOUBLE;
    return compile_expression(options | EXPR_CONSTANT, mode);
}

// not_prefix: Not condition
int compile_not_prefix() {
    // Only a word that starts with "N" can be Not: any other text is not
    // read ahead.
    const char* next = parse_pointer;
    while (*next == ' ' || *next == '\t') next++;
    if ((*next | 0x20) != 'n') return 0;
    LexerMark mark = mark_lexer();
    read_operator();
    if (token_code == TOKEN_NOT) {
        compile_condition(0);
        return 1;
    }
    rewind_lexer(mark);
    return 0;
}

// ---------------------------------------------------------------------------
// Level parser

namespace {

// first_operand: operand [Not condition | ("-" | "~") unary]
// The first operand of an expression (EXPRESSION_LEVEL_OPERAND), with a
// leading Not, "-" or "~".
void compile_first_operand() {
    current_operand.text[0] = 0;
    compile_operand();
    if (error_number || expression_finished) return;
    finish_first_operand();
}

}  // namespace

// A Not, "-" or "~" after an empty first operand.
void finish_first_operand() {
    if (token_code == TOKEN_NOT) {
        if (!operand_is_empty()) {
            set_error(ERROR_SYNTAX);
            return;
        }
        compile_condition(0);
        return;
    }
    if ((token_code == '-' || token_code == '~') && operand_is_empty() && !(current_operand.flags & OP_COMPUTED))
        compile_numeric_expression(PRECEDENCE_UNARY);
}

// operator_chain: {operator operand}
// The chain of operators after the operand (EXPRESSION_LEVEL_CHAIN).
void compile_operator_chain() {
    if (token_code == '-' && operand_is_empty()) compile_numeric_expression(PRECEDENCE_UNARY);
    while (token_precedence > PRECEDENCE_NONE && !error_number && !expression_finished) {
        if (operand_is_empty()) {
            set_error(ERROR_SYNTAX);
            return;
        }
        const char* before = parse_pointer;
        int32_t token_before = token_code;
        if (current_operand.kind == OPERAND_STRING) {
            compile_string_expression();
        } else {
            if (operand_is_structure_variable()) {
                set_error(ERROR_SYNTAX);
                return;
            }
            compile_numeric_expression(token_precedence);
        }
        // An operator that was refused while errors are suppressed (the
        // expression of a directive in a skipped region) is still the token:
        // going round again would never end.
        if (parse_pointer == before && token_code == token_before) return;
    }
}

namespace {

// The operand and the chain after it, each level entered as
// compile_expression_level enters it.
void compile_operand_and_chain() {
    if (error_number) return;
    {
        ExpressionDepthGuard depth;
        if (depth.refused) return;
        compile_first_operand();
    }
    if (expression_finished || error_number) return;
    ExpressionDepthGuard depth;
    if (depth.refused) return;
    compile_operator_chain();
}

}  // namespace

void compile_expression_level(int level) {
    if (error_number) return;
    ExpressionDepthGuard depth;
    if (depth.refused) return;
    if (level == EXPRESSION_LEVEL_FRESH_OPERAND) {
        current_operand.flags = 0;
        token_code = TOKEN_EXPRESSION_START;
        level = EXPRESSION_LEVEL_OPERAND;
    }
    if (level == EXPRESSION_LEVEL_OPERAND) {
        compile_first_operand();
        return;
    }
    if (level != EXPRESSION_LEVEL_CHAIN) {
        set_error(ERROR_SYNTAX);
        return;
    }
    compile_operator_chain();
}
