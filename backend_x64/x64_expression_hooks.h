// The x64 entries of the expression seam (see core/backend_hooks.h).
#pragma once

#include "core/backend_hooks.h"

struct CurrentOperand;

void x64_reset_expression_state();
// The evaluation registers free, the first one current (an expression
// with EXPR_RESET_REGISTERS); with the procedure's and the x87 counts too
// (per compilation, by x64_reset_expression_state).
void reset_evaluation_registers();
void start_evaluation_registers();
void x64_take_evaluation_place(uint32_t mode);
void x64_release_evaluation_place(uint32_t mode);
int32_t x64_take_index_place(uint32_t mode);
void x64_release_index_place(uint32_t mode);
void x64_restart_evaluation_places();
void x64_reset_evaluation_places();
int x64_call_overwrites_value();
int x64_keep_value_across_call();
void x64_take_back_kept_value(int kept);
void x64_save_evaluation_state(EvaluationState* state);
void x64_restore_evaluation_state(const EvaluationState* state, int what);
void x64_read_numbering(NumberingState* state);
void x64_advance_numbering(const NumberingState* by);
// Nothing: the static strings are written from the front end's table when
// the program is finished.
void x64_forget_literals_after(int32_t count);
void x64_assign_result(CurrentOperand& operand, uint32_t mode, const ExpressionTarget* target);
// Structure copy: the source's address in rax, the target's in rcx, then
// SYS_CopyStructure (r9 source, r8 the descriptor or 0, rdx the size).
void x64_copy_structure(CurrentOperand& operand, const ExpressionTarget* target, StructureRecord* structure);
