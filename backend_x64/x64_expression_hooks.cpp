// The x64 entries of the expression seam that are not emitters of their own:
// the register allocator, the dry-run state and the assignment store.
#include "backend_x64/x64_expression_hooks.h"

#include "backend_x64/emit_arith.h"
#include "backend_x64/emit_common.h"
#include "backend_x64/emit_compare.h"
#include "backend_x64/emit_float_pools.h"
#include "backend_x64/emit_operands.h"
#include "backend_x64/program_structures.h"
#include "backend_x64/x64_globals.h"
#include "backend_x64/x64_variables.h"
#include "core/core_globals.h"
#include "core/error_numbers.h"
#include "core/error_state.h"
#include "frontend/frontend_globals.h"
#include "frontend/operand_state.h"
#include "frontend/symbols.h"

EvaluationRegisters evaluation_registers;
LabelNumbers label_numbers;

void reset_evaluation_registers() {
    evaluation_registers.lowest = FIRST_EVALUATION_REGISTER;
    for (int32_t& live : evaluation_registers.live) live = 0;
    evaluation_registers.top = FIRST_EVALUATION_REGISTER;
    evaluation_registers.depth = 0;
}

void start_evaluation_registers() {
    reset_evaluation_registers();
    evaluation_registers.lowest_callee_saved = FIRST_EVALUATION_REGISTER;
    evaluation_registers.fpu_free = FPU_FREE_REGISTERS;
}

void x64_reset_expression_state() {
    start_evaluation_registers();
    label_numbers = LabelNumbers{};
    reset_emitter_state();
    create_float_pools();
    thread_object_used = 0;
    procedure_uses_rbp = 0;
    local_equates_depth = 0;
}

// A float value takes an x87 register; an integer value the register below
// a live one (running out past rax is the expression's error).
void x64_take_evaluation_place(uint32_t mode) {
    EvaluationRegisters& registers = evaluation_registers;
    if (error_number || is_reading_ahead()) return;
    if (is_float_mode(mode)) {
        registers.fpu_free--;
        return;
    }
    if (registers.depth < REGISTER_SAVE_DEPTH) registers.saved[registers.depth++] = (uint8_t)registers.top;
    if (registers.live[registers.top] == 1) registers.top--;
    if (registers.top < 0) {
        set_error(ERROR_OUT_OF_CPU_REGISTERS);
        registers.top = 0;
        return;
    }
    if (registers.top < registers.lowest) registers.lowest = registers.top;
    if (registers.top > 0 && registers.top < registers.lowest_callee_saved)
        registers.lowest_callee_saved = registers.top;
}

void x64_release_evaluation_place(uint32_t mode) {
    EvaluationRegisters& registers = evaluation_registers;
    if (error_number || is_reading_ahead()) return;
    if (is_float_mode(mode)) {
        registers.fpu_free++;
        return;
    }
    if (registers.depth <= 0) return;
    registers.depth--;
    registers.live[registers.top] = 0;
    if (registers.saved[registers.depth] != registers.top) registers.top++;
}

int32_t x64_take_index_place(uint32_t mode) {
    x64_take_evaluation_place(mode);
    return evaluation_registers.top;
}

void x64_release_index_place(uint32_t mode) { x64_release_evaluation_place(mode); }

void x64_restart_evaluation_places() { evaluation_registers.top = FIRST_EVALUATION_REGISTER; }

void x64_reset_evaluation_places() { reset_evaluation_registers(); }

// rax is live: the call would overwrite it.
int x64_call_overwrites_value() { return evaluation_registers.top < 1 && evaluation_registers.live[REGISTER_RAX]; }

// The value in rax waits on the machine stack while a call's operands are
// compiled, and rax is free for them.
int x64_keep_value_across_call() {
    if (!x64_call_overwrites_value()) return 0;
    emit_push_register(REGISTER_RAX);
    evaluation_registers.live[REGISTER_RAX] = 0;
    return 1;
}

void x64_take_back_kept_value(int kept) {
    if (!kept) return;
    emit_pop_register(REGISTER_RAX);
    evaluation_registers.live[REGISTER_RAX] = 1;
}

// The marks hold the four registers' and, after them, the x87 count and the
// register of the current value.
enum : int32_t { MARK_FPU_DEPTH = 4, MARK_TOP = 5 };

void x64_save_evaluation_state(EvaluationState* state) {
    for (int i = 0; i < 8; i++) state->marks[i] = i < EVALUATION_REGISTER_COUNT ? evaluation_registers.live[i] : 0;
    state->marks[MARK_FPU_DEPTH] = emitter_stack.fpu_depth;
    state->marks[MARK_TOP] = evaluation_registers.top;
    state->push_depth = emitter_stack.push_depth;
}

void x64_restore_evaluation_state(const EvaluationState* state, int what) {
    emitter_stack.push_depth = state->push_depth;
    // A call read without output saves the x87 values it finds and does not
    // count them back: the values are still there once the reading is done.
    emitter_stack.fpu_depth = state->marks[MARK_FPU_DEPTH];
    if (what & EVALUATION_RESTORE_PLACE) evaluation_registers.top = state->marks[MARK_TOP];
    if (what & EVALUATION_RESTORE_MARKS)
        for (int i = 0; i < EVALUATION_REGISTER_COUNT; i++) evaluation_registers.live[i] = state->marks[i];
}

// Block and condition labels are the x64 code's only numbers.
enum : int32_t { NUMBER_BLOCK_LABEL, NUMBER_CONDITION_LABEL };

void x64_read_numbering(NumberingState* state) {
    *state = NumberingState{};
    state->numbers[NUMBER_BLOCK_LABEL] = label_numbers.block;
    state->numbers[NUMBER_CONDITION_LABEL] = label_numbers.condition;
}

void x64_advance_numbering(const NumberingState* by) {
    label_numbers.block += by->numbers[NUMBER_BLOCK_LABEL];
    label_numbers.condition += by->numbers[NUMBER_CONDITION_LABEL];
}

void x64_forget_literals_after(int32_t) {}

// A Threaded variable is the target: its text is addressed through the
// thread's object in rbp, and the value read elements, fields or calls,
// which may have moved rbp.
static bool is_threaded_target(const ExpressionTarget* target) {
    return target->variable && (target->variable->flags & VAR_THREADED) && target->value_moves_base;
}

void x64_copy_structure(CurrentOperand& operand, const ExpressionTarget* target, StructureRecord* structure) {
    const char* descriptor = nullptr;
    if (structure->flags & STRUCT_DYNAMIC) {
        structure->flags |= STRUCT_NEEDS_INIT;
        mark_structure_descriptor_needed(structure);
        descriptor = format_structure_symbol(structure);
    }
    if (is_threaded_target(target)) emit_reload_frame_pointer();
    emit_copy_structure(operand, target->text, descriptor, structure->size);
}

void x64_assign_result(CurrentOperand& operand, uint32_t mode, const ExpressionTarget* target) {
    AssignTarget store;
    store.text = target->text;
    store.size = target->size;
    store.flags = target->flags;
    store.fixed_length = target->fixed_length;
    store.in_procedure = in_procedure != 0;
    store.base_saved = target->base_saved;
    store.thread_base = is_threaded_target(target);
    emit_assign_result(operand, &store, false);
}
