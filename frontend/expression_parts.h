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
#include "frontend/operand_state.h"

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
// The start of an expression with `options` (EXPR_*) in arithmetic `mode`:
// the enclosing state is kept in `frame`.
void open_expression(uint32_t options, uint32_t mode, ExpressionFrame* frame);
// The end: the result closed as `options` ask, the enclosing state given
// back. Returns 1 when no error is set.
int close_expression(uint32_t options, const ExpressionFrame& frame);

// After the first operand: a Not, "-" or "~" that follows it when it is empty.
void finish_first_operand();
// The chain of operators after the first operand (EXPRESSION_LEVEL_CHAIN).
void compile_operator_chain();
// The first operand of a statement, read as its possible target.
StatementTarget compile_statement_operand();
// An assignment or update of the target in the current operand; `start` is
// the statement's first operand (an update reads it again as its value).
void compile_assignment_statement(char* start);

// The seam, with nothing written where a back end leaves an entry empty.
inline void take_place() { backend->take_evaluation_place(); }
inline void release_place() { backend->release_evaluation_place(); }
inline void load_left() { backend->load_left_operand(); }

inline bool operand_is_empty() { return current_operand.kind == OPERAND_NONE; }

inline bool operand_is_structure_variable() {
    return current_operand.kind == OPERAND_VARIABLE && (current_operand.flags & OP_STRUCTURE);
}

// A float value that lies on the evaluation stack (not a constant, not memory).
inline bool operand_is_float_value() {
    return current_operand.kind == OPERAND_REGISTER && (current_operand.flags & OP_FLOAT);
}
