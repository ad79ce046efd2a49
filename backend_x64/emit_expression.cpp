/*
 * Turns the shared expression compiler's requests into x64 text. The running left value of an
 * operator sits in the top evaluation register, or on the x87 stack top in float mode, and each
 * operator takes the current operand as its right side. Integer operators go to the arithmetic
 * emitters, float ones to x87 instructions, and comparisons to the compare emitters. A constant on
 * the left is handled on its own path, because the right operand is loaded first and the
 * non-commutative operators must then be turned around. Address loads always target rax, never the
 * top register.
 */
#include "backend_x64/emit_expression.h"

#include "backend_x64/assembler_names.h"
#include "backend_x64/emit_arith.h"
#include "backend_x64/emit_common.h"
#include "backend_x64/emit_compare.h"
#include "backend_x64/x64_globals.h"
#include "core/core_globals.h"
#include "core/token_codes.h"
#include "frontend/frontend_globals.h"
#include "frontend/operand_state.h"
#include "frontend/procedures.h"
#include "frontend/literal_strings.h"
#include "frontend/strings.h"
#include "frontend/symbols.h"

#include <cstdio>

// Index of the register that holds the chain's left value; every load, operator and compare here
// writes into it.
static int top() { return evaluation_registers.top; }

void x64_load_left_operand(CurrentOperand& operand, uint32_t mode) { emit_load_operand(operand, mode, top()); }

// Dispatches by token to the emitter that combines the top register with the current operand; '!'
// is written as XOR, and any token not listed must be a comparison or compilation stops with
// internal_error.
void x64_apply_operator(CurrentOperand& operand, uint32_t mode, int token) {
    switch (token) {
    case '+': emit_add(operand, mode); break;
    case '-': emit_integer_sub(operand, mode); break;
    case '*': emit_multiply(operand, mode); break;
    case '/': emit_divide(operand, mode); break;
    case '%': emit_modulo(operand); break;
    case TOKEN_SHIFT_LEFT: emit_shift_left(operand); break;
    case TOKEN_SHIFT_RIGHT: emit_shift_right(operand); break;
    case '&': emit_and(operand); break;
    case '|': emit_or(operand); break;
    case '!': emit_xor(operand); break;
    default:
        if (!is_comparison_token(token)) internal_error("an operator without an x64 form");
        emit_compare(operand, mode, top(), token);
        break;
    }
}

// Float modes take the real form, single or double as the mode says; every other mode takes the
// 64-bit integer form.
static void set_constant_operand(CurrentOperand& operand, uint32_t mode, int64_t value, double real) {
    bool is_float = is_float_mode(mode);
    if (is_float) set_operand_float_constant(operand, real, is_double_mode(mode));
    else set_operand_integer_constant(operand, value);
}

// The right operand is loaded into the top register (or x87 top) before the constant is applied,
// so the register holds the right side; for "10 / x" the code is x loaded, then 10 divided by it.
void x64_apply_operator_left_constant(CurrentOperand& operand, uint32_t mode, int token, int64_t value, double real) {
    int r = top();
    if (is_float_mode(mode)) {
        emit_load_operand(operand, mode, r);
        switch (token) {
        case '-': emit_fpu_change_sign(); return;
        case '+':
            set_constant_operand(operand, mode, value, real);
            emit_fpu_operation(operand, mode, " FADD ", " FIADD ", " FADDP ");
            return;
        case '*':
            set_constant_operand(operand, mode, value, real);
            emit_fpu_operation(operand, mode, " FMUL ", " FIMUL ", " FMULP ");
            return;
        case '/':
            set_constant_operand(operand, mode, value, real);
            // FDIVR divides the constant by st0, giving constant / operand rather than operand /
            // constant.
            emit_fpu_constant_operand(operand, mode, " FDIVR ");
            return;
        default:
            // The expression compiler refuses the operators without a
            // float form.
            if (!is_comparison_token(token)) internal_error("an integer operator in float arithmetic");
            set_constant_operand(operand, mode, value, real);
            // The register holds the right side, so the comparison token is passed through
            // swapped_comparison before the compare is written.
            emit_compare_constant(operand, mode, r, swapped_comparison(token));
            return;
        }
    }
    // A variable shift count must be in cl on x64, so for "1 << n" n goes into rcx, 1 into the top
    // register, and SAL shifts that register by cl.
    if (token == TOKEN_SHIFT_LEFT || token == TOKEN_SHIFT_RIGHT) {
        emit_load_operand_to_register(operand, REGISTER_RCX);
        emit_load_immediate(operand, value, r);
        emit_linef(" %s %s,cl", token == TOKEN_SHIFT_LEFT ? "SAL" : "SAR", register_text(register_quad_size, r));
        set_operand_register(operand, r);
        // The register now holds the chain's value, as a loaded left operand
        // does: the next operand of the chain must not be computed into it.
        if (!is_reading_ahead()) evaluation_registers.live[r] = 1;
        return;
    }
    emit_load_operand(operand, mode, r);
    switch (token) {
    // As in float mode, integer '-' writes only the negation of the right operand.
    case '-': emit_negate_register(operand, r); return;
    // The constant is the dividend and the register the divisor, so these need their own emitters
    // instead of the commutative path below.
    case '/': emit_divide_constant_by_register(operand, value, r); return;
    case '%': emit_modulo_constant_by_register(operand, value, r); return;
    default: break;
    }
    if (is_comparison_token(token)) {
        set_operand_integer_constant(operand, value);
        emit_compare_constant(operand, mode, r, swapped_comparison(token));
        return;
    }
    // Commutative operators: the constant is applied to the register.
    set_operand_integer_constant(operand, value);
    x64_apply_operator(operand, mode, token);
}

// A float sum of 0.0 writes no FADD; integer sums are added into the operand through the top
// register.
void x64_add_pending_constant(CurrentOperand& operand, uint32_t mode, int64_t value, double real) {
    if (is_float_mode(mode)) {
        if (real != 0.0) {
            set_constant_operand(operand, mode, value, real);
            emit_fpu_constant_operand(operand, mode, " FADD ");
        }
        // Whether or not FADD was written, the operand now names st0 and carries OP_FLOAT, so
        // later steps read the x87 top.
        set_operand_register_text(operand, "st0");
        operand.flags |= OP_FLOAT;
        return;
    }
    emit_add_constant_to_operand(operand, value, top());
}

void x64_negate_operand(CurrentOperand& operand, uint32_t mode) {
    if (is_float_mode(mode)) {
        emit_load_operand(operand, mode, top());
        emit_fpu_change_sign();
        return;
    }
    // An operand already in a register is negated without a reload; any other operand is first
    // loaded into the top register.
    if (operand.kind != OPERAND_REGISTER) emit_load_operand(operand, mode, top());
    emit_negate_register(operand, top());
}

void x64_complement_operand(CurrentOperand& operand, uint32_t mode) {
    if (operand.kind != OPERAND_REGISTER) emit_load_operand(operand, mode, top());
    emit_not_register(operand, top());
}

// Moves the top register's value onto the x87 stack only when it is marked live (1) and the caller
// asks for it; the result is always 1.
int x64_enter_float_mode(int move_live) {
    if (evaluation_registers.live[top()] == 1 && move_live) emit_register_to_fpu(top());
    return 1;
}

void x64_round_float_result_to_integer(CurrentOperand& operand, uint32_t mode) {
    emit_fpu_result_to_register(operand, top());
    // All flags are cleared, so the operand no longer counts as a float or any other kind it was
    // before.
    operand.flags = 0;
}

void x64_discard_float_result() { emit_fpu_discard(); }

// ---------------------------------------------------------------------------
// Addresses ("@", "?")

// The address goes into rax, as a call result does: the operand that reads
// it is never the left value of an operator, which holds the top register.
void x64_load_operand_address(CurrentOperand& operand) {
    const char* text = operand.text;
    // A literal's constant holds its string number; a number that is not positive, or equals
    // null_string_number, sets the last argument of the static string load.
    if (operand.flags & OP_LITERAL) {
        int32_t number = static_cast<int32_t>(operand.constant);
        emit_load_static_string(REGISTER_RAX, number, number <= 0 || number == null_string_number);
        set_operand_register(operand, REGISTER_RAX);
    } else if ((operand.flags & OP_CONTAINER_SLOT) ||
               ((operand.flags & OP_STRING) && !(operand.flags & OP_FIXED_STRING))) {
        // A whole array's slot and a string variable hold the address.
        emit_mov_register_text(operand, text, REGISTER_RAX);
    } else {
        // Other variables are addressed with LEA, which gives the location of their storage, not
        // its contents.
        emit_lea_operand(operand, text, REGISTER_RAX);
    }
}

void x64_load_procedure_address(CurrentOperand& operand, ProcedureRecord* procedure) {
    // Names longer than the 160-byte buffer are cut off by snprintf; a procedure that is not
    // imported with id 7 becomes "_Procedure7".
    char symbol[160];
    if (procedure->flags & PROC_IMPORTED)
        snprintf(symbol, sizeof symbol, "%s",
                 assembly_symbol(procedure->symbol_name ? procedure->symbol_name : procedure_name(procedure)));
    else
        snprintf(symbol, sizeof symbol, "_Procedure%d", procedure->id);
    emit_load_symbol_address(operand, symbol, REGISTER_RAX);
}

// Labels take the same symbol-address load into rax as procedures.
void x64_load_label_address(CurrentOperand& operand, const char* label) {
    emit_load_symbol_address(operand, label, REGISTER_RAX);
}
