// One compilation of the C-back-end compiler after the front end: the C
// program finished around the compiled code, "zandrel.c" written, and the
// small text writers of the C back end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/core_globals.h"
#include "core/line_format.h"
#include "core/output_buffers.h"

struct CurrentOperand;

// After a clean compilation (the driver's finish hook): marks the system
// functions the start-up code calls, writes the header buffer (file head,
// declarations, entry function and its start-up code) and, after the main
// code, the exit function.
void c_finish_program(CurrentOperand& operand);

// Writes the generated file: the /PREPROCESS output (with a byte-order
// mark), the commented form (CR LF line ends) or the plain form; an error
// when it can't be written whole.
void c_write_program_file(const char* path, int preprocessed);
// Header buffer, code buffer, and unless /PREPROCESS the data buffer and the
// debugger parts; `with_bom` 1 writes the UTF-8 byte-order mark first.
// False when the file can't be created or was not written whole.
bool c_write_output_file(const char* path, int with_bom);
// One text range with each line feed written as CR LF.
void c_write_commented_output(FILE* file, const char* start, const char* end);

// Writes one line of the C file unless output is suppressed, as emit_format
// does ("%s" and "%d" only, no line cut), from a format checked and packed
// at compile time (core/line_format.h): a packed line is written straight
// at the write pointer while the buffer has room for the longest line; any
// other goes through emit_format, which also grows the buffer.
template <typename... Args>
[[gnu::noinline]] void c_emit_linef(LineFormatOf<Args...> format, Args... args)
{
    if (no_output_depth) return;
    constexpr size_t longest = formatted_line_size - 1;
    if constexpr (sizeof...(Args) <= packed_conversions) {
        if (format.packed && output_write_pointer && int64_t(longest) + 2 <= output_buffer_end - output_write_pointer) {
            size_t length = write_packed_line(output_write_pointer, longest, format.text, format.packed, args...);
            if (length != line_does_not_fit) {
                output_write_pointer[length] = '\n';
                output_write_pointer[length + 1] = 0;
                output_write_pointer += length + 1;
                return;
            }
        }
    }
    emit_format(format.text, args...);
}

// A C comment line (commented mode only, errors not suppressed, output on).
void c_emit_comment(const char* text);
// An empty line under the same conditions.
void c_emit_empty_line();

// The C spelling of a name: A-Z lowered, '$' as 'S' (static buffer).
const char* c_identifier_name(const char* name);
// "<module>X" in that spelling for a record of a named module, "" for the
// main module: the part in front of the names of the module's items.
std::string c_module_prefix(const struct ModuleRecord* module);
// The same spelling appended to `out`.
void c_append_identifier_name(std::string& out, const char* name);
// The same spelling of `length` bytes written at `out`; returns the end.
char* c_spell_identifier(char* out, const char* name, size_t length);
// A copy with every backslash doubled (compilation pool).
char* c_escape_backslashes(const char* text);
// Decimal text of value into buffer (at least 21 bytes); returns buffer.
char* c_int64_to_text(char* buffer, int64_t value);
// The same, returning the text's length (the end byte written after it).
size_t c_write_decimal(char* out, int64_t value);
