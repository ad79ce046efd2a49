/*
 * Turns operand descriptions into x64 assembly text for loads, integer and x87 floating
 * arithmetic, and pushes. Each emitter writes its instructions, then rewrites the CurrentOperand
 * to say where the result now lies: usually the top evaluation register, st0 for x87 results, or
 * rsp after a push. evaluation_registers.top names the integer destination,
 * emitter_stack.push_depth counts pushed bytes, and emitter_stack.fpu_depth counts x87 entries,
 * where an eighth entry raises an error. Immediates outside the signed 32-bit range go through rax
 * or rcx, and moves between general and x87 registers pass through the memory just below rsp.
 */
#include "backend_x64/emit_arith.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "backend_x64/emit_common.h"
#include "backend_x64/x64_globals.h"
#include "core/core_globals.h"
#include "core/output_buffers.h"
#include "frontend/frontend_globals.h"
#include "backend_x64/emit_float_pools.h"
#include "frontend/number_literals.h"
#include "frontend/operand_state.h"

// Register r by its 64-bit name; t() gives the same for the top evaluation register.
static PaddedText q(int r) { return register_text(register_quad_size, r); }
static int top() { return evaluation_registers.top; }
static PaddedText t() { return q(evaluation_registers.top); }
// Scratch register for values that do not fit an immediate: rax, or rcx when
// the top evaluation register is rax itself.
static int scratch() { return evaluation_registers.top == REGISTER_RAX ? REGISTER_RCX : REGISTER_RAX; }
// The same choice as scratch() for any register r, so that a constant can be staged without
// overwriting r.
static int scratch_for(int r) { return r == REGISTER_RAX ? REGISTER_RCX : REGISTER_RAX; }

static bool operand_is_x87_value(const CurrentOperand& operand) {
    // set_operand_x87 marks a value in st0 this way: a register operand carrying OP_FLOAT.
    return operand.kind == OPERAND_REGISTER && (operand.flags & OP_FLOAT);
}
static bool operand_is_register(const CurrentOperand& operand, int r) {
    // x87 values never match. An operand given by index is compared by index; one given as text
    // must equal the register's 64-bit name.
    if (operand.kind != OPERAND_REGISTER || (operand.flags & OP_FLOAT)) return false;
    if (operand_text_is_register_index(operand)) return operand.register_index == r;
    return strcmp(operand.text, register_name(register_quad_size, r)) == 0;
}
static bool operand_is_constant(const CurrentOperand& operand) { return operand.kind == OPERAND_CONSTANT; }
static bool operand_is_float_constant(const CurrentOperand& operand) {
    return operand_is_constant(operand) && (operand.flags & OP_FLOAT);
}
// A byte or an unsigned 2-byte value: FILD cannot read it directly.
static bool operand_needs_widening(const CurrentOperand& operand) {
    // FILD reads only signed 16-, 32- and 64-bit integers, so bytes and every unsigned value
    // narrower than 8 bytes go through eax first. An unsigned word of 65535 read directly as a
    // signed word would be -1.
    return operand.size == 1 ||
           (operand.size < 8 && (operand.flags & OP_UNSIGNED));
}

// ---------------------------------------------------------------------------
// Loads and moves

void emit_load_immediate(CurrentOperand& operand, int64_t n, int r) {
    // XOR of a register with itself gives zero without an immediate.
    if (n == 0) emit_linef(" XOR %s,%s", q(r), q(r));
    else emit_linef(" MOV %s,%lld", q(r), (long long)n);
    set_operand_register(operand, r);
}

void emit_load_static_string(int r, int32_t literal_number, bool null_string) {
    // A null string loads 0. Under dll_symbol_addresses the address is formed by LEA; otherwise
    // the label goes in as a MOV immediate.
    if (null_string) emit_linef(" XOR %s,%s", q(r), q(r));
    else if (dll_symbol_addresses) emit_linef(" LEA %s,[_S%d]", q(r), literal_number);
    else emit_linef(" MOV %s,_S%d", q(r), literal_number);
}

void emit_load_symbol_address(CurrentOperand& operand, const char* symbol, int r) {
    // This uses the same LEA or MOV choice as for string literals.
    if (dll_symbol_addresses) emit_linef(" LEA %s,[%s]", q(r), symbol);
    else emit_linef(" MOV %s,%s", q(r), symbol);
    set_operand_register(operand, r);
}

static const char* without_size_prefix(const char* text) {
    // Drops a size word before the bracket, because LEA wants a bare address: "qword [rbp+8]"
    // becomes "[rbp+8]". Text with no bracket is kept as it is.
    const char* bracket = strchr(text, '[');
    return bracket ? bracket : text;
}

void emit_lea_operand(CurrentOperand& operand, const char* text, int r) {
    emit_linef(" LEA %s,%s", q(r), without_size_prefix(text));
    set_operand_register(operand, r);
}

void emit_mov_register_text(CurrentOperand& operand, const char* text, int r) {
    emit_linef(" MOV %s,%s", q(r), text);
    set_operand_register(operand, r);
}

void emit_mov_register_register(CurrentOperand& operand, int source, int destination) {
    emit_linef(" MOV %s,%s", q(destination), q(source));
    set_operand_register(operand, destination);
}

void emit_store_accumulator(CurrentOperand& operand, const char* destination, int size) {
    // rax is named at the destination's size, so only that many bytes are stored; the operand then
    // names rax.
    emit_linef(" MOV %s,%s", destination, register_name(size, REGISTER_RAX));
    set_operand_register(operand, REGISTER_RAX);
}

void emit_load_widened(int r, const char* source, bool is_unsigned) {
    // Unsigned sources are zero-extended. A signed source whose text starts with 'd' (a dword)
    // needs MOVSXD, since MOVSX only takes byte and word sources.
    if (is_unsigned) emit_linef(" MOVZX %s,%s", q(r), source);
    else if (source[0] == 'd') emit_linef(" MOVSXD %s,%s", q(r), source);
    else emit_linef(" MOVSX %s,%s", q(r), source);
}

// Widens the current byte or unsigned word operand into eax.
static void emit_widen_operand_to_eax(const CurrentOperand& operand) {
    bool is_unsigned = (operand.flags & OP_UNSIGNED) != 0;
    // Writing eax also clears the upper half of rax.
    emit_linef(" %s eax,%s", is_unsigned ? "MOVZX" : "MOVSX", operand_text(operand));
}

void count_fpu_push() {
    // Nothing is counted while reading ahead. With the depth at 7, one more push makes 8 and sets
    // ERROR_OUT_OF_FPU_REGISTERS.
    if (is_reading_ahead()) return;
    emitter_stack.fpu_depth++;
    if (emitter_stack.fpu_depth > 7) set_error(ERROR_OUT_OF_FPU_REGISTERS);
}

void count_fpu_pop(int n) {
    if (is_reading_ahead()) return;
    emitter_stack.fpu_depth -= n;
    // A pop below zero clamps the count at 0.
    if (emitter_stack.fpu_depth < 0) emitter_stack.fpu_depth = 0;
}

void emit_register_to_fpu(int r) {
    // The register goes through memory below rsp because FILD only reads memory; it is read as a
    // signed 64-bit integer.
    emit_linef(" MOV [rsp-8],%s", q(r));
    emit_line(" FILD qword [rsp-8]");
    count_fpu_push();
}

static double operand_constant_as_double(const CurrentOperand& operand) {
    if (operand.flags & OP_FLOAT) return operand.constant_float;
    // Integer constants are converted to double before the mode picks the size.
    return (double)operand.constant;
}

// The constant operand for an x87 instruction, in the precision of `mode`.
static void emit_fpu_constant_in_mode(const CurrentOperand& operand, const char* mnemonic, uint32_t mode) {
    double value = operand_constant_as_double(operand);
    // Double mode uses a qword from the double pool; otherwise the value is rounded to float and
    // read as a dword.
    if (is_double_mode(mode)) {
        emit_linef("%sqword [%s]", mnemonic, intern_double_constant(value));
    } else {
        emit_linef("%sdword [%s]", mnemonic, intern_float_constant((float)value));
    }
}

void emit_fpu_constant_operand(const CurrentOperand& operand, uint32_t mode,
                               const char* mnemonic) { emit_fpu_constant_in_mode(operand, mnemonic, mode); }

static void set_operand_x87(CurrentOperand& operand) {
    // Only OP_FLOAT is added; OP_DOUBLE and the other flags stay as they were.
    strcpy(operand.text, "st0");
    operand.kind = OPERAND_REGISTER;
    operand.size = 8;
    operand.flags |= OP_FLOAT;
}

// A value loaded straight into an evaluation register (a Select value, a
// For end value) marks it used, so that a procedure saves it.
static void note_register_written(int r) {
    // Only registers 1 to 3 are tracked, and none while no_output_depth is nonzero.
    // lowest_callee_saved only ever falls: at 3, a write to 2 makes it 2.
    if (no_output_depth || r <= 0 || r > 3) return;
    if (r < evaluation_registers.lowest_callee_saved) evaluation_registers.lowest_callee_saved = r;
}

void emit_load_operand_to_register(CurrentOperand& operand, int r) {
    // The value is already there, so nothing is emitted and the register is not noted.
    if (operand_is_register(operand, r)) return;
    note_register_written(r);
    if (operand_is_constant(operand)) {
        emit_load_immediate(operand, operand.constant, r);
        return;
    }
    if (operand.kind == OPERAND_STRING) {
        // The constant holds the literal's number; a negative number marks the null string, which
        // loads 0.
        emit_load_static_string(r, (int32_t)operand.constant, operand.constant < 0);
    } else if (operand.flags & OP_FLOAT) {
        if (!operand_is_x87_value(operand)) {
            // A float in memory is first loaded into st0; a value already in st0 is used as it is.
            emit_linef(" FLD %s", operand_text(operand));
            count_fpu_push();
        }
        // FISTP rounds by the current x87 rounding mode and pops. The 64-bit result is read back,
        // and the float flags are cleared so that the operand is a plain integer.
        emit_line(" FISTP qword [rsp-8]");
        count_fpu_pop(1);
        emit_linef(" MOV %s,qword [rsp-8]", q(r));
        operand.flags &= ~(OP_FLOAT | OP_DOUBLE);
    } else if (operand.size < 8 && operand.kind != OPERAND_REGISTER) {
        // Narrow memory is widened according to its signedness; a narrow register falls through to
        // a full MOV.
        emit_load_widened(r, operand.text, (operand.flags & OP_UNSIGNED) != 0);
    } else {
        emit_linef(" MOV %s,%s", q(r), operand_text(operand));
    }
    set_operand_register(operand, r);
}

void emit_load_operand(CurrentOperand& operand, uint32_t mode, int r) { emit_load_operand_in_mode(operand, r, mode); }

void emit_load_operand_in_mode(CurrentOperand& operand, int r, uint32_t mode) {
    // In integer mode the operand is 8 bytes after the load, and registers 0 to 3 are marked live,
    // except while reading ahead.
    if (!is_float_mode(mode)) {
        emit_load_operand_to_register(operand, r);
        operand.size = 8;
        if (r >= 0 && r <= 3 && !is_reading_ahead()) evaluation_registers.live[r] = 1;
        return;
    }
    // A value already in st0 is not loaded again and is not counted.
    if (operand_is_x87_value(operand)) return;
    if (operand_is_constant(operand)) {
        emit_fpu_constant_in_mode(operand, " FLD ", mode);
    } else if (operand.kind == OPERAND_STRING) {
        // The string's address is taken as an integer through rax, which is overwritten.
        emit_load_static_string(REGISTER_RAX, (int32_t)operand.constant, operand.constant < 0);
        emit_line(" MOV [rsp-8],rax");
        emit_line(" FILD qword [rsp-8]");
    } else if (operand.kind == OPERAND_REGISTER) {
        // Register values go through memory below rsp because FILD only reads memory.
        emit_linef(" MOV qword [rsp-8],%s", operand_text(operand));
        emit_line(" FILD qword [rsp-8]");
    } else if (operand.flags & OP_FLOAT) {
        // Float memory is loaded at its own size, which its text carries.
        emit_linef(" FLD %s", operand_text(operand));
    } else if (operand_needs_widening(operand)) {
        // Bytes and unsigned values are widened in eax and then read as a signed dword.
        emit_widen_operand_to_eax(operand);
        emit_line(" MOV dword [rsp-4],eax");
        emit_line(" FILD dword [rsp-4]");
    } else {
        emit_linef(" FILD %s", operand_text(operand));
    }
    // Each branch that reaches here has loaded exactly one x87 entry.
    count_fpu_push();
    set_operand_x87(operand);
}

// ---------------------------------------------------------------------------
// x87 operations

void emit_fpu_operation(CurrentOperand& operand, uint32_t mode, const char* op, const char* int_op,
                        const char* pop_op) {
    // op takes float memory, int_op takes a 16- or 32-bit integer in memory, and pop_op is the
    // st1,st0 form that pops. With pop_op, st1 holds the left value and becomes the result, so
    // FSUBP st1,st0 gives left minus right: 7 then 2 leaves 5 in st0.
    if (operand_is_float_constant(operand)) {
        emit_fpu_constant_operand(operand, mode, op);
    } else if (operand_is_constant(operand)) {
        // Integer constants are stored below rsp, through rax when they exceed 32 bits, and then
        // loaded as a second x87 entry.
        int64_t n = operand.constant;
        if (fits_int32(n)) {
            emit_linef(" MOV qword [rsp-8],%lld", (long long)n);
        } else {
            emit_linef(" MOV rax, %lld", (long long)n);
            emit_line(" MOV [rsp-8],rax");
        }
        emit_line(" FILD qword [rsp-8]");
        count_fpu_push();
        emit_linef("%sst1,st0", pop_op);
        count_fpu_pop(1);
    } else if (operand_is_x87_value(operand)) {
        emit_linef("%sst1,st0", pop_op);
        count_fpu_pop(1);
    } else if (operand.kind == OPERAND_REGISTER) {
        // A register value is moved to the x87 stack through memory and then combined as in the
        // constant case.
        int r = operand_register_index(operand, REGISTER_RAX);
        emit_register_to_fpu(r);
        emit_linef("%sst1,st0", pop_op);
        count_fpu_pop(1);
    } else if (operand.flags & OP_FLOAT) {
        emit_linef("%s%s", op, operand_text(operand));
    } else if (operand_needs_widening(operand)) {
        emit_widen_operand_to_eax(operand);
        emit_line(" MOV dword [rsp-4], eax");
        emit_linef("%sdword [rsp-4]", int_op);
    } else if (operand.size == 2 || operand.size == 4) {
        emit_linef("%s%s", int_op, operand_text(operand));
    } else {
        emit_linef(" FILD %s", operand_text(operand));
        count_fpu_push();
        emit_linef("%sst1,st0", pop_op);
        count_fpu_pop(1);
    }
    // Every branch leaves the result in st0.
    set_operand_x87(operand);
}

void x64_exchange_float_values() { emit_line(" FXCH"); }

void emit_fpu_change_sign() { emit_line(" FCHS"); }

void emit_fpu_discard() {
    // FSTP st0 pops the top entry without keeping it.
    emit_line(" FSTP st0");
    count_fpu_pop(1);
}

int emit_save_fpu_stack() {
    // Spills the whole x87 stack into k stack slots, st0 at [rsp], st1 at [rsp+8] and so on, and
    // returns k for emit_restore_fpu_stack. With k = 2 it emits SUB rsp,16 and two FSTP, raises
    // push_depth by 16 and sets fpu_depth to 0. An empty stack emits nothing.
    int k = emitter_stack.fpu_depth;
    if (k == 0) return 0;
    emit_linef(" SUB rsp,%d", 8 * k);
    emitter_stack.push_depth += 8 * k;
    for (int i = 0; i < k; i++) emit_linef(" FSTP qword [rsp+%d]", 8 * i);
    emitter_stack.fpu_depth = 0;
    return k;
}

void emit_restore_fpu_stack(int k, bool result_on_x87) {
    if (k == 0) return;
    // Loading from the deepest slot upward restores the old order.
    if (!result_on_x87) {
        for (int i = k - 1; i >= 0; i--) emit_linef(" FLD qword [rsp+%d]", 8 * i);
    } else {
        // A result in st0 must stay on top. With k = 2, result R and saved A (the old st0) and B:
        // FLD A then FLD B leave B, A, R, and FXCH st2 gives R, A, B, so the saved values are back
        // in order under R.
        for (int i = k - 2; i >= 0; i--) emit_linef(" FLD qword [rsp+%d]", 8 * i);
        emit_linef(" FLD qword [rsp+%d]", 8 * (k - 1));
        emit_linef(" FXCH st%d", k);
    }
    // The slots are freed and their bytes leave push_depth; the k entries return to fpu_depth.
    emit_linef(" ADD rsp,%d", 8 * k);
    emitter_stack.push_depth -= 8 * k;
    if (!is_reading_ahead()) emitter_stack.fpu_depth += k;
}

void emit_fpu_result_to_register(CurrentOperand& operand, int r) {
    // FISTP rounds st0 to a 64-bit integer and pops it; all operand flags are then cleared.
    emit_line(" FISTP qword [rsp-8]");
    count_fpu_pop(1);
    emit_linef(" MOV %s,qword [rsp-8]", q(r));
    set_operand_register(operand, r);
    operand.flags = 0;
}

// ---------------------------------------------------------------------------
// Integer arithmetic

int emit_large_immediate(int64_t n) {
    // Returns 1 when n has been put in rax for the caller to use, and 0 when n fits a 32-bit
    // immediate and nothing was emitted.
    if (fits_int32(n)) return 0;
    emit_linef(" MOV rax,%lld", (long long)n);
    return 1;
}

void emit_add_constant(int64_t n, int r) {
    // 0 adds nothing, and 1 or -1 use INC or DEC. 5000000000 exceeds 32 bits, so it goes into rax,
    // or rcx when r is rax, and is added from there.
    if (n == 0) return;
    if (n == 1) emit_linef(" INC %s", q(r));
    else if (n == -1) emit_linef(" DEC %s", q(r));
    else if (!fits_int32(n)) {
        int s = scratch_for(r);
        emit_linef(" MOV %s,%lld", q(s), (long long)n);
        emit_linef(" ADD %s,%s", q(r), q(s));
    } else {
        emit_linef(" ADD %s,%lld", q(r), (long long)n);
    }
}

void emit_add_constant_to_operand(CurrentOperand& operand, int64_t n, int r) {
    emit_add_constant(n, r);
    set_operand_register(operand, r);
}

void emit_sub_rsp(int64_t n) {
    if (n == 0) return;
    // An n of 1 becomes DEC rsp; beyond 32 bits, n passes through rax, which is overwritten.
    if (n == 1) emit_line(" DEC rsp");
    else if (!fits_int32(n)) {
        emit_linef(" MOV rax,%lld", (long long)n);
        emit_line(" SUB rsp,rax");
    } else {
        emit_linef(" SUB rsp,%lld", (long long)n);
    }
}

void emit_add_constant_to_variable(CurrentOperand& operand, int64_t n, const char* place, int size) {
    // 1 and -1 become INC or DEC on the variable itself.
    if (n == -1) emit_linef(" DEC %s", place);
    else if (n == 1) emit_linef(" INC %s", place);
    else if (!fits_int32(n)) {
        // No ADD takes a 64-bit immediate: the step goes through rax, at the
        // variable's width so that narrower variables wrap as they would.
        emit_linef(" MOV rax,%lld", (long long)n);
        emit_linef(" ADD %s,%s", place, register_name(size, REGISTER_RAX));
    } else {
        emit_linef(" ADD %s,%lld", place, (long long)n);
    }
    // Only kind and size are set here; the operand's text is not changed.
    operand.kind = OPERAND_REGISTER;
    operand.size = 8;
}

void emit_integer_multiply_by_constant(int64_t n, int r) {
    // 2 becomes r+r, and other powers of two become a left shift, 8 giving SAL r,3. The rest use
    // IMUL with an immediate, or with rax or rcx beyond 32 bits; zero and negative n take this
    // IMUL path.
    if (n == 2) {
        emit_linef(" ADD %s,%s", q(r), q(r));
        return;
    }
    if (n > 0 && (n & (n - 1)) == 0) {
        int k = 0;
        while ((int64_t(1) << k) != n) k++;
        emit_linef(" SAL %s,%d", q(r), k);
        return;
    }
    if (fits_int32(n)) {
        emit_linef(" IMUL %s,%lld", q(r), (long long)n);
    } else {
        int s = scratch_for(r);
        emit_linef(" MOV %s,%lld", q(s), (long long)n);
        emit_linef(" IMUL %s,%s", q(r), q(s));
    }
}

static void emit_integer_op(CurrentOperand& operand, SizedText mnemonic) {
    if (operand_is_register(operand, top())) {
        set_operand_register(operand, top());
        return;
    }
    // Narrow memory and float operands go into rcx first, because the instruction needs a 64-bit
    // source.
    if (operand.size < 8 && operand.kind != OPERAND_REGISTER) {
        emit_load_operand_to_register(operand, REGISTER_RCX);
    } else if (operand.flags & OP_FLOAT) {
        emit_load_operand_to_register(operand, REGISTER_RCX);
    }
    // The result always lands in the top evaluation register.
    emit_linef(" %s %s,%s", mnemonic, t(), operand_text(operand));
    set_operand_register(operand, top());
}

void emit_add(CurrentOperand& operand, uint32_t mode) {
    if (is_float_mode(mode)) {
        emit_fpu_operation(operand, mode, " FADD ", " FIADD ", " FADDP ");
        return;
    }
    if (operand_is_constant(operand)) {
        emit_add_constant_to_operand(operand, operand.constant, top());
        return;
    }
    emit_integer_op(operand, sized_literal("ADD"));
}

void emit_integer_sub(CurrentOperand& operand, uint32_t mode) {
    if (is_float_mode(mode)) {
        emit_fpu_operation(operand, mode, " FSUB ", " FISUB ", " FSUBP ");
        return;
    }
    if (operand_is_constant(operand)) {
        // Subtracting n is done as adding -n. The negation is unsigned so that the most negative
        // value does not overflow; it comes back as itself. An n of 5 gives ADD r,-5.
        emit_add_constant_to_operand(operand, (int64_t)(0 - (uint64_t)operand.constant), top());
        return;
    }
    emit_integer_op(operand, sized_literal("SUB"));
}

void emit_multiply(CurrentOperand& operand, uint32_t mode) {
    if (is_float_mode(mode)) {
        emit_fpu_operation(operand, mode, " FMUL ", " FIMUL ", " FMULP ");
        return;
    }
    if (operand_is_constant(operand)) {
        emit_integer_multiply_by_constant(operand.constant, top());
        set_operand_register(operand, top());
        return;
    }
    if ((operand.size < 8 && operand.kind != OPERAND_REGISTER) ||
        (operand.flags & OP_FLOAT)) {
        // Narrow memory and float operands go into rdx before IMUL, which needs a 64-bit source.
        emit_load_operand_to_register(operand, REGISTER_RDX);
    }
    emit_linef(" IMUL %s,%s", t(), operand_text(operand));
    set_operand_register(operand, top());
}

void emit_divide(CurrentOperand& operand, uint32_t mode) {
    if (is_float_mode(mode)) {
        emit_fpu_operation(operand, mode, " FDIV ", " FIDIV ", " FDIVP ");
        return;
    }
    if (operand_is_constant(operand)) {
        // IDIV takes its dividend in rdx:rax, so the left value moves to rax and a constant
        // divisor goes into rcx; rax and rdx are overwritten.
        emit_linef(" MOV rax,%s", t());
        emit_load_immediate(operand, operand.constant, REGISTER_RCX);
    } else {
        // Other divisors are pushed in the requested mode and popped into rcx. The POP is written
        // here directly, so push_depth is lowered by hand.
        emit_push_operand(operand, mode);
        emit_linef(" MOV rax,%s", t());
        emit_line(" POP rcx");
        emitter_stack.push_depth -= 8;
    }
    if (debugger_code) {
        // _DBG_DIV reads the pushed rcx at [rsp+8] and removes it with RET 8, so push_depth is
        // unchanged; a zero divisor ends in the fatal error path.
        emit_line(" PUSH rcx");
        emit_line(" CALL _DBG_DIV");
    }
    // CQO sign-extends rax into rdx. IDIV truncates toward zero: -7 divided by 2 gives -3 with
    // remainder -1.
    emit_line(" CQO");
    emit_line(" IDIV rcx");
    emit_linef(" MOV %s,rax", t());
    set_operand_register(operand, top());
}

// Constant dividend, divisor in r; the quotient (rax) or remainder (rdx)
// goes back into r. A divisor in rax is moved to rcx first, since rax takes
// the dividend.
static void emit_constant_by_register(CurrentOperand& operand, int64_t n, int r, const char* check,
                                      const char* result) {
    int divisor = r;
    if (r == REGISTER_RAX) {
        emit_line(" MOV rcx,rax");
        divisor = REGISTER_RCX;
    }
    if (debugger_code) {
        emit_linef(" PUSH %s", q(divisor));
        emit_linef(" CALL %s", check);
    }
    // The dividend is loaded only after the divisor has been moved and checked, because the load
    // overwrites rax.
    emit_load_immediate(operand, n, REGISTER_RAX);
    emit_line(" CQO");
    emit_linef(" IDIV %s", q(divisor));
    emit_linef(" MOV %s, %s", q(r), result);
    set_operand_register(operand, r);
}

void emit_divide_constant_by_register(CurrentOperand& operand, int64_t n, int r) {
    emit_constant_by_register(operand, n, r, "_DBG_DIV", "rax");
}

void emit_modulo_constant_by_register(CurrentOperand& operand, int64_t n, int r) {
    emit_constant_by_register(operand, n, r, "_DBG_MOD", "rdx");
}

void emit_modulo(CurrentOperand& operand) {
    std::string divisor;
    if (operand_is_register(operand, REGISTER_RAX)) {
        // With the divisor in rax, XCHG brings the left value into rax and the divisor into the
        // top register, which then serves as the divisor.
        emit_linef(" XCHG rax,%s", t());
        divisor = t().text;
    } else {
        emit_linef(" MOV rax,%s", t());
        // Otherwise the left value goes to rax. A constant, a narrow memory value or a float is
        // placed in rcx, and any other divisor is used by its own text.
        if (operand_is_constant(operand)) {
            emit_load_immediate(operand, operand.constant, REGISTER_RCX);
        } else if ((operand.size < 8 && operand.kind != OPERAND_REGISTER) ||
                   (operand.flags & OP_FLOAT)) {
            emit_load_operand_to_register(operand, REGISTER_RCX);
        }
        divisor = operand.text;
    }
    if (debugger_code) {
        // The divisor is pushed for _DBG_MOD, which reads it at [rsp+8] and drops it with RET 8.
        emit_linef(" PUSH %s", divisor.c_str());
        emit_line(" CALL _DBG_MOD");
    }
    emit_line(" CQO");
    emit_linef(" IDIV %s", divisor.c_str());
    // The remainder lies in rdx and takes the sign of the left value: 7 by 3 gives 1, and -7 by 3
    // gives -1.
    emit_linef(" MOV %s,rdx", t());
    set_operand_register(operand, top());
}

static void emit_shift(CurrentOperand& operand, SizedText mnemonic) {
    if (operand_is_constant(operand)) {
        // The count lies in 0-63: the expression compiler refuses others.
        int64_t n = operand.constant;
        // A zero count emits nothing.
        if (n != 0) emit_linef(" %s %s,%lld", mnemonic, t(), (long long)n);
    } else {
        // A variable shift count must be in cl, so the operand goes to rcx. SAR shifts in copies
        // of the sign bit: -8 SAR 1 is -4.
        emit_load_operand_to_register(operand, REGISTER_RCX);
        emit_linef(" %s %s,cl", mnemonic, t());
    }
    set_operand_register(operand, top());
}

void emit_shift_left(CurrentOperand& operand) { emit_shift(operand, sized_literal("SAL")); }
void emit_shift_right(CurrentOperand& operand) { emit_shift(operand, sized_literal("SAR")); }

static void emit_bitwise(CurrentOperand& operand, SizedText mnemonic) {
    if (operand_is_constant(operand)) {
        int64_t n = operand.constant;
        // Immediates are sign-extended from 32 bits, so 4294967295 does not fit; it goes into rax
        // or rcx and is combined from there.
        if (!fits_int32(n)) {
            int s = scratch();
            emit_linef(" MOV %s,%lld", q(s), (long long)n);
            emit_linef(" %s %s,%s", mnemonic, t(), q(s));
        } else {
            emit_linef(" %s %s,%lld", mnemonic, t(), (long long)n);
        }
        set_operand_register(operand, top());
        return;
    }
    if ((operand.size < 8 && operand.kind != OPERAND_REGISTER) ||
        (operand.flags & OP_FLOAT)) {
        // Narrow memory and float operands are loaded into the scratch register first.
        emit_load_operand_to_register(operand, scratch());
    }
    emit_linef(" %s %s,%s", mnemonic, t(), operand_text(operand));
    set_operand_register(operand, top());
}

void emit_and(CurrentOperand& operand) { emit_bitwise(operand, sized_literal("AND")); }
void emit_or(CurrentOperand& operand) { emit_bitwise(operand, sized_literal("OR")); }
void emit_xor(CurrentOperand& operand) { emit_bitwise(operand, sized_literal("XOR")); }
// The constant forms take the same path, since emit_bitwise checks for a constant itself.
void emit_and_constant(CurrentOperand& operand) { emit_bitwise(operand, sized_literal("AND")); }
void emit_or_constant(CurrentOperand& operand) { emit_bitwise(operand, sized_literal("OR")); }
void emit_xor_constant(CurrentOperand& operand) { emit_bitwise(operand, sized_literal("XOR")); }

void emit_negate_register(CurrentOperand& operand, int r) {
    emit_linef(" NEG %s", q(r));
    set_operand_register(operand, r);
}

void emit_not_register(CurrentOperand& operand, int r) {
    emit_linef(" NOT %s", q(r));
    set_operand_register(operand, r);
}

// ---------------------------------------------------------------------------
// Stack

void emit_push_register(int r) {
    // Every push and pop moves push_depth by 8.
    emit_linef(" PUSH %s", q(r));
    emitter_stack.push_depth += 8;
}

void emit_push_rax() { emit_push_register(REGISTER_RAX); }

void emit_push_symbol_address(const char* symbol) {
    // The address goes through rax, which is overwritten.
    if (dll_symbol_addresses) emit_linef(" LEA rax,[%s]", symbol);
    else emit_linef(" MOV rax,%s", symbol);
    emit_push_rax();
}

void emit_push_immediate(int64_t n) {
    // PUSH sign-extends a 32-bit immediate to 8 bytes; larger values go through rax.
    if (fits_int32(n)) {
        emit_linef(" PUSH qword %lld", (long long)n);
    } else {
        emit_linef(" MOV rax,%lld", (long long)n);
        emit_line(" PUSH rax");
    }
    emitter_stack.push_depth += 8;
}

void emit_pop_register(int r) {
    emit_linef(" POP %s", q(r));
    emitter_stack.push_depth -= 8;
}

void emit_pop_to_operand(CurrentOperand& operand, int r) {
    emit_pop_register(r);
    set_operand_register(operand, r);
}

void emit_push_operand(CurrentOperand& operand, uint32_t mode) {
    bool wants_float = is_float_mode(mode);
    bool wants_double = is_double_mode(mode);
    // In float mode every value takes an 8-byte slot. FSTP writes a double, or only the low 4
    // bytes for a float.
    const char* store = wants_double ? " FSTP qword [rsp]" : " FSTP dword [rsp]";
    // Integer values are staged in rax, or rcx when rax is the top register.
    int s = scratch();
    if (operand.kind == OPERAND_STRING) {
        // A string's address is pushed as an integer in either mode.
        emit_load_static_string(s, (int32_t)operand.constant, operand.constant < 0);
        emit_linef(" PUSH %s", q(s));
    } else if (wants_float) {
        if (operand_is_constant(operand)) {
            double value = operand_constant_as_double(operand);
            if (wants_double) {
                emit_linef(" PUSH qword [%s]", intern_double_constant(value));
            } else {
                // memcpy gives the float's bit pattern as an integer, which MOV eax puts in the
                // low half of rax before the push.
                float f = (float)value;
                int32_t bits;
                memcpy(&bits, &f, 4);
                emit_linef(" MOV eax,%d", bits);
                emit_line(" PUSH rax");
            }
        } else if (operand_is_x87_value(operand)) {
            // A value in st0 has a slot reserved for it, then is stored at the requested precision
            // and popped.
            emit_line(" SUB rsp,8");
            emit_line(store);
            count_fpu_pop(1);
        } else if (operand.flags & OP_FLOAT) {
            bool is_double = (operand.flags & OP_DOUBLE) != 0;
            // At the same precision the bits are pushed as they are. At a different precision, FLD
            // then FSTP converts the value, for example a float stored as a double.
            if (is_double == wants_double) {
                if (is_double) {
                    emit_linef(" PUSH %s", operand_text(operand));
                } else {
                    emit_linef(" MOV eax,%s", operand_text(operand));
                    emit_line(" PUSH rax");
                }
            } else {
                emit_linef(" FLD %s", operand_text(operand));
                count_fpu_push();
                emit_line(" SUB rsp,8");
                emit_line(store);
                count_fpu_pop(1);
            }
        } else {
            bool dword = false;
            if (operand.kind == OPERAND_REGISTER) {
                emit_linef(" PUSH %s", operand_text(operand));
            } else {
                if (operand.size < 8) {
                    emit_load_widened(REGISTER_RAX, operand.text, (operand.flags & OP_UNSIGNED) != 0);
                } else {
                    emit_linef(" MOV rax,%s", operand_text(operand));
                }
                emit_line(" PUSH rax");
            }
            // The integer is pushed first and read back by FILD as a signed 64-bit value; FSTP
            // then overwrites the same slot with its float form.
            emit_line(dword ? " FILD dword [rsp]" : " FILD qword [rsp]");
            count_fpu_push();
            emit_line(store);
            count_fpu_pop(1);
        }
    } else {
        if (operand_is_constant(operand)) {
            int64_t n = operand.constant;
            if (fits_int32(n)) {
                emit_linef(" PUSH qword %lld", (long long)n);
            } else {
                emit_linef(" MOV %s,%lld", q(s), (long long)n);
                emit_linef(" PUSH %s", q(s));
            }
        } else if (operand.flags & OP_FLOAT) {
            // For a float value bound for integer mode, PUSH only reserves the slot, whose
            // contents FISTP replaces with the rounded integer.
            if (!operand_is_x87_value(operand)) {
                emit_linef(" FLD %s", operand_text(operand));
                count_fpu_push();
            }
            emit_linef(" PUSH %s", q(s));
            emit_line(" FISTP qword [rsp]");
            count_fpu_pop(1);
        } else if (operand.kind == OPERAND_REGISTER) {
            emit_linef(" PUSH %s", operand_text(operand));
        } else if (operand.size == 8) {
            emit_linef(" PUSH %s", operand_text(operand));
        } else {
            // Narrow memory is widened into the scratch register.
            emit_load_widened(s, operand.text, (operand.flags & OP_UNSIGNED) != 0);
            emit_linef(" PUSH %s", q(s));
        }
    }
    // Every branch leaves exactly one 8-byte slot, so the depth grows by 8 once, here.
    emitter_stack.push_depth += 8;
    // The operand now names rsp, because its value is on top of the machine stack.
    set_operand_register(operand, REGISTER_RSP);
}
