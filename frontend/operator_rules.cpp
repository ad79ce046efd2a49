/*
 * Decides which binary operators take float operands, and folds a binary operator over two
 * constants while keeping an integer and a double result side by side. The caller passes both
 * forms of each operand plus is_float. Comparisons yield 1 or 0 in both fields, and integer-only
 * operators refuse the float form. Every other result derives its second field from the first: in
 * float mode the double is rounded to int64, otherwise the integer is converted to double.
 * Division and remainder report a zero divisor before computing anything.
 */
#include "frontend/operator_rules.h"

#include "frontend/number_literals.h"

// Any token not listed here, including ones that are not operators at all, counts as having a
// float form.
bool operator_has_float_form(int token) {
    switch (token) {
    case '%':
    case TOKEN_SHIFT_LEFT:
    case TOKEN_SHIFT_RIGHT:
    case '&':
    case '|':
    case '!':
        return false;
    default:
        return true;
    }
}

// Integer arithmetic wraps around in 64 bits (done in uint64, where overflow
// is defined); the lowest value divided by -1 stays itself and its remainder
// is 0, as the wrapped hardware result would be without the trap.
int fold_constant_operation(int token, int64_t left, double left_real, int64_t right, double right_real,
                            bool is_float, FoldedValue* out) {
    const uint64_t a = (uint64_t)left, b = (uint64_t)right;
    // Zeroing first leaves defined values in out when an error return follows.
    out->integer = 0;
    out->real = 0.0;
    if (is_comparison_token(token)) {
        bool result;
        if (is_float) {
            switch (token) {
            // Written as a negated equality so that a NaN operand makes NotEqual true while every
            // other comparison is false.
            case TOKEN_NOT_EQUAL: result = !(left_real == right_real); break;
            case TOKEN_LESS_EQUAL: result = left_real <= right_real; break;
            case TOKEN_GREATER_EQUAL: result = left_real >= right_real; break;
            case TOKEN_LESS: result = left_real < right_real; break;
            case TOKEN_EQUAL: result = left_real == right_real; break;
            // Any comparison token not matched above is treated as ">".
            default: result = left_real > right_real; break;
            }
        } else {
            switch (token) {
            case TOKEN_NOT_EQUAL: result = left != right; break;
            case TOKEN_LESS_EQUAL: result = left <= right; break;
            case TOKEN_GREATER_EQUAL: result = left >= right; break;
            case TOKEN_LESS: result = left < right; break;
            case TOKEN_EQUAL: result = left == right; break;
            default: result = left > right; break;
            }
        }
        out->integer = result ? 1 : 0;
        out->real = result ? 1.0 : 0.0;
        return 0;
    }
    switch (token) {
    case '+':
        out->integer = (int64_t)(a + b);
        out->real = left_real + right_real;
        break;
    case '-':
        out->integer = (int64_t)(a - b);
        out->real = left_real - right_real;
        break;
    case '*':
        out->integer = (int64_t)(a * b);
        out->real = left_real * right_real;
        break;
    case '/':
        if (is_float) {
            if (right_real == 0.0) return ERROR_DIVISION_BY_ZERO;
            out->real = left_real / right_real;
            out->integer = round_double_to_int64(out->real);
            return 0;
        }
        if (right == 0) return ERROR_DIVISION_BY_ZERO;
        // For a divisor of -1, negation in uint64 gives the wrapped result, e.g. 5 / -1 becomes
        // -5.
        out->integer = (right == -1) ? (int64_t)(0 - a) : left / right;
        out->real = (double)out->integer;
        return 0;
    case '%':
        if (is_float) return ERROR_OPERATOR_WITHOUT_FLOAT_FORM;
        if (right == 0) return ERROR_DIVISION_BY_ZERO;
        // Any value modulo -1 is 0, so the case skips the division.
        out->integer = (right == -1) ? 0 : left % right;
        break;
    case TOKEN_SHIFT_LEFT:
        if (is_float) return ERROR_OPERATOR_WITHOUT_FLOAT_FORM;
        // Only the low six bits of the count are used, so a count of 65 shifts by 1.
        out->integer = (int64_t)(a << (b & 63));
        break;
    case TOKEN_SHIFT_RIGHT:  // arithmetic
        if (is_float) return ERROR_OPERATOR_WITHOUT_FLOAT_FORM;
        // Shifting the signed value keeps the sign, so -8 >> 1 gives -4.
        out->integer = left >> (b & 63);
        break;
    case '&':
        if (is_float) return ERROR_OPERATOR_WITHOUT_FLOAT_FORM;
        out->integer = (int64_t)(a & b);
        break;
    case '|':
        if (is_float) return ERROR_OPERATOR_WITHOUT_FLOAT_FORM;
        out->integer = (int64_t)(a | b);
        break;
    case '!':
        if (is_float) return ERROR_OPERATOR_WITHOUT_FLOAT_FORM;
        out->integer = (int64_t)(a ^ b);
        break;
    default:
        return ERROR_SYNTAX;
    }
    // Fills in whichever form the operator did not compute.
    if (is_float) out->integer = round_double_to_int64(out->real);
    else out->real = (double)out->integer;
    return 0;
}
