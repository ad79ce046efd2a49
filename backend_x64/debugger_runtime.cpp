// The fixed text that a program built with the debugger carries: the
// external debugger routines, the routines that the line markers, checks and
// prints call, and the data items that the debugger reads.
#include <cstring>
#include <string>

#include "backend_x64/debugger_output.h"
#include "backend_x64/emit_arrays.h"
#include "backend_x64/emit_common.h"
#include "backend_x64/program_output.h"
#include "driver/compiler_main.h"
#include "core/core_globals.h"
#include "core/cursor_list.h"
#include "core/file_helpers.h"
#include "core/output_buffers.h"
#include "frontend/frontend_globals.h"

namespace {

// Writes each string as one output line, in order; a count of zero writes nothing.
void emit_lines(const char* const* lines, size_t count)
{
    for (size_t i = 0; i < count; i++) emit_line(lines[i]);
}

// The array form takes the count from the array's type, so each static table below is passed
// without a separate length.
template <size_t N>
void emit_lines(const char* const (&lines)[N])
{
    emit_lines(lines, N);
}

void routine_comment()
{
    // An empty comment line is what separates one emitted routine from the next.
    emit_comment("");
}

// A routine written as its lines with "\n" between them, after an empty
// comment line.
void emit_routine(const char* text)
{
    routine_comment();
    // Each piece before a "\n" becomes one line, and the text after the last "\n" becomes the
    // final line: "_DBG_M:\n CMP  rbp,0" gives "_DBG_M:" then " CMP  rbp,0". A text ending in "\n"
    // would add an empty last line.
    for (;;) {
        const char* end = std::strchr(text, '\n');
        if (!end) break;
        // The piece is copied into its own string because emit_line takes a terminated string and
        // the piece is followed by more text.
        emit_line(std::string(text, end).c_str());
        text = end + 1;
    }
    emit_line(text);
}

// DBL and DBLA share the call of the debugger's line check.
void emit_line_check_call()
{
    // rdx receives rsp as it was before the alignment. r15 = rsp & 0xF is subtracted to round rsp
    // down to 16 bytes and added back afterward: with rsp ending in 8, r15 is 8, rsp drops 8 and
    // the ADD restores it. The 32 bytes are the callee's home space for register arguments. Both
    // rdx and r15 are overwritten, so each caller saves registers around this sequence.
    static const char* const lines[] = {
        " MOV rdx,rsp", " MOV r15,rsp",   " AND r15,0xF",       " SUB rsp,r15",
        " SUB rsp,32",  " CALL ZD_DEBUGGER_Check", " ADD rsp,32", " ADD rsp,r15",
    };
    emit_lines(lines);
}

void emit_dbl_routines()
{
    routine_comment();
    emit_line("DBL:");
    // DBL keeps every register of the marked code intact by wrapping the check in a full save and
    // restore.
    emit_save_all_registers();
    emit_line_check_call();
    emit_restore_all_registers();
    emit_line(" RET");

    // The caller pushed the flags and its rcx: the pushed rcx takes the rcx
    // slot of the save block and "RET 8" drops it.
    emit_line("DBLA:");
    static const char* const save[] = {
        " SUB rsp,8", " PUSH r15", " PUSH r14", " PUSH r13", " PUSH r12", " PUSH r11", " PUSH r10", " PUSH r9",
        " PUSH r8",   " PUSH rsp", " PUSH rbp", " PUSH rbx", " PUSH rax", " PUSH rdi", " PUSH rsi", " PUSH rdx",
        " PUSH qword [rsp+8+8+8*15]",
    };
    // After SUB rsp,8 and fifteen pushes, the return address lies 8+8*15 bytes up and the caller's
    // rcx lies 8 above it, which is the address the last push reads; that copy becomes the saved
    // rcx.
    emit_lines(save);
    emit_line_check_call();
    static const char* const restore[] = {
        " POP rcx", " POP rdx", " POP rsi", " POP rdi", " POP rax", " POP rbx", " POP rbp", " POP rsp", " POP r8",
        " POP r9",  " POP r10", " POP r11", " POP r12", " POP r13", " POP r14", " POP r15", " ADD rsp,8", " RET 8",
    };
    // The pops mirror the pushes, rcx first. ADD rsp,8 drops the reserved slot, and RET 8 then
    // removes the caller's rcx, leaving its pushed flags for the caller.
    emit_lines(restore);

    emit_line("DBG:");
    // _DBG_FatalMessage ends here by a jump, so the debugger's check runs once more, with rcx set
    // to -1, through the full-save path of DBL.
    emit_line(" MOV rcx,-1");
    emit_line(" CALL DBL");
    emit_line(" RET");
}

// The checks: each jumps to ".Skip" when its value is sound, else reports
// its error code through _DBG_FatalMessage. A divisor, a modulo's divisor
// and a structure pointer; an array's size and index (rdx: the array's
// data, whose element count lies 16 bytes before it; an array whose Dim
// never ran has none), a list's and a map's current element, a map's object
// and a structure array's index; a Read past the data and a map's hash size.
const char* const check_routines[] = {
    "_DBG_DIV:\n CMP  qword [rsp+8],0\n JNE .Skip\n MOV  rdx,DBG_ZeroDivideError\n JMP _DBG_FatalMessage\n.Skip:\n RET 8",
    "_DBG_MOD:\n CMP  qword [rsp+8],0\n JNE .Skip\n MOV  rdx,DBG_ZeroModuloError\n JMP _DBG_FatalMessage\n.Skip:\n RET 8",
    "_DBG_M:\n CMP  rbp,0\n JNE .Skip\n MOV  rdx,DBG_NullPointerError\n JMP _DBG_FatalMessage\n.Skip:\n RET",
    "_DBG_AD:\n CMP  rcx,1\n JGE .Skip\n MOV  rdx,qword DBG_NegativeArraySizeError\n JMP _DBG_FatalMessage\n.Skip:\n RET",
    "_DBG_A:\n CMP  rdx,0\n JE  .Error\n MOV  rdx,[rdx-16]\n CMP  rax,0\n JL  .Error\n CMP  rax,rdx\n JL  .Skip\n"
    ".Error:\n MOV  rdx,DBG_ArrayOutOfBoundsError\n JMP _DBG_FatalMessage\n.Skip:\n RET",
    "_DBG_EL:\n CMP   rax,0\n JNE  .Skip\n MOV   rdx,DBG_LinkedListNoCurrentElementError\n JMP  _DBG_FatalMessage\n.Skip:\n RET",
    "_DBG_MU:\n CMP   rcx,0\n JNE  .Skip\n MOV   rdx,DBG_MapUninitializedError\n JMP  _DBG_FatalMessage\n.Skip:\n RET",
    "_DBG_ML:\n CMP   rbp,0\n JNE  .Skip\n MOV   rdx,DBG_MapNoCurrentElementError\n JMP  _DBG_FatalMessage\n.Skip:\n RET",
    "_DBG_SA:\n CMP  rax,0\n JL  .Error\n CMP  rax,rdx\n JL  .Skip\n"
    ".Error:\n MOV  rdx,DBG_StructureArrayOufOfBoundError\n JMP _DBG_FatalMessage\n.Skip:\n RET",
    "_DBG_D:\n CMP  qword [ZD_DataPointer],0\n JE  .Error\n MOV  rax,SYS_EndDataSection\n"
    " CMP  qword [ZD_DataPointer],rax\n JL  .Skip\n"
    ".Error:\n MOV  rdx,DBG_ReadDataError\n JMP _DBG_FatalMessage\n.Skip:\n RET",
    "_DBG_MHS:\n CMP  dword [rsp+8],0\n JG  .Skip\n MOV  rdx,DBG_MapHashSizeError\n JMP _DBG_FatalMessage\n.Skip:\n RET",
};

void emit_check_routines()
{
    routine_comment();
    // Every check reaches this by JMP with its error code in rdx, so the return address on the
    // stack is still that of the check's caller, and rdx is not touched before
    // ZD_DEBUGGER_ErrorCode. r15 is pushed because the alignment uses it. The final JMP to DBG
    // means the check never resumes at its .Skip.
    static const char* const fatal[] = {
        "_DBG_FatalMessage:", " PUSH r15",   " MOV r15,rsp", " AND r15,0xF", " SUB rsp,r15",
        " MOV  rcx,6",        " SUB rsp,32", " CALL ZD_DEBUGGER_ErrorCode",   " ADD rsp,32",
        " ADD rsp,r15",       " POP r15",    " JMP  DBG",
    };
    emit_lines(fatal);

    // Each check becomes its own routine. _DBG_DIV, _DBG_MOD and _DBG_MHS read the value their
    // caller pushed at [rsp+8], and RET 8 removes it, so the caller pushes and does not pop. The
    // repeated .Skip and .Error labels stay apart because each dot label belongs to the plain
    // label before it.
    for (const char* check : check_routines) emit_routine(check);

    // Called at any push depth: the stack is aligned as in _DBG_FatalMessage.
    static const char* const set_line[] = {
        "_DBG_SL:",    " PUSH rax",   " PUSH r15",                " MOV r15,rsp", " AND r15,0xF", " SUB rsp,r15",
        " SUB rsp,32", " CALL ZD_DEBUGGER_SetLine", " ADD rsp,32", " ADD rsp,r15",  " POP r15",     " POP  rax",
        " RET ",
    };
    // Only rax and r15 are kept across ZD_DEBUGGER_SetLine; any other register the callee changes
    // is not restored here.
    emit_lines(set_line);

    routine_comment();
    static const char* const change_string[] = {
        "zd_public ZD_DEBUGGER_ChangeString", " SUB rsp,40", " CALL SYS_FastAllocateStringFree4", " ADD rsp,40", " RET",
    };
    // Entry leaves rsp 8 below a 16-byte boundary for an aligned caller, so 40 bytes (32 of home
    // space plus 8) realign it for SYS_FastAllocateStringFree4. Arguments and result pass through
    // unchanged.
    emit_lines(change_string);
}

void emit_call_debug_routine()
{
    // Calls the function in r10, passing on the caller's register arguments and r11 stack
    // arguments. rcx, rdx, r8, r9 and xmm0-xmm3 wait in the 72-byte block and are reloaded after
    // the call; r12 and r13 are pushed because they hold the counts. The loop copies stack
    // arguments from last to first: with two, the first push reads entry rsp+48, past the return
    // address and 32-byte home space, and with rsp 8 lower the same address then reads entry
    // rsp+40. A count of zero or less skips the loop. rax keeps the called function's result.
    static const char* const lines[] = {
        "FUNCTION_POINTER_PARAMETER equ r10",
        "NB_PUSHED_ATTRIBUTES_PARAMETER equ r11",
        "STACK_SIZE_REGISTER equ r12",
        "NB_PUSHED_ATTRIBUTES_REGISTER equ r13",
        "_DBG_CallDebug:",
        " PUSH STACK_SIZE_REGISTER",
        " PUSH NB_PUSHED_ATTRIBUTES_REGISTER",
        " MOV NB_PUSHED_ATTRIBUTES_REGISTER,NB_PUSHED_ATTRIBUTES_PARAMETER",
        " SUB rsp,72",
        " MOVSD qword [rsp+64],xmm3",
        " MOVSD qword [rsp+56],xmm2",
        " MOVSD qword [rsp+48],xmm1",
        " MOVSD qword [rsp+40],xmm0",
        " MOV qword [rsp+32],r9",
        " MOV qword [rsp+24],r8",
        " MOV qword [rsp+16],rdx",
        " MOV qword [rsp+8],rcx",
        " MOV rax,NB_PUSHED_ATTRIBUTES_REGISTER",
        " MOV STACK_SIZE_REGISTER,rax",
        " IMUL STACK_SIZE_REGISTER,8",
        " CMP rax,0",
        " JLE .NoStack",
        ".StackLoop:",
        " PUSH qword [rsp+STACK_SIZE_REGISTER+72+16+32]",
        " DEC rax",
        " JNZ .StackLoop",
        ".NoStack:",
        " SUB rsp,32",
        " CALL FUNCTION_POINTER_PARAMETER",
        " ADD rsp,32",
        " ADD rsp,STACK_SIZE_REGISTER",
        " MOVSD xmm3,qword [rsp+64]",
        " MOVSD xmm2,qword [rsp+56]",
        " MOVSD xmm1,qword [rsp+48]",
        " MOVSD xmm0,qword [rsp+40]",
        " MOV r9,qword [rsp+32]",
        " MOV r8,qword [rsp+24]",
        " MOV rdx,qword [rsp+16]",
        " MOV rcx,qword [rsp+8]",
        " ADD rsp,72",
        " POP NB_PUSHED_ATTRIBUTES_REGISTER",
        " POP STACK_SIZE_REGISTER",
        " RET",
    };
    emit_lines(lines);
}

// `text` between double quotes and ",0" (bytes as numbers when the text
// holds a double quote or a line break, which cannot stand inside quotes).
std::string db_text(const std::string& text)
{
    // Bytes go out unsigned, so any byte above 127 stays positive. "a\"b" gives "97,34,98,0",
    // while "ab" gives "\"ab\",0"; either form ends in the terminating zero.
    if (text.find_first_of("\"\r\n") == std::string::npos) return "\"" + text + "\",0";
    std::string numbers;
    for (unsigned char c : text) numbers += std::to_string(c) + ",";
    return numbers + "0";
}

void emit_db_item(const char* symbol, const std::string& text)
{
    // The symbol and its db go out as one text, with a line break between them.
    emit_line(("zd_public " + std::string(symbol) + "\n db " + db_text(text)).c_str());
}

const char* include_file_name(ListNode* node)
{
    // The file name is read as the third pointer-sized field of the list node; a null name becomes
    // an empty text.
    const char* name = reinterpret_cast<char* const*>(node)[2];
    return name ? name : "";
}

void emit_line_number_block()
{
    // CLN labels the line number dword, which starts at 0.
    emit_line("CLN:\nzd_public ZD_DEBUGGER_LineNumber\n dd 0");
    // An alias that is set and not empty wins over the source file; with neither, the name is
    // empty.
    const char* main_name = source_alias && *source_alias ? source_alias : (source_file ? source_file : "");
    // With the debugger, the path is given as program_side_path makes it; otherwise only its file
    // part is given.
    emit_db_item("ZD_DEBUGGER_FileName", debugger_enabled ? program_side_path(main_name) : path_file_part(main_name));

    int32_t count = 0;
    // The list is walked twice, once to count and once to emit the strings, so the table below can
    // list ZD_DEBUGGER_IncludedFile1 up to the count before those labels are written. With two
    // files, NbIncludedFiles is 2 and the table has two dq entries.
    for (ListNode* node = IncludeFileList ? IncludeFileList->first : nullptr; node; node = node->next) count++;
    emit_format("zd_public ZD_DEBUGGER_NbIncludedFiles\n dd %d", count);
    emit_line("zd_public ZD_DEBUGGER_IncludedFiles");
    for (int32_t i = 1; i <= count; i++) emit_linef(" dq ZD_DEBUGGER_IncludedFile%d", i);
    int32_t i = 1;
    // Numbering starts at 1 in both loops and both walk the list in the same order, so each table
    // entry meets its label.
    for (ListNode* node = IncludeFileList ? IncludeFileList->first : nullptr; node; node = node->next, i++) {
        const char* name = include_file_name(node);
        std::string shown = debugger_enabled ? program_side_path(name) : path_file_part(name);
        emit_linef("ZD_DEBUGGER_IncludedFile%d: db %s", i, db_text(shown).c_str());
    }
}

}  // namespace

void emit_debugger_externs()
{
    // debugger_extrn wraps extrn in an assembler macro, and each debugger routine is declared
    // through it, one line per name.
    emit_line("\nmacro debugger_extrn symbol\n{\n extrn symbol\n}\n");
    static const char* const routines[] = {
        "ZD_DEBUGGER_Start",       "ZD_DEBUGGER_End",        "ZD_DEBUGGER_Check",     "ZD_DEBUGGER_EnterProcedure",
        "ZD_DEBUGGER_LeaveProcedure", "ZD_DEBUGGER_Error",   "ZD_DEBUGGER_ErrorCode", "ZD_DEBUGGER_PrintString",
        "ZD_DEBUGGER_PrintFloat",  "ZD_DEBUGGER_PrintLong",  "ZD_DEBUGGER_PrintQuad", "ZD_DEBUGGER_PrintDouble",
        "ZD_DEBUGGER_Break",       "ZD_DEBUGGER_SetLine",
    };
    for (const char* name : routines) emit_line2("debugger_extrn ", name);
    // Through the extern set: an emitter may have declared them already,
    // and the assembler refuses a second declaration.
    declare_extern("SYS_CheckMultiArrayDimension");
    declare_extern("SYS_CheckRedimDimension");
    // The purifier routines are declared only when the purifier is enabled.
    if (purifier_enabled) {
        emit_line("debugger_extrn ZD_PURIFIER_Start");
        emit_line("debugger_extrn ZD_PURIFIER_EnterProcedure");
        emit_line("debugger_extrn ZD_PURIFIER_Check");
    }
}

void emit_debugger_runtime()
{
    // Each code is what a check puts in rdx before _DBG_FatalMessage hands it on to
    // ZD_DEBUGGER_ErrorCode.
    static const char* const equates[] = {
        "DBG_ZeroDivideError equ 1",
        "DBG_ZeroModuloError equ 2",
        "DBG_NullPointerError equ 3",
        "DBG_ArrayOutOfBoundsError equ 4",
        "DBG_LinkedListNoCurrentElementError equ 5",
        "DBG_StructureArrayOufOfBoundError equ 6",
        "DBG_NegativeArraySizeError equ 7",
        "DBG_LastDimensionRedimOnlyError equ 8",
        "DBG_ReadDataError equ 9",
        "DBG_MapHashSizeError equ 10",
        "DBG_MapNoCurrentElementError equ 11",
        "DBG_MapUninitializedError equ 12",
    };
    emit_lines(equates);
    emit_dbl_routines();
    emit_check_routines();
    emit_call_debug_routine();
}

void emit_debugger_data()
{
    // There are three cases: the full debugger data, the line number block alone when line
    // numbering is on, or fixed values. In each case ZD_DEBUGGER_LineNumber,
    // ZD_DEBUGGER_IncludedFiles and ZD_DEBUGGER_FileName exist.
    if (debugger_enabled) {
        emit_line("zd_public ZD_DEBUGGER_Control\n dd 0");
        emit_line("_CL:");
        emit_line("zd_public ZD_DEBUGGER_CurrentLine\n dd 0");
        emit_line("zd_public ZD_DEBUGGER_ErrorDescription\n dd 0");
        emit_line("zd_public ZD_DEBUGGER_FullScreen\n dd 0");
        emit_line("zd_public ZD_DEBUGGER_StartDrawing\n dd 0");
        // The Unicode flag is always 1 here.
        emit_format("zd_public ZD_DEBUGGER_Unicode\n dd %d", 1);
        emit_format("zd_public ZD_DEBUGGER_Thread\n dd %d", thread_safe);
        // The flag goes out as 0 or 1.
        emit_format("zd_public ZD_DEBUGGER_Purifier\n dd %d", int32_t(purifier_enabled));
        emit_format("zd_public ZD_DEBUGGER_Version\n dd %d", compiler_version_number());
        // The folder is copied into a std::string for format_source_path_data; home_folder is
        // passed as it stands.
        std::string folder = main_source_folder;
        emit_line(("zd_public ZD_DEBUGGER_SourcePath\n db " + format_source_path_data(folder)).c_str());
        emit_line(("zd_public ZD_DEBUGGER_ZandrelPath\n db " + format_source_path_data(home_folder)).c_str());
        emit_db_item("ZD_DEBUGGER_Language", language_name ? language_name : "");
        emit_array_labels();
        emit_line_number_block();
    } else if (line_numbering) {
        emit_line_number_block();
    } else {
        // Without line numbers, the line number starts at -1 rather than the 0 of the block, and
        // the included files item is a single dword of 0.
        emit_line("zd_public ZD_DEBUGGER_LineNumber\n dd -1");
        emit_line("zd_public ZD_DEBUGGER_IncludedFiles\n dd 0");
        emit_line("zd_public ZD_DEBUGGER_FileName\n db 0");
    }
}
