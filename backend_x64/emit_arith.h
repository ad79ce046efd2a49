// Integer and x87 primitives: loads, moves, arithmetic on the top evaluation
// register or the x87 stack, constants and pushes. The right-hand operand is
// always the current operand.
#pragma once

#include <cstdint>

struct CurrentOperand;

// Loads and moves.
void emit_load_immediate(CurrentOperand& operand, int64_t n, int r);
void emit_load_static_string(int r, int32_t literal_number, bool null_string);
// The array code passes an array variable's label here to put the variable's address in register
// r. It uses this path only for arrays that are not per-thread, field, parameter or frame arrays.
void emit_load_symbol_address(CurrentOperand& operand, const char* symbol, int r);
void emit_lea_operand(CurrentOperand& operand, const char* text, int r);
void emit_mov_register_text(CurrentOperand& operand, const char* text, int r);
void emit_mov_register_register(CurrentOperand& operand, int source, int destination);
void emit_store_accumulator(CurrentOperand& operand, const char* destination, int size);
void emit_load_widened(int r, const char* source, bool is_unsigned);
void emit_register_to_fpu(int r);
void emit_fpu_constant_operand(const CurrentOperand& operand, uint32_t mode, const char* mnemonic);
// Array indexing loads a memory index into rax through this before POP rbp. The index may be
// addressed from rsp or rbp, and the POP moves both.
void emit_load_operand_to_register(CurrentOperand& operand, int r);
// The single-index path passes the access's own index register as r. That register's 8-byte name
// then becomes part of the element operand "[rbp+reg]".
void emit_load_operand(CurrentOperand& operand, uint32_t mode,
                       int r);   // in the arithmetic of the expression under way
void emit_load_operand_in_mode(CurrentOperand& operand, int r, uint32_t mode);

// Arithmetic on the top register (integer) or the x87 top (float mode).
void emit_add(CurrentOperand& operand, uint32_t mode);
void emit_integer_sub(CurrentOperand& operand, uint32_t mode);
void emit_multiply(CurrentOperand& operand, uint32_t mode);
void emit_divide(CurrentOperand& operand, uint32_t mode);
void emit_divide_constant_by_register(CurrentOperand& operand, int64_t n, int r);
void emit_modulo(CurrentOperand& operand);
void emit_modulo_constant_by_register(CurrentOperand& operand, int64_t n, int r);
void emit_shift_left(CurrentOperand& operand);
void emit_shift_right(CurrentOperand& operand);
void emit_and(CurrentOperand& operand);
void emit_or(CurrentOperand& operand);
void emit_xor(CurrentOperand& operand);
void emit_and_constant(CurrentOperand& operand);
void emit_or_constant(CurrentOperand& operand);
void emit_xor_constant(CurrentOperand& operand);
void emit_negate_register(CurrentOperand& operand, int r);
void emit_not_register(CurrentOperand& operand, int r);

// Constants.
int emit_large_immediate(int64_t n);
void emit_add_constant(int64_t n, int r);
void emit_add_constant_to_operand(CurrentOperand& operand, int64_t n, int r);
void emit_sub_rsp(int64_t n);
void emit_add_constant_to_variable(CurrentOperand& operand, int64_t n, const char* place, int size);
// Array code scales an index register by the element size through this. It skips the call when the
// multiplier is 1, and emits XOR instead when a constant index is 0.
void emit_integer_multiply_by_constant(int64_t n, int r);

// x87.
void count_fpu_push();
void count_fpu_pop(int n);
void emit_fpu_operation(CurrentOperand& operand, uint32_t mode, const char* op, const char* int_op, const char* pop_op);
void x64_exchange_float_values();
void emit_fpu_change_sign();
void emit_fpu_discard();
int emit_save_fpu_stack();
void emit_restore_fpu_stack(int k, bool result_on_x87);
void emit_fpu_result_to_register(CurrentOperand& operand, int r);

// Stack.
void emit_push_register(int r);
void emit_push_rax();
void emit_push_symbol_address(const char* symbol);
void emit_push_immediate(int64_t n);
void emit_pop_register(int r);
void emit_pop_to_operand(CurrentOperand& operand, int r);
void emit_push_operand(CurrentOperand& operand, uint32_t mode);   // pushed as the arithmetic `mode` takes it
