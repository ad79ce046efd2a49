// The numeric chain of the expression compiler: the operators of one
// precedence level over numbers, with constants folded as they meet, and the
// unary minus and "~".
#include <cstdint>

#include "core/backend_hooks.h"
#include "core/core_globals.h"
#include "core/error_numbers.h"
#include "core/error_state.h"
#include "core/token_codes.h"
#include "frontend/expression_parts.h"
#include "frontend/expressions.h"
#include "frontend/frontend_globals.h"
#include "frontend/lexer.h"
#include "frontend/operand_state.h"
#include "frontend/operator_rules.h"

namespace {

void apply_operator(int token) {
    if (int error = operator_type_error(token, expression_mode, &current_operand)) {
        set_error(error);
        return;
    }
    note_dword_operand();
    backend->apply_operator(current_operand, expression_mode, token);
}
void apply_left_constant(int token, int64_t value, double real) {
    if (int error = operator_type_error(token, expression_mode, nullptr)) {
        // The value still takes its place: a look-ahead that goes on past the
        // suppressed error reads the operand as loaded.
        load_left();
        set_error(error);
        return;
    }
    note_dword_operand();
    backend->apply_operator_left_constant(current_operand, expression_mode, token, value, real);
}
void add_pending(int64_t value, double real) {
    backend->add_pending_constant(current_operand, expression_mode, value, real);
}
// The arithmetic turns to floats, double when the operand is a double.
void enter_float(int move_live) {
    backend->enter_float_mode(move_live);
    expression_mode = (expression_mode & ~MODE_DOUBLE) | ((current_operand.flags & OP_DOUBLE) ? MODE_DOUBLE : MODE_FLOAT);
}
void exchange_float_values() { backend->exchange_float_values(); }

}  // namespace

namespace {

// A comparison that another operator or a call takes as its operand
// ("(x > 0) = 1", "f(x > 0)") stands for its truth, 0 or 1, made in an
// integer place of its own so that a left value of that operator keeps its
// register.
[[gnu::noinline]] void make_comparison_value() {
    int32_t number = backend->take_label_number(LABEL_FOR_VALUE);
    uint32_t saved_mode = expression_mode;
    expression_mode &= ~(uint32_t)MODE_DOUBLE;
    take_place();
    backend->emit_comparison_value(current_operand, expression_mode, number);
    release_place();
    expression_mode = saved_mode;
}

// take_comparison_value, asked at every operand of every operator: the flag
// is tested where it is asked.
[[gnu::always_inline]] inline void take_comparison_value_if_any() {
    if (current_operand.flags & OP_COMPARISON) make_comparison_value();
}

}  // namespace

void take_comparison_value() { take_comparison_value_if_any(); }

int condition_index_of(int token) {
    switch (token) {
    case TOKEN_NOT_EQUAL: return 0;
    case TOKEN_EQUAL: return 1;
    case TOKEN_LESS_EQUAL: return 2;
    case TOKEN_GREATER_EQUAL: return 3;
    case TOKEN_LESS: return 4;
    case TOKEN_GREATER: return 5;
    default: return -1;
    }
}

namespace {

[[gnu::always_inline]] inline bool compile_operator_pass_here(int level) {
    char* before = parse_pointer;
    int32_t token = token_code;
    compile_numeric_expression(level);
    return parse_pointer != before || token_code != token;
}

}  // namespace

bool compile_operator_pass(int level) { return compile_operator_pass_here(level); }

// ---------------------------------------------------------------------------
// Numeric expressions

namespace {

// Unary minus and "~" bind tighter than every operator of two operands.
constexpr int32_t unary_level = PRECEDENCE_UNARY;

// unary: ("-" | "~") operand
void compile_unary_operator() {
    int op = token_code;
    current_operand.text[0] = 0;
    // The operand is read at the operator's own level, whatever level the
    // "-" token was read with: an operand in parentheses then ends at its
    // ")", and "-(x) | y" is "(-x) | y".
    token_precedence = unary_level;
    compile_expression_level(EXPRESSION_LEVEL_OPERAND);
    if (error_number) return;
    if (operand_is_empty()) {
        set_error(ERROR_SYNTAX);
        return;
    }
    if (operand_is_structure_variable()) {
        set_error(ERROR_SYNTAX);
        return;
    }
    if (current_operand.kind == OPERAND_STRING) {
        set_error(ERROR_STRINGS_MIXED_WITH_NUMBERS);
        return;
    }
    if (current_operand.kind != OPERAND_CONSTANT && token_precedence == unary_level)
        compile_numeric_expression(unary_level);
    if (error_number) return;
    take_comparison_value_if_any();
    bool is_float = (current_operand.flags & OP_FLOAT) != 0;
    if (op == '~' && is_float) {
        set_error(ERROR_BINARY_NOT_ON_FLOAT);
        return;
    }
    if (current_operand.kind == OPERAND_CONSTANT) {
        if (op == '~') set_operand_integer_constant(~current_operand.constant);
        else if (is_float) set_operand_float_constant(-current_operand.constant_float, (current_operand.flags & OP_DOUBLE) != 0);
        else set_operand_integer_constant((int64_t)(0 - (uint64_t)current_operand.constant));
        return;
    }
    // The value is negated in a place of its own, so that a left value of
    // an enclosing operator keeps its register.
    uint32_t saved_mode = expression_mode;
    if (op == '~') expression_mode &= ~(uint32_t)MODE_DOUBLE;  // "~" works on an integer register
    uint32_t place_mode = expression_mode;
    take_place();
    if (error_number) return;
    if (is_float && !is_float_mode(expression_mode)) enter_float(0);
    load_left();
    if (op == '~') {
        backend->complement_operand(current_operand, expression_mode);
    } else {
        backend->negate_operand(current_operand, expression_mode);
    }
    current_operand.kind = OPERAND_REGISTER;
    if (is_float) current_operand.flags |= OP_FLOAT;
    if (is_float && is_double_mode(expression_mode)) current_operand.flags |= OP_DOUBLE;
    // The place is given back in the mode it was taken in: an integer place
    // left taken would hide a live left value from the switch to floats.
    expression_mode = place_mode;
    release_place();
    expression_mode = saved_mode;
}

// Looks ahead at the right side of a comparison, writing nothing: whether
// it is a float. Everything read is put back.
[[gnu::noinline]] bool right_side_is_float() {
    LookAhead look;
    begin_look_ahead(&look);
    compile_operand();
    while (!error_number && token_precedence > PRECEDENCE_COMPARISON && compile_operator_pass_here(token_precedence)) {
    }
    bool right_float = (current_operand.flags & (OP_FLOAT | OP_DOUBLE)) != 0;
    end_look_ahead(look);
    return right_float;
}

}  // namespace

namespace {

// The state of one chain of operators: the left value (a constant while
// every operand so far was one), the constants added or subtracted later,
// and the comparison met.
struct NumericChain {
    uint32_t entry_mode = 0;
    bool left_constant = false;
    int64_t left_value = 0;
    double left_real = 0.0;
    bool left_float = false;
    bool has_pending = false;
    int64_t pending_value = 0;
    double pending_real = 0.0;
    int comparison = -1;
    bool comparison_folded = false;
};

// The left value of the chain: a constant kept, or loaded. False when the
// chain cannot go on (an error is set).
bool begin_numeric_chain(int level, NumericChain* chain) {
    take_comparison_value_if_any();
    chain->entry_mode = expression_mode;
    take_place();
    if (error_number) return false;
    if (level == PRECEDENCE_COMPARISON && !comparisons_allowed) {
        set_error(ERROR_COMPARISON_OUTSIDE_CONDITION);
        return false;
    }
    if (!is_float_mode(expression_mode) && (current_operand.flags & OP_FLOAT)) enter_float(0);
    if (operand_is_empty()) {
        set_error(ERROR_SYNTAX);
        return false;
    }
    if (refuse_structure_as_number()) return false;
    if (current_operand.kind == OPERAND_CONSTANT) {
        chain->left_constant = true;
        chain->left_value = current_operand.constant;
        chain->left_real = current_operand.constant_float;
        chain->left_float = (current_operand.flags & OP_FLOAT) != 0;
    } else if (current_operand.kind == OPERAND_STRING || (current_operand.flags & OP_STRING)) {
        set_error(ERROR_STRINGS_MIXED_WITH_NUMBERS);
        return false;
    } else {
        load_left();
    }
    return true;
}

// The operand right of an operator of `level`, with the operators of higher
// levels after it. False when the chain stops.
bool compile_right_operand(int level, const NumericChain& chain) {
    // The left value of a comparison goes to the x87 stack before the
    // right one is computed when the right one is a float.
    if (level == PRECEDENCE_COMPARISON && right_side_is_float() && !chain.left_constant &&
        !is_float_mode(expression_mode))
        enter_float(1);
    compile_operand();
    if (error_number) return false;
    if (operand_is_empty() && token_precedence != PRECEDENCE_UNARY) {
        set_error(ERROR_SYNTAX);
        return false;
    }
    while (token_precedence > level && !error_number && compile_operator_pass_here(token_precedence)) {
    }
    if (error_number) return false;
    if (current_operand.kind == OPERAND_STRING || (current_operand.flags & OP_STRING)) {
        set_error(ERROR_STRINGS_MIXED_WITH_NUMBERS);
        return false;
    }
    if (refuse_structure_as_number()) return false;
    take_comparison_value_if_any();
    return true;
}

// Two constants: the operator folded into the left constant. False when the
// fold is refused (the chain stops).
bool fold_into_left(int op, NumericChain* chain) {
    const bool op_compares = is_comparison_token(op);
    const bool right_float = (current_operand.flags & OP_FLOAT) != 0;
    bool is_float = chain->left_float || right_float;
    // A division is done in the arithmetic of the mode, as it is at run
    // time: in float arithmetic 7 / 2 is 3.5, as i / 2 is with i = 7.
    if (op == '/' && is_float_mode(expression_mode)) is_float = true;
    double right_real = current_operand.constant_float;
    if (!right_float) right_real = (double)current_operand.constant;
    double left_as_real = chain->left_float ? chain->left_real : (double)chain->left_value;
    FoldedValue folded;
    int error = fold_constant_operation(op, chain->left_value, left_as_real, current_operand.constant, right_real,
                                        is_float, &folded);
    if (error) {
        set_error(error);
        return false;
    }
    chain->left_value = folded.integer;
    chain->left_real = folded.real;
    chain->left_float = is_float && !op_compares;
    if (op_compares) {
        chain->comparison_folded = true;
        expression_mode = chain->entry_mode & ~(uint32_t)MODE_DOUBLE;
    }
    return true;
}

// A constant added or subtracted: kept for the end of the chain.
void add_to_pending(NumericChain* chain, int64_t value, double real) {
    chain->has_pending = true;
    chain->pending_value = (int64_t)((uint64_t)chain->pending_value + (uint64_t)value);
    chain->pending_real += real;
}

// The operator `op` applied to the left value and the right operand (the
// current operand). False when the chain stops.
bool apply_chain_operator(int op, NumericChain* chain) {
    const bool right_constant = current_operand.kind == OPERAND_CONSTANT;
    const bool right_float = (current_operand.flags & OP_FLOAT) != 0;
    // A swapped comparison below is a comparison still.
    const bool op_compares = is_comparison_token(op);
    if (op_compares) chain->comparison = op;
    if (chain->left_constant && right_constant) return fold_into_left(op, chain);
    if (!is_float_mode(expression_mode) && (right_float || (chain->left_constant && chain->left_float))) {
        // A float operand turns the rest of the chain into x87 arithmetic;
        // a left value moved after the right one lies above it.
        bool right_on_stack = operand_is_float_value();
        enter_float(chain->left_constant ? 0 : 1);
        if (!chain->left_constant && right_on_stack) {
            if (op == '-' || op == '/') exchange_float_values();
            else if (op_compares) op = swapped_comparison(op), chain->comparison = op;
        }
    }
    if (chain->left_constant) {
        double left_as_real = chain->left_float ? chain->left_real : (double)chain->left_value;
        apply_left_constant(op, chain->left_value, left_as_real);
        if (op == '-') add_to_pending(chain, chain->left_value, left_as_real);
        if (op_compares) chain->comparison = swapped_comparison(op);
        chain->left_constant = false;
        return true;
    }
    if (right_constant && (op == '+' || op == '-')) {
        double right_real = right_float ? current_operand.constant_float : (double)current_operand.constant;
        if (op == '+') add_to_pending(chain, current_operand.constant, right_real);
        else add_to_pending(chain, (int64_t)(0 - (uint64_t)current_operand.constant), -right_real);
        return true;
    }
    apply_operator(op);
    return true;
}

// The chain's value as the current operand: the folded constant, or the
// computed value with the constants kept for its end.
void finish_numeric_chain(const NumericChain& chain) {
    if (error_number) return;
    if (chain.left_constant) {
        current_operand.flags = 0;
        if (chain.left_float) set_operand_float_constant(chain.left_real, true);
        else set_operand_integer_constant(chain.left_value);
        if (chain.comparison_folded) expression_mode = chain.entry_mode;
        return;
    }
    // Also for a sum of 0: the back end then names the value's place.
    if (chain.has_pending) add_pending(chain.pending_value, chain.pending_real);
    current_operand.kind = OPERAND_REGISTER;
    current_operand.flags &= ~OP_COMPUTED;
    if (chain.comparison >= 0) {
        condition_index = condition_index_of(chain.comparison);
        current_operand.flags = OP_COMPARISON;
    } else if (is_float_mode(expression_mode)) {
        current_operand.flags |= OP_FLOAT;
        if (is_double_mode(expression_mode)) current_operand.flags |= OP_DOUBLE;
    }
}

}  // namespace

// numeric_chain: operand {operator operand}, the operators of one level
void compile_numeric_expression(int level) {
    if (error_number) return;
    if (level == PRECEDENCE_UNARY) {
        compile_unary_operator();
        return;
    }
    if (level == PRECEDENCE_LOGICAL) {
        compile_condition(0);
        return;
    }
    NumericChain chain;
    if (!begin_numeric_chain(level, &chain)) return;
    int32_t operators_seen = 0;
    while (token_precedence == level && !error_number) {
        int op = token_code;
        // One comparison per operand: "a < b < c" is refused.
        if (level == PRECEDENCE_COMPARISON && operators_seen++ > 0) {
            set_error(ERROR_SYNTAX);
            break;
        }
        if (!compile_right_operand(level, chain)) break;
        if (!apply_chain_operator(op, &chain)) break;
    }
    finish_numeric_chain(chain);
    expression_mode = chain.entry_mode;
    release_place();
    if (!error_number && (chain.entry_mode & MODE_QUAD) && !(current_operand.flags & (OP_FLOAT | OP_COMPARISON)))
        current_operand.flags |= OP_QUAD;
}
