// The whole C file around the compiled code: file head, declarations,
// runtime prototypes, string table, program parameters, entry function with
// its start-up code, the exit function and DllMain (the library commands'
// prototypes and the libraries' init and end calls are in
// backend_c/c_program_libraries.h).
#pragma once

#include <string>

struct CurrentOperand;

struct ProcedureRecord;

// Writes the header buffer's part up to the entry function's start-up lines
// into the current output buffer.
void c_generate_program(CurrentOperand& operand);
// The file head: comment block, pragma, fixed typedefs, externs, globals.
void c_emit_header();
// Prototypes of the runtime routines the program calls.
void c_emit_runtime_prototypes();
// The rest of the entry function's start-up code: debugger start, library
// inits, Static and global initialisations, the thread object, Runtime.
void c_emit_startup_tail(CurrentOperand& operand);
// After the main code: the end of the entry function and SYS_Quit.
void c_emit_sys_quit();

// DllMain with the four optional entry procedures (each may be null).
void c_emit_dllmain(ProcedureRecord* attach_thread, ProcedureRecord* detach_thread, ProcedureRecord* attach_process,
                    ProcedureRecord* detach_process);

// The declarations of the used system functions and Import-block
// functions, bound to their link symbols.
void c_emit_import_externs();
// The module-definition text of a DLL: "EXPORTS" and one line
// "<Name>"=<C name> per exported procedure.
std::string c_export_definitions();
// "typedef <result> (*p<C name>)(<types>);" per prototype of the program
// that the prototypes block does not type already.
void c_emit_prototype_typedefs();
// "extern <type> <name> asm("<symbol>");" per imported variable (after the
// structure declarations, which may type them).
void c_emit_imported_variables();

// A folder or file path in the form a program under wine takes
// (program_side_path) as the text of a C string literal: the form of every
// path in the debugger's tables.
std::string c_source_path_literal(const std::string& folder);
// Value of the ZD_OpenGLSubsystem parameter from the /SUBSYSTEM names.
int c_opengl_subsystem_value();
