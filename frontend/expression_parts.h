// The parts the expression compiler's files share (frontend/expressions.cpp:
// the entry and the level parser; operands.cpp; numeric_chain.cpp;
// assignment.cpp). Not for other callers: they use frontend/expressions.h.
#pragma once

#include <cstdint>

#include "core/backend_hooks.h"
#include "core/core_globals.h"
#include "core/error_state.h"
#include "frontend/frontend_globals.h"
#include "frontend/expressions.h"
#include "frontend/lexer.h"
#include "frontend/literal_strings.h"
#include "frontend/operand_state.h"
#include "frontend/strings.h"

// The value of "#name = ..." is being compiled (no address may be taken).
extern int32_t constant_declaration_open;

// Every nested operand (parentheses, a sign, a call's arguments) enters
// compile_expression_level once; past this depth the expression is refused
// before the recursion can exhaust the stack.
constexpr int32_t max_expression_depth = 256;
extern int32_t expression_depth;

struct ExpressionDepthGuard {
    bool refused;
    ExpressionDepthGuard() : refused(expression_depth >= max_expression_depth) {
        if (refused) {
            // Also during a tentative parse: the real parse meets the same
            // depth and reports it there.
            set_error_text_always(ERROR_SYNTAX, "Too deeply nested expression. Please split it.");
        } else {
            expression_depth++;
        }
    }
    ~ExpressionDepthGuard() {
        if (!refused) expression_depth--;
    }
    ExpressionDepthGuard(const ExpressionDepthGuard&) = delete;
    ExpressionDepthGuard& operator=(const ExpressionDepthGuard&) = delete;
};

// What an expression keeps of the one around it and gives back at its end.
struct ExpressionFrame {
    int32_t comparisons_allowed;
    uint32_t mode;
    int32_t constant_mode;
};

// After the first operand: a Not, "-" or "~" that follows it when it is empty.
void finish_first_operand();
// The chain of operators after the first operand (EXPRESSION_LEVEL_CHAIN).
void compile_operator_chain();
// The first operand of a statement, read as its possible target.
StatementTarget compile_statement_operand();
// An assignment or update of the target in the current operand, of the
// kind `kind`; `start` is the statement's first operand (an update reads it
// again as its value).
void compile_assignment_statement(char* start, TargetKind kind);

// The seam, with nothing written where a back end leaves an entry empty.
inline void take_place() { backend->take_evaluation_place(expression_mode); }
inline void release_place() { backend->release_evaluation_place(expression_mode); }
// A 4-byte value taken into the arithmetic marks the expression
// (MODE_DWORD_LOADED), for both back ends alike.
inline void note_dword_operand() {
    if (current_operand.kind != OPERAND_CONSTANT && current_operand.size == 4) expression_mode |= MODE_DWORD_LOADED;
}
inline void load_left() {
    note_dword_operand();
    backend->load_left_operand(current_operand, expression_mode);
}

inline bool operand_is_empty() { return current_operand.kind == OPERAND_NONE; }

inline bool operand_is_structure_variable() {
    return current_operand.kind == OPERAND_VARIABLE && (current_operand.flags & OP_STRUCTURE);
}

// A whole structured variable in the current operand where a number is read
// (an operand of an operator, an index, a size, a truth value, a selector):
// sets the syntax error, as for one that starts a chain of operators, and
// returns true. Inline: every operand of a chain passes here.
inline bool refuse_structure_as_number() {
    if (!operand_is_structure_variable()) return false;
    set_error(ERROR_SYNTAX);
    return true;
}

// A float value that lies on the evaluation stack (not a constant, not memory).
inline bool operand_is_float_value() {
    return current_operand.kind == OPERAND_REGISTER && (current_operand.flags & OP_FLOAT);
}

// A dry run (EXPR_DRY_RUN) writes nothing and leaves the evaluation state as
// it found it.
void begin_dry_run();
void end_dry_run();

// A look-ahead: the text from the parse pointer is read without output and
// without errors, and what the reading moves of the statement's state (the
// lexer, the current operand, the error, the mode, the evaluation place) is
// put back at its end.
struct LookAhead {
    LexerMark mark;
    CurrentOperand* operand;
    int32_t error;
    uint32_t mode;
    EvaluationState evaluation;
};
void begin_look_ahead(LookAhead* look);
void end_look_ahead(const LookAhead& look);

// The start of an expression with `options` (EXPR_*) in arithmetic `mode`:
// the enclosing state is kept in `frame`. Inline, so that a caller's
// constant options fold.
[[gnu::always_inline]] inline void open_expression(uint32_t options, uint32_t mode, ExpressionFrame* frame) {
    frame->comparisons_allowed = comparisons_allowed;
    frame->mode = expression_mode;
    frame->constant_mode = constant_expression_mode;
    constant_expression_mode = (options & EXPR_CONSTANT) ? 1 : 0;
    if (options & EXPR_NEW_STATEMENT) {
        token_code = TOKEN_STATEMENT_START;
        token_precedence = PRECEDENCE_NONE;
        backend->restart_evaluation_places();
    }
    if (options & EXPR_DRY_RUN) begin_dry_run();
    if (options & EXPR_RESET_REGISTERS) backend->reset_evaluation_places();
    expression_mode = mode;
    current_operand.flags = 0;
    current_operand.text[0] = 0;
    expression_finished = 0;
    comparisons_allowed = (options & EXPR_CONDITION) ? 1 : 0;
}

// The end: the result closed as `options` ask, the enclosing state given
// back. Returns 1 when no error is set.
[[gnu::always_inline]] inline int close_expression(uint32_t options, const ExpressionFrame& frame) {
    if (!error_number) {
        if (current_operand.kind == OPERAND_STRING) close_string_result((options & EXPR_KEEP_STRING_BASE) != 0);
        if (!(options & EXPR_KEEP_FPU_RESULT) && operand_is_float_value()) {
            backend->discard_float_result();
            current_operand.kind = OPERAND_NONE;
        }
        if (options & (EXPR_INTEGER_ONLY | EXPR_NUMERIC_ONLY | EXPR_STRING_ONLY | EXPR_WHOLE_STATEMENT)) {
            bool is_string = current_operand.kind == OPERAND_STRING;
            if (options & EXPR_INTEGER_ONLY) {
                if (is_string || (current_operand.flags & OP_FLOAT)) set_error(ERROR_INTEGER_EXPRESSION_EXPECTED);
                else refuse_structure_as_number();
            } else if (options & EXPR_NUMERIC_ONLY) {
                if (is_string) set_error(ERROR_INTEGER_EXPRESSION_EXPECTED);
                else refuse_structure_as_number();
            } else if (options & EXPR_STRING_ONLY) {
                if (!is_string) set_error(ERROR_STRING_EXPRESSION_EXPECTED);
            }
            if (!error_number && (options & EXPR_WHOLE_STATEMENT) && token_code != TOKEN_END)
                set_error(ERROR_GARBAGE_AT_END_OF_LINE);
        }
    }
    if (options & EXPR_DRY_RUN) end_dry_run();
    comparisons_allowed = frame.comparisons_allowed;
    expression_mode = frame.mode;
    constant_expression_mode = frame.constant_mode;
    return error_number == 0;
}
