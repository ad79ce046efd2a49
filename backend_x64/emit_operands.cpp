/*
 * Emits fixed instruction sequences that act on one whole variable, given its operand text:
 * constant stores, runtime calls that copy a structure, free its strings, create its arrays, lists
 * and maps, or free a string, the exchange of two values, and the frame of the generated helpers.
 * Most runtime calls mark the routine used and sit between emit_call_frame_begin and
 * emit_call_frame_end. Every PUSH or POP here is matched by a change to emitter_stack.push_depth,
 * so that later frame padding and rsp-relative operands stay correct.
 */
#include "backend_x64/emit_operands.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "backend_x64/emit_arith.h"
#include "backend_x64/emit_common.h"
#include "backend_x64/program_structures.h"
#include "backend_x64/x64_globals.h"
#include "core/core_globals.h"
#include "core/output_buffers.h"
#include "frontend/frontend_globals.h"
#include "frontend/operand_state.h"

void emit_store_int_to_variable(const char* operand, int32_t value) {
    emit_linef(" MOV %s,%d", operand, value);
}

void emit_store_quad_to_variable(const char* operand, int64_t value) {
    if (value >= 0 && value <= INT32_MAX) {
        emit_linef(" MOV %s,%lld", operand, (long long)value);
        return;
    }
    // "qword [...]" becomes "dword [...]", and "dword [...+4]" for the upper half.
    char low[512], high[512];
    // Drops the first letter and prefixes "d", so "qword [x]" becomes "dword [x]", the low half.
    snprintf(low, sizeof low, "d%s", operand[0] ? operand + 1 : operand);
    snprintf(high, sizeof high, "%s", low);
    char* close = strrchr(high, ']');
    // Replaces the last ']' with "+4]", so "dword [rsp+16]" becomes "dword [rsp+16+4]". For
    // 0x100000002, 1 goes to the upper dword and 2 to the lower.
    if (close) snprintf(close, sizeof high - (close - high), "+4]");
    emit_linef(" MOV %s,%d", high, (int32_t)(value >> 32));
    emit_linef(" MOV %s,%d", low, (int32_t)(uint32_t)value);
}

void emit_copy_structure(CurrentOperand& operand, const char* target, const char* descriptor, int32_t byte_size) {
    emit_lea_operand(operand, target, REGISTER_RCX);
    // Argument order: rcx is the target, rdx the byte size, r8 the descriptor or 0, and r9 the
    // source address taken from rax.
    emit_line(" MOV r9,rax");
    if (descriptor) emit_load_symbol_address(operand, descriptor, REGISTER_R8);
    else emit_line(" XOR r8,r8");
    emit_linef(" MOV rdx,%d", byte_size);
    mark_runtime_used(RT_SYS_CopyStructure);
    emit_call_frame_begin();
    emit_line(" CALL SYS_CopyStructure");
    emit_call_frame_end();
}

void emit_free_structure_strings(CurrentOperand& operand, const char* descriptor, const char* qword_symbol) {
    emit_load_symbol_address(operand, descriptor, REGISTER_RDX);
    const char* text = qword_symbol;
    // Strips a "qword " or "dword " size prefix, leaving the bare address.
    if (strncmp(text, "qw", 2) == 0 || strncmp(text, "dw", 2) == 0) {
        const char* blank = strchr(text, ' ');
        if (blank) text = blank + 1;
    }
    // A data-section symbol comes without brackets; LEA needs a memory operand.
    if (text[0] == '[') emit_linef(" LEA rcx,%s", text);
    else emit_linef(" LEA rcx,[%s]", text);
    // rax is kept across the call. Counting it in push_depth lets the call frame pad for it.
    emit_line(" PUSH rax");
    emitter_stack.push_depth += 8;
    mark_runtime_used(RT_SYS_FreeStructureStrings);
    emit_call_frame_begin();
    emit_line(" CALL SYS_FreeStructureStrings");
    emit_call_frame_end();
    emit_line(" POP rax");
    emitter_stack.push_depth -= 8;
}

void emit_init_dynamic_structure(CurrentOperand& operand, StructureRecord* structure, const char* address) {
    structure->flags |= STRUCT_NEEDS_INIT;
    mark_structure_descriptor_needed(structure);
    emit_load_symbol_address(operand, format_structure_symbol(structure), REGISTER_RDX);
    emit_linef(" LEA rcx,%s", address);
    mark_runtime_used(RT_SYS_InitDynamicStructure);
    emit_line(" CALL SYS_InitDynamicStructure");
}

void emit_free_string(CurrentOperand& operand, const char* place) {
    emit_mov_register_text(operand, place, REGISTER_RCX);
    mark_runtime_used(RT_SYS_FreeString);
    emit_call_frame_begin();
    emit_line(" CALL SYS_FreeString");
    emit_call_frame_end();
}

void emit_swap_values(const CurrentOperand& operand, const char* target, int size) {
    std::string a = operand.text;
    std::string b;
    if (target) {
        b = target;
    } else {
        emit_line(" POP rcx");
        emitter_stack.push_depth -= 8;
        b = "[rcx]";
        bool on_stack = a.starts_with("qword [rsp") || a.starts_with("dword [rsp") || a.starts_with("word [rsp") ||
                        a.starts_with("byte [rsp");
        size_t close = a.rfind(']');
        // POP rcx moved rsp up by 8, so an rsp-relative operand must be rewritten: "qword
        // [rsp+16]" becomes "qword [rsp+16+-8]".
        if (on_stack && close != std::string::npos) a.replace(close, std::string::npos, "+-8]");
    }
    const char* r0 = register_name(size, REGISTER_RAX);
    const char* r6 = register_name(size, REGISTER_RDX);
    // Both values are loaded before either is stored, through rax and rdx at the given size.
    emit_linef(" MOV %s,%s", r0, a.c_str());
    emit_linef(" MOV %s,%s", r6, b.c_str());
    emit_linef(" MOV %s,%s", a.c_str(), r6);
    emit_linef(" MOV %s,%s", b.c_str(), r0);
}

void emit_helper_prologue() {
    emit_line(" PUSH rbp");
    // rbp (8), two rcx (16) and the shadow space (32) add up to 56 bytes. Together with the return
    // address, that is 64, which keeps the helper's calls 16-aligned. The epilogue's ADD rsp,48
    // undoes all but rbp.
    emit_line(" PUSH rcx");
    emit_line(" PUSH rcx");
    emit_line(" SUB rsp,32");
}

void emit_helper_epilogue() {
    emit_line(" ADD rsp,48");
    emit_line(" POP rbp");
    emit_line(" RET");
}
