/*
 * Writes the unconditional transfers: jumps to named or numbered labels, code labels, Gosub with
 * its Return and FakeReturn, and End. A Gosub frame is a pad, the return address, the pad size and
 * 32 shadow bytes, and Return and FakeReturn remove exactly that frame, so they must match it.
 * gosub_counter gives each Gosub its own return label.
 */
#include "backend_x64/emit_jumps.h"

#include "backend_x64/emit_arith.h"
#include "backend_x64/emit_common.h"
#include "backend_x64/x64_globals.h"
#include "core/core_globals.h"
#include "frontend/frontend_globals.h"

int32_t gosub_counter = 0;

void reset_jump_state()
{
    gosub_counter = 0;
}

void emit_jump_label(const char* prefix, const char* name)
{
    emit_linef(" JMP %s%s", prefix, name);
}

void emit_jump_numbered_label(const char* prefix, int32_t number)
{
    emit_linef(" JMP %s%d", prefix, number);
}

void x64_emit_gosub(const char* label)
{
    // Bytes needed to bring the current push depth to a multiple of 16: depth 24 gives 8, depth 32
    // gives 0.
    int32_t pad = (16 - emitter_stack.push_depth % 16) % 16;
    if (pad) emit_linef(" SUB rsp,%d", pad);
    // The pushed return address is the label "g_<n>" written right after the jump.
    emit_linef(" LEA rax,[g_%d]", gosub_counter);
    emit_line(" PUSH rax");
    // The pad size and the return address are 16 bytes together, so with the 32 shadow bytes the
    // target runs with rsp aligned.
    emit_linef(" PUSH qword %d", pad);
    emit_line(" SUB rsp,32");
    emit_linef(" JMP %s", label);
    emit_linef("g_%d:", gosub_counter);
    gosub_counter++;
}

void x64_emit_return_from_gosub()
{
    // Undoes the Gosub frame in reverse order: shadow space, pad size into rax, return address
    // into rdx, the pad, then the jump back.
    emit_line(" ADD rsp,32");
    emit_line(" POP rax");
    emit_line(" POP rdx");
    emit_line(" ADD rsp,rax");
    emit_line(" JMP rdx");
}

void x64_emit_fake_return()
{
    // The same frame removal as Return, but execution goes on after it instead of jumping back.
    emit_line(" ADD rsp,32");
    emit_line(" POP rax");
    emit_line(" POP rdx");
    emit_line(" ADD rsp,rax");
}

void emit_end_statement(CurrentOperand& operand, uint32_t mode, bool with_value)
{
    if (with_value) {
        // A float value leaves the x87 stack for rax; any other value is loaded into rax, then
        // stored as the exit code.
        if (mode & MODE_FLOAT) emit_fpu_result_to_register(operand, REGISTER_RAX);
        else emit_load_operand(operand, mode, REGISTER_RAX);
        emit_line(" MOV [ZD_ExitCode],rax");
    }
    int32_t pad = emit_align_stack16(operand);
    emit_line(" JMP _ZD_EOP");
    emitter_stack.push_depth -= pad;
}

void x64_emit_goto(const char* label)
{
    emit_jump_label("", label);
}

void x64_emit_code_label(const char* name)
{
    emit_line2(name, ":");
}

void x64_emit_end_statement(CurrentOperand& operand, uint32_t mode, int with_value)
{
    emit_end_statement(operand, mode, with_value != 0);
}
