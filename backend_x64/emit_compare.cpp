#include "backend_x64/emit_compare.h"

#include <cstdio>
#include <cstring>

#include "backend_x64/emit_arith.h"
#include "backend_x64/emit_common.h"
#include "backend_x64/emit_float_pools.h"
#include "backend_x64/emit_strings.h"
#include "backend_x64/x64_globals.h"
#include "backend_x64/x64_variables.h"
#include "core/core_globals.h"
#include "core/output_buffers.h"
#include "frontend/frontend_globals.h"
#include "frontend/operand_state.h"

static PaddedText q(int r) { return register_text(register_quad_size, r); }

// After " FNSTSW ax" ah holds C0 (1h), C2 (4h) and C3 (40h) of the x87 top
// against the other value: 00h above, 01h below, 40h equal, 45h unordered (a
// NaN on either side). Each relation is one TEST whose zero flag, or parity
// flag, is set or clear when the relation holds; an unordered result fails
// every relation but "<>".
struct FpuTest {
    int op;
    const char* mask;
    bool parity;          // read from the parity flag, not the zero flag
    bool holds_when_set;  // the relation holds when that flag is set
};

// Both values on the x87 stack, the right one on top: the flags tell the
// right value against the left one. With the left value on top, against
// memory or a constant, the flags tell the sides the other way round, which
// the swapped relation reads.
static const FpuTest fpu_tests[] = {
    {COMPARE_NOT_EQUAL, "44h", true, true},
    {COMPARE_LESS_EQUAL, "5h", false, true},
    {COMPARE_GREATER_EQUAL, "41h", true, false},
    {COMPARE_LESS, "45h", false, true},
    {COMPARE_EQUAL, "44h", true, false},
    {COMPARE_GREATER, "5h", true, false},
};

void emit_fpu_compare_test(int op) {
    const FpuTest* test = &fpu_tests[4];
    for (const FpuTest& row : fpu_tests)
        if (row.op == op) test = &row;
    emit_linef(" TEST ah,%s", test->mask);
    compare_reads_parity = test->parity ? 1 : 0;
    jump_sense_inverted = test->holds_when_set ? 1 : 0;
}

static void emit_fpu_compare_memory_test(int op) { emit_fpu_compare_test(swapped_comparison(op)); }

static bool operand_is_x87_value(const CurrentOperand& operand) {
    return operand.kind == OPERAND_REGISTER && (operand.flags & OP_FLOAT);
}

static void emit_fpu_compare(CurrentOperand& operand, int op, uint32_t mode) {
    compare_was_x87 = 1;
    if (operand.kind == OPERAND_CONSTANT) {
        double value = (operand.flags & OP_FLOAT) ? operand.constant_float
                                                  : (double)operand.constant;
        if (is_double_mode(mode)) emit_linef(" FCOMP qword [%s]", intern_double_constant(value));
        else emit_linef(" FCOMP dword [%s]", intern_float_constant((float)value));
        emit_line(" FNSTSW ax");
        count_fpu_pop(1);
        emit_fpu_compare_memory_test(op);
        return;
    }
    emit_load_operand_in_mode(operand, REGISTER_RAX, mode);
    emit_line(" FCOMPP");
    emit_line(" FNSTSW ax");
    emit_fpu_compare_test(op);
    count_fpu_pop(2);
}

static void emit_integer_compare_constant(int left, int64_t n) {
    if (n == 0) {
        emit_linef(" AND %s,%s", q(left), q(left));
    } else if (!fits_int32(n)) {
        int s = left == REGISTER_RAX ? REGISTER_RCX : REGISTER_RAX;
        // Compared in 64 bits: the left value is widened, so a long is
        // below 4294967296 and never equals 4294967295.
        emit_linef(" MOV %s,%lld", q(s), (long long)n);
        emit_linef(" CMP %s,%s", q(left), q(s));
    } else {
        emit_linef(" CMP %s,%lld", q(left), (long long)n);
    }
}

void emit_compare_constant(CurrentOperand& operand, uint32_t mode, int left, int op) {
    emit_compare_in_mode(operand, left, op, mode);
}

void emit_compare(CurrentOperand& operand, uint32_t mode, int left, int op) {
    emit_compare_in_mode(operand, left, op, mode);
}

void emit_compare_in_mode(CurrentOperand& operand, int left, int op, uint32_t mode) {
    jump_sense_inverted = 0;
    compare_reads_parity = 0;
    compare_was_x87 = 0;
    if (is_float_mode(mode)) {
        emit_fpu_compare(operand, op, mode);
        return;
    }
    if (operand.kind == OPERAND_CONSTANT) {
        emit_integer_compare_constant(left, operand.constant);
        return;
    }
    bool narrow = operand.kind != OPERAND_REGISTER && operand.size < 8;
    if (narrow || (operand.flags & OP_FLOAT) || operand.kind == OPERAND_STRING) {
        int s = left == REGISTER_RAX ? REGISTER_RCX : REGISTER_RAX;
        emit_load_operand_to_register(operand, s);
    }
    emit_linef(" CMP %s,%s", q(left), operand_text(operand));
}

void emit_compare_zero(const CurrentOperand& operand, uint32_t mode, int left) {
    emit_compare_zero_in_mode(operand, left, mode);
}

// A float is true when it is not zero, a NaN too: after the x87 test the
// parity is even then (see the tests above).
void emit_compare_zero_in_mode(const CurrentOperand& operand, int left, uint32_t mode) {
    jump_sense_inverted = 0;
    compare_reads_parity = 0;
    compare_was_x87 = 0;
    if (is_float_mode(mode) || operand_is_x87_value(operand)) {
        if (!operand_is_x87_value(operand)) {
            emit_linef(" FLD %s", operand_text(operand));
            count_fpu_push();
        }
        emit_line(" FLDZ");
        count_fpu_push();
        emit_line(" FCOMPP");
        count_fpu_pop(2);
        emit_line(" FNSTSW ax");
        emit_line(" TEST ah,44h");
        return;
    }
    if (operand.kind == OPERAND_REGISTER) emit_linef(" AND %s,%s", operand_text(operand), operand_text(operand));
    else emit_linef(" CMP %s,0", operand_text(operand));
}

// ---------------------------------------------------------------------------
// Assignment

void emit_pop_to_variable(const char* operand, int size) {
    emit_line(" POP rax");
    emitter_stack.push_depth -= 8;
    emit_linef(" MOV %s,%s", operand, register_text(size, REGISTER_RAX));
}

static int64_t reduce_to_width(int64_t v, int size, bool float_target) {
    switch (size) {
    case 1:
        return (v < -128 || v > 255) ? v % 256 : v;
    case 2:
        return (v < -32768 || v > 65535) ? v % 65536 : v;
    case 4:
        if (float_target) return v;
        return (v < -2147483648LL || v > 4294967295LL) ? v % 4294967296LL : v;
    default:
        return v;
    }
}

void emit_assign_result(CurrentOperand& operand, const AssignTarget* target, bool from_stack) {
    bool float_target = (target->flags & OP_FLOAT) != 0;
    if (from_stack) {
        if (target->size == 8 && !target->in_procedure) {
            emit_linef(" POP %s", target->text);
            emitter_stack.push_depth -= 8;
            set_operand_register(operand, REGISTER_RAX);
        } else {
            emit_pop_to_variable(target->text, target->size);
        }
        return;
    }
    // A string value may still be read through rbp: the string store reads
    // the thread's object back itself, once the value is taken.
    const bool string_value = operand.kind == OPERAND_STRING || (operand.flags & OP_STRING);
    if (target->thread_base && !string_value) emit_reload_frame_pointer();
    if (operand.kind == OPERAND_CONSTANT) {
        if (float_target) {
            // Every constant stored into a float takes the float form, so an
            // integer constant is converted rather than copied as bits.
            double value = (operand.flags & OP_FLOAT) ? operand.constant_float
                                                      : (double)operand.constant;
            emit_linef(" FLD qword [%s]", intern_double_constant(value));
            count_fpu_push();
            emit_linef(" FSTP %s", target->text);
            count_fpu_pop(1);
            return;
        }
        int64_t v = reduce_to_width(operand.constant, target->size, false);
        if (!fits_int32(v)) {
            emit_linef(" MOV rax,%lld", (long long)v);
            emit_linef(" MOV %s,%s", target->text, register_text(target->size, REGISTER_RAX));
        } else {
            emit_linef(" MOV %s,%lld", target->text, (long long)v);
        }
        return;
    }
    if (string_value) {
        if (target->flags & OP_STRING) emit_assign_string(operand, target);
        else emit_line(" Compiler Error - Unsupported case.");
        return;
    }
    if (operand.kind != OPERAND_REGISTER) {
        emit_line(" Compiler Error - Unsupported case.");
        return;
    }
    if (operand.flags & OP_FLOAT) {
        count_fpu_pop(1);
        if (float_target) {
            emit_linef(" FSTP %s", target->text);
        } else if (target->size == 1 || (target->size == 2 && (target->flags & OP_UNSIGNED))) {
            emit_line(" FISTP dword [rsp-4]");
            emit_line(" MOV eax,[rsp-4]");
            emit_linef(" MOV %s,%s", target->text, register_text(target->size, REGISTER_RAX));
        } else if (target->size == 2 || target->size == 4) {
            emit_linef(" FISTP %s", target->text);
        } else if (operand.flags & OP_FITS_32) {
            emit_line(" FISTP dword [rsp-4]");
            emit_line(" MOVSXD rax,dword [rsp-4]");
            emit_linef(" MOV %s,rax", target->text);
        } else {
            emit_line(" FISTP qword [rsp-8]");
            emit_line(" MOV rax,qword [rsp-8]");
            emit_linef(" MOV %s,rax", target->text);
        }
        return;
    }
    int r = operand_register_index(operand, REGISTER_RAX);
    if (operand.size == 4 && target->size > 4) {
        emit_linef(" MOVSXD rax,%s", register_text(4, r));
        emit_linef(" MOV %s,%s", target->text, register_text(target->size, REGISTER_RAX));
    } else {
        emit_linef(" MOV %s,%s", target->text, register_text(target->size, r));
    }
}

const char* format_memory_operand(int size, int64_t offset, const char* base) {
    static char text[256];
    const char* prefix = size == 8 ? "qword " : size_prefix(size);
    if (offset) snprintf(text, sizeof text, "%s[%s+%lld]", prefix, base, (long long)offset);
    else snprintf(text, sizeof text, "%s[%s]", prefix, base);
    return text;
}

const char* format_rbp_operand(int size, const char* text) {
    static char result[256];
    const char* prefix = size == 8 ? "qword " : size_prefix(size);
    if (strcmp(text, "rbp") == 0) snprintf(result, sizeof result, "%s[rbp]", prefix);
    else snprintf(result, sizeof result, "%s[rbp+%s]", prefix, text);
    return result;
}
