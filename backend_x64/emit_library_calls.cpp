/*
 * Writes calls of library commands. The routine symbol is "ZD_" plus the command name, its routine
 * suffix and its processor suffix. A debugger check may go before the call, and the call itself is
 * direct, through a jump table qword, or through a qword named by the routine symbol. Byte and
 * long results are sign-extended to 64 bits.
 */
#include "backend_x64/emit_library_calls.h"

#include <cstdio>

#include "backend_x64/emit_common.h"
#include "core/core_globals.h"
#include "forge/library_format.h"
#include "frontend/libraries.h"

const char* library_routine_name(const LibraryCommand* command) {
    // One static buffer: each call overwrites the name the previous call returned.
    static char text[512];
    snprintf(text, sizeof text, "ZD_%s%s%s", command_name(command), get_routine_suffix(command),
             processor_suffix(command));
    return text;
}

void emit_library_call_instruction(const LibraryCommand* command, int32_t extra_slots) {
    const char* name = command_name(command);
    if (debugger_code && (command->flags & LIBRARY_FLAG_DEBUGGERCHECK)) {
        emit_linef(" MOV r10,ZD_%s_DEBUG", name);
        // The extra slot count is rounded up to an even number: 3 gives 4, 4 stays 4.
        emit_linef(" MOV r11,%d", extra_slots + (extra_slots & 1));
        emit_linef(" CALL _DBG_CallDebug");
    }
    // The checks run in order: processor-specific routines in dynamic CPU mode first, then virtual
    // routines, else a direct call.
    if (cpu_mode == cpu_mode_dynamic && (command->flags & LIBRARY_FLAG_PROCESSOR)) {
        // The routine's address is a qword of the jump table.
        emit_linef(" CALL qword [f_%s]", name);
    } else if (command->flags & LIBRARY_FLAG_VIRTUAL) {
        // A virtual routine's symbol names a qword holding the address, so the call goes through
        // memory.
        emit_linef(" CALL qword [%s]", library_routine_name(command));
    } else {
        emit_linef(" CALL %s", library_routine_name(command));
    }
}

void emit_library_result_extension(const LibraryCommand* command) {
    // A C routine leaves only the low bytes of a byte or long result defined.
    if (command->flags & (LIBRARY_FLAG_STRING | LIBRARY_FLAG_FLOAT | LIBRARY_FLAG_DOUBLE | LIBRARY_FLAG_QUAD)) return;
    // Byte results take MOVSX from al and long results MOVSXD from eax; results with none of the
    // listed flags are left as returned.
    if (command->flags & LIBRARY_FLAG_BYTE) emit_linef(" MOVSX rax,al");
    else if (command->flags & LIBRARY_FLAG_LONG) emit_linef(" MOVSXD rax,eax");
}
