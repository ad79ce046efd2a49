// Growing in-memory text buffers that hold the generated assembly program,
// the 16-entry buffer stack and the line emitters that append to the current
// buffer at `output_write_pointer`.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/line_format.h"

struct TextBuffer {
    char* start;      // first byte of the text
    char* write;      // end of the text; the byte there is always 0
    int64_t size;     // allocated bytes
    int64_t margin;   // bytes that must stay free; growth step
    int32_t heap_kind;  // 1 = permanent heap, else per-compilation heap
    int32_t streams;    // 1: the text may leave for a scratch file (streamed output)
    FILE* spill;          // scratch file holding the text that left memory, or null
    int64_t spill_offset; // where that text begins in `spill`
    int64_t spilled;      // its length; the text in memory follows it
};

struct BufferStackEntry {
    char* saved_start;   // output_buffer_start before the push
    char* saved_write;   // output_write_pointer before the push
    TextBuffer* buffer;  // the pushed buffer
};

constexpr int buffer_stack_capacity = 16;
constexpr int64_t data_buffer_step = 128000;
// Room the writers of the debugger data keep free beyond the text they add.
constexpr int64_t debugger_data_margin = 64000;

// ---------------------------------------------------------------------------
// Buffer management.

// Start-up: allocates the six text buffers, then resets them.
void alloc_output_buffers();
// Before each compilation: writes the debugger table heads, empties the other
// buffers and makes code_buffer the only pushed buffer.
void reset_output_buffers();
// Grows a buffer when `used` leaves less than its margin free; start and
// write move to the new block (re-read them afterwards).
void grow_text_buffer(TextBuffer* buffer, int64_t used);
// Makes a buffer current (16 levels at most; deeper is an internal error).
void push_output_buffer(TextBuffer* buffer);
// Stores the write position into the top buffer and restores the previous one.
void pop_output_buffer();
// Stores the write position into the current buffer and grows it when its
// margin is used up; reloads output_buffer_start and output_write_pointer.
void sync_output_buffer();
// The pushed buffer that receives output, or null when none.
extern BufferStackEntry buffer_stack[buffer_stack_capacity];
extern int32_t buffer_stack_depth;
inline TextBuffer* current_output_buffer() {
    return buffer_stack_depth >= 0 ? buffer_stack[buffer_stack_depth].buffer : nullptr;
}

// ---------------------------------------------------------------------------
// Streamed output. While a compilation streams, the text of a buffer marked
// `streams` leaves memory for a scratch file at the points where no emitter
// holds a position in the buffer (after a source line, between the parts of
// the program's end), and a finished procedure body waits in a scratch file
// until the program's end appends it: only the newest text stays in memory.
// The program file is joined from the scratch files and the rest in memory.

// Before a compilation that writes a program file: the head buffer streams,
// the code buffer too when `code_streams` (nothing rewrites it as a whole).
void begin_output_streaming(bool code_streams);
// Closes the scratch files; nothing streams until the next begin.
void end_output_streaming();
// Bytes of text a streaming buffer collects before they leave memory.
constexpr int64_t output_stream_step = 16384;
// Sends the current buffer's text to its scratch file when the buffer
// streams and holds output_stream_step bytes or more. Only where no emitter
// keeps a position in the buffer.
extern char* output_buffer_start;
extern char* output_write_pointer;
void stream_output_text();
inline void stream_current_output() {
    if (output_write_pointer - output_buffer_start >= output_stream_step) stream_output_text();
}
// While streaming: moves a finished text out of memory into the scratch file
// of stored texts; the buffer is left empty with its room. False when it
// stays in memory (not streaming, nothing to store, or the file failed).
bool store_buffer_text(TextBuffer* buffer);
// Appends a buffer's stored text as emit_line appends its text: without one
// line feed at its end, cut at a 0 byte, ended by a line feed.
void emit_stored_text(const TextBuffer* buffer);
// Writes a buffer's text to a file: the part in its scratch file, then the
// part in memory from `start` to `end`; with `write_lines` every whole line
// goes through it (a line never splits between two calls). False when the
// scratch file could not be read back or copied: the text is incomplete.
using LineWriter = void (*)(FILE* file, const char* start, const char* end);
bool write_buffer_text(FILE* file, const TextBuffer* buffer, const char* start, const char* end, LineWriter write_lines);

// ---------------------------------------------------------------------------
// Line emitters. Each writes one line ended by a line feed at
// output_write_pointer, leaves a 0 after it and does nothing while
// no_output_depth is non-zero.

// A text of known length (no end byte needed).
void emit_line_of_length(const char* text, size_t length);
// A literal line is measured and copied as the compiler is compiled, straight
// at the write pointer while the buffer has room; any other line is measured
// here and written by emit_line_of_length. A line that is not written costs
// no call.
extern uint32_t no_output_depth;      // core/core_globals.h
extern char* output_write_pointer;
extern char* output_buffer_end;
inline void emit_line(const char* text) {
    if (no_output_depth) return;
    size_t length = std::strlen(text);
    char* out = output_write_pointer;
    if (__builtin_constant_p(length) && out && int64_t(length) + 2 <= output_buffer_end - out) {
        std::memcpy(out, text, length);
        out[length] = '\n';
        out[length + 1] = 0;
        output_write_pointer = out + length + 1;
        return;
    }
    emit_line_of_length(text, length);
}
// A line formatted as format_to_buffer does, written straight into the
// buffer while it fits formatted_line_size - 1 bytes (the room kept free for
// it), a longer one whole through a block of its own.
constexpr size_t formatted_line_size = 2048;
void emit_formatted_line_v(const char* format, va_list args);
// The same for a format split at compile time (core/line_format.h): the
// pieces are appended at the write pointer, nothing is parsed.
void emit_line_from_pieces(const char* text, const FormatPiece* pieces, int count, const FormatArgument* args);
void emit_line2(const char* a, const char* b);
void emit_line3(const char* a, const char* b, const char* c);
void emit_numbered_label(const char* prefix, int32_t n);
// " db \"text\",0", or " db 0" for a null text.
void emit_string_data(const char* text);
// "%d" (int32) and "%s" only; "%" with any other character writes nothing.
void emit_format(const char* format, ...);
// n blanks and a line feed, to be overwritten later; returns the line's
// offset from output_buffer_start (also while output is off).
int64_t emit_placeholder_line(int n);
void remove_last_line();
// A source line as an assembly comment (commented mode only).
void emit_comment(const char* source_text);

// ---------------------------------------------------------------------------
// Data section.

void begin_data_section();
// Appends a text (no line feed) to the data-section buffer, growing it as needed.
void emit_data_text(const char* text);
void grow_data_buffer();
// The same growth for the debugger data buffer.
void grow_debugger_data_buffer();
// Grows the debugger data buffer, when needed, so that `bytes` more fit.
void reserve_debugger_data(int64_t bytes);

// ---------------------------------------------------------------------------
// Writing the assembly file.

// Writes head, labels, code and (unless preprocessing) the data section and
// the debugger tables; in commented mode each range goes through
// write_formatted_asm. Returns false when the file can't be created or was
// not written whole.
bool write_output_file(const char* path, int with_bom);

// Records that the generated file at `path` could not be written: the
// program file as "Can't create the 'Zandrel.exe' file", the /PREPROCESS
// file (`preprocessed`) by its name, as the listing files are.
void set_program_file_error(const char* path, int preprocessed);
// Writes a range of generated text with aligned operands and CR LF line ends.
void write_formatted_asm(FILE* file, const char* text_start, const char* text_end);
