// The type rules of the binary operators, decided by the expression compiler
// before a back end writes an operator: which operators have a float form,
// and the range of a shift count given as a constant.
#pragma once

#include <cstdint>

#include "core/error_numbers.h"
#include "core/token_codes.h"
#include "frontend/operand_state.h"

// Largest count of "<<" and ">>" given as a constant.
constexpr uint64_t MAX_CONSTANT_SHIFT_COUNT = 63;

// Whether the operator has a float form: "%", "<<", ">>", "&", "|" and "!"
// (XOr) work on integers only.
bool operator_has_float_form(int token);

// The error that the operator raises in arithmetic `mode` with the right
// operand `right` (null when the left operand is the constant and the right
// one a computed value), or 0 when a back end may write it. Asked before
// every operator a back end writes, so it is read where it is called.
inline int operator_type_error(int token, uint32_t mode, const CurrentOperand* right) {
    if (is_float_mode(mode)) return operator_has_float_form(token) ? 0 : ERROR_OPERATOR_WITHOUT_FLOAT_FORM;
    bool shift = token == TOKEN_SHIFT_LEFT || token == TOKEN_SHIFT_RIGHT;
    // A negative constant count is out of range too.
    if (shift && right && right->kind == OPERAND_CONSTANT &&
        static_cast<uint64_t>(right->constant) > MAX_CONSTANT_SHIFT_COUNT)
        return ERROR_SHIFT_COUNT_OUT_OF_RANGE;
    return 0;
}

// Folds an operator applied to two constants: the integer and the double
// value side by side ("is_float" when either operand is a float). Returns 0,
// or the error (ERROR_DIVISION_BY_ZERO, ERROR_OPERATOR_WITHOUT_FLOAT_FORM for
// an integer-only operator on floats, ERROR_SYNTAX for an unknown operator).
struct FoldedValue {
    int64_t integer;
    double real;
};
int fold_constant_operation(int token, int64_t left, double left_real, int64_t right, double right_real,
                            bool is_float, FoldedValue* out);
