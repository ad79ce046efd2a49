// Global state of the x64 back end, grouped here so that a reader finds it in
// one place. Each section names the file that implements it.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// The evaluation registers (backend_x64/x64_expression_hooks.cpp): r15, r14,
// r13 and rax (3 .. 0) hold the values of an expression from the top down.

enum : int32_t {
    FIRST_EVALUATION_REGISTER = 3,   // r15, the place of a statement's first value
    EVALUATION_REGISTER_COUNT = 4,
    REGISTER_SAVE_DEPTH = 256,       // takes remembered for their releases
    FPU_FREE_REGISTERS = 7,          // x87 registers a float expression may fill
};

struct EvaluationRegisters {
    int32_t top;                                // register holding the current value (3 r15 .. 0 rax)
    int32_t live[EVALUATION_REGISTER_COUNT];    // 1 while the register holds a pending value
    uint8_t saved[REGISTER_SAVE_DEPTH];         // the top at each take, given back at its release
    int32_t depth;                              // takes outstanding
    int32_t lowest;                             // lowest top of the expression
    int32_t lowest_callee_saved;                // lowest of r15 .. r13 the procedure wrote (its prologue saves them)
    int32_t fpu_free;                           // x87 registers not taken
};

extern EvaluationRegisters evaluation_registers;

// The label numbers this back end hands out (take_label_number), one run each
// for the whole assembly file: block labels (If, While, Repeat, For, ForEach)
// and condition labels (the No/Ok/End labels of And/Or chains and of Not and
// XOr values). Each holds the last number given; reset per compilation by
// x64_reset_expression_state, moved on by a kept prescan (advance_numbering).
struct LabelNumbers {
    int32_t block;
    int32_t condition;
};

extern LabelNumbers label_numbers;

// ---------------------------------------------------------------------------
// Emitter stack state and the emitters' flags (backend_x64/emit_common.cpp).

struct EmitterStackState {
    int32_t push_depth;       // bytes pushed since the base of the current frame
    int32_t call_frame_pad;   // pad of the open call frame, 0 when none
    int32_t fpu_depth;        // values on the x87 register stack (at most 7)
};

extern EmitterStackState emitter_stack;
extern int32_t string_position_saved;        // string base saved for the current string expression
extern int32_t code_emitted;                 // code was generated (ERROR_CODE_IN_DATASECTION inside a DataSection)
extern int32_t procedure_uses_string_stack;  // the procedure uses the temporary string stack
extern int32_t jump_sense_inverted;          // an x87 relation holds when its tested flag is set
extern int32_t compare_reads_parity;         // that flag is the parity flag, not the zero flag
extern int32_t compare_was_x87;              // the last compare was an x87 one (emit_control_flow.cpp)
extern int32_t dll_symbol_addresses;         // form symbol addresses with LEA (/DLL)
// Codes on the open row of the valid-lines table minus one; -1 when no row
// is open (backend_x64/debugger_lines.cpp).
extern int32_t valid_lines_row_count;

// Runtime routines whose "extrn" line the program output writes when an
// emitter has called them; in the order of the extern list.
enum RuntimeRoutine : int32_t {
    RT_SYS_CopyStructure,
    RT_SYS_CopyString,
    RT_SYS_CopyFixedString,
    RT_SYS_AssignFixedString,
    RT_SYS_AssignFixedStringFast,
    RT_SYS_CheckStringBuffer,
    RT_SYS_SkipString,
    RT_SYS_InitDynamicStructure,
    RT_SYS_ToAscii,
    RT_SYS_BufferToAscii,
    RT_SYS_ToUnicode,
    RT_SYS_BufferToUnicode,
    RT_SYS_ToBSTR,
    RT_SYS_BufferToBSTR,
    RT_SYS_ToUTF8,
    RT_SYS_BufferToUTF8,
    RT_SYS_FreeStructureStrings,
    RT_SYS_FreeArray,
    RT_SYS_StringEqual,
    RT_SYS_StringSuperior,
    RT_SYS_StringInferior,
    RT_SYS_AllocateString4,
    RT_SYS_FastAllocateString4,
    RT_SYS_FastAllocateStringFree4,
    RT_SYS_FreeString,
    RT_SYS_FreeStringNoCheck,
    RT_SYS_AllocateArray,
    RT_SYS_AllocateMultiArray,
    RT_SYS_ReAllocateArray,
    RT_SYS_ReAllocateMultiArray,
    RT_ZD_GetMapElement,
    RT_SYS_InitThreadedObject,
    RT_SYS_GetThreadedObject,
    RT_SYS_AddParallelJob,
    RUNTIME_ROUTINE_COUNT
};

extern uint8_t runtime_routine_used[RUNTIME_ROUTINE_COUNT];
extern const char* const runtime_routine_names[RUNTIME_ROUTINE_COUNT];

// ---------------------------------------------------------------------------
// Marks of the program as a whole (backend_x64/program_output.cpp; reset per
// compilation by x64_reset_program_output).

// The program sets up the string stack at its start and frees it at its end,
// and its static strings are written: set by the emitters that use strings
// and settled by settle_strings_used (with the front end's strings_used).
extern int32_t program_uses_strings;
extern int32_t threaded_items_used;        // Threaded objects exist
extern int64_t threaded_object_size;       // bytes of one thread's block
extern int32_t data_section_used;          // a DataSection was compiled (set when its start label is written)
extern int32_t runtime_declarations_used;  // Runtime declarations exist

// ---------------------------------------------------------------------------
// Operand addressing (backend_x64/emit_operands.cpp).

extern int32_t thread_object_used;         // a threaded variable was addressed
extern int32_t procedure_uses_rbp;         // rbp was reloaded in the current procedure
extern int32_t local_equates_depth;        // push depth at the last run of the equate writer

// ---------------------------------------------------------------------------
// Procedure frames and calls (backend_x64/emit_procedures.cpp).

extern int32_t extra_argument_slots;       // stack arguments beyond the four register ones of the last call

// ---------------------------------------------------------------------------
// Per-thread objects (backend_x64/program_threads.cpp).

extern int32_t thread_callback_code;       // the per-thread callbacks are written: rbp comes from their own frame
