// Output text buffers, the buffer stack and the line emitters.
#include "core/output_buffers.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <vector>
#include <string>

#include "core/backend_hooks.h"
#include "core/char_tables.h"
#include "core/core_globals.h"
#include "core/text_format.h"
#include "platform/platform.h"

// Text buffers joined by write_output_file in this order: head, labels, the current output buffer,
// then the data section and the two debugger tables.
TextBuffer* head_buffer = nullptr;
TextBuffer* label_buffer = nullptr;
TextBuffer* code_buffer = nullptr;
TextBuffer* procedure_buffer = nullptr;
TextBuffer* valid_lines_buffer = nullptr;
TextBuffer* code_context_buffer = nullptr;

// Plain data buffers kept as start, write and end pointers rather than TextBuffers.
// grow_plain_buffer grows them to what is written plus the requested extra.
char* data_buffer_start = nullptr;
char* data_write_pointer = nullptr;
char* data_buffer_end = nullptr;
char* debugger_data_start = nullptr;
char* debugger_data_write = nullptr;
char* debugger_data_end = nullptr;

// The window of the buffer on top of the stack. The emitters write through output_write_pointer,
// and the TextBuffer's own write field is brought up to date only by sync, pop, ensure_output_room
// and streaming.
char* output_buffer_start = nullptr;
char* output_write_pointer = nullptr;
char* output_buffer_end = nullptr;
// buffer_stack_depth is -1 when the stack is empty. Each entry saves the start and write pointers
// of the buffer below it, so a pop can restore them.
BufferStackEntry buffer_stack[buffer_stack_capacity];
int32_t buffer_stack_depth = -1;
// While no_output_depth is nonzero, every emitter returns without writing.
uint32_t no_output_depth = 0;
uint32_t statement_output_depth = 0;

// Heads of the two debugger tables. When the file is written, each table is closed with table_end.
static const char valid_lines_head[] = "zd_public ZD_DEBUGGER_ValidLines";
static const char code_context_head[] = "zd_public ZD_DEBUGGER_CodeContextBank";
static const char data_section_head[] = "section '.data' data readable writeable\n";
static const char table_end[] = "\n dd -1\n";

// ---------------------------------------------------------------------------
// Buffer management

static TextBuffer* alloc_text_buffer(int64_t size, int64_t margin) {
    // heap_kind 1 is what grow_text_buffer later passes to heap_for_kind when it reallocates this
    // buffer.
    TextBuffer* buffer = static_cast<TextBuffer*>(os_heap_alloc(permanent_heap, sizeof(TextBuffer), true));
    buffer->heap_kind = 1;
    buffer->margin = margin;
    buffer->size = size;
    buffer->start = static_cast<char*>(os_heap_alloc(permanent_heap, size_t(size)));
    // The buffer starts as an empty, 0-terminated text.
    buffer->start[0] = 0;
    buffer->write = buffer->start;
    return buffer;
}

// Copies the terminator too and leaves the write pointer on it, so the next append overwrites the
// 0. The buffer must already hold length + 1 bytes.
static void set_buffer_text(TextBuffer* buffer, const char* text) {
    size_t length = std::strlen(text);
    std::memcpy(buffer->start, text, length + 1);
    buffer->write = buffer->start + length;
}

void alloc_output_buffers() {
    // Each margin is half its buffer's size. grow_text_buffer acts once the used bytes pass size -
    // margin, which for code_buffer is after 1,000,000 bytes.
    head_buffer = alloc_text_buffer(1024000, 512000);
    label_buffer = alloc_text_buffer(128000, 64000);
    code_buffer = alloc_text_buffer(2000000, 1000000);
    procedure_buffer = alloc_text_buffer(2000000, 1000000);
    valid_lines_buffer = alloc_text_buffer(1024000, 512000);
    code_context_buffer = alloc_text_buffer(256000, 128000);
    reset_output_buffers();
}

void reset_output_buffers() {
    // Streaming is ended first, so no scratch file keeps text that belongs to output this reset
    // discards.
    end_output_streaming();
    set_buffer_text(valid_lines_buffer, valid_lines_head);
    set_buffer_text(code_context_buffer, code_context_head);
    set_buffer_text(head_buffer, "");
    set_buffer_text(label_buffer, "");
    set_buffer_text(code_buffer, "");
    set_buffer_text(procedure_buffer, "");
    // Cleared before the stack is emptied, so the bottom entry pushed next saves null pointers.
    // Popping that entry restores this empty state.
    output_buffer_start = nullptr;
    output_write_pointer = nullptr;
    output_buffer_end = nullptr;
    buffer_stack_depth = -1;
    push_output_buffer(code_buffer);
}

// Does nothing while used stays within size - margin. Otherwise the new size is the larger of used
// and size, plus the margin. Example: a 2,000,000-byte buffer with margin 1,000,000 and 1,200,000
// bytes used becomes 3,000,000.
void grow_text_buffer(TextBuffer* buffer, int64_t used) {
    if (used <= buffer->size - buffer->margin) return;
    int64_t new_size = std::max(used, buffer->size) + buffer->margin;
    PrivateHeap* heap = heap_for_kind(buffer->heap_kind);
    // The write offset is taken before the block moves and reapplied after it. Any other pointer
    // into the old block is stale after this call.
    int64_t write_offset = buffer->start ? buffer->write - buffer->start : 0;
    char* block = buffer->size == 0 || !buffer->start
                      ? static_cast<char*>(os_heap_alloc(heap, size_t(new_size)))
                      : static_cast<char*>(os_heap_realloc(heap, buffer->start, size_t(new_size)));
    // A buffer without a block gets a new one that starts as an empty text.
    if (buffer->size == 0 || !buffer->start) block[0] = 0;
    buffer->start = block;
    buffer->write = block + write_offset;
    buffer->size = new_size;
}

// The end is the whole allocation, not size - margin, so the emitters may write into the margin
// until a sync or a room check grows the buffer.
static void load_current_buffer(TextBuffer* buffer) {
    output_buffer_start = buffer->start;
    output_write_pointer = buffer->write;
    output_buffer_end = buffer->start + buffer->size;
}

// Saves the caller's start and write so the caller's buffer resumes where it stopped. The pushed
// buffer is grown first if it is already past its margin, and writing continues at its own write
// pointer.
void push_output_buffer(TextBuffer* buffer) {
    if (buffer_stack_depth + 1 >= buffer_stack_capacity) internal_error("output buffer stack overflow");
    BufferStackEntry& entry = buffer_stack[++buffer_stack_depth];
    entry.saved_start = output_buffer_start;
    entry.saved_write = output_write_pointer;
    entry.buffer = buffer;
    grow_text_buffer(buffer, buffer->write - buffer->start);
    load_current_buffer(buffer);
}

// Stores the emitters' write position back into the popped buffer, then restores the saved
// pointers. The end comes from whatever current_output_buffer now returns, or is null when it
// returns nothing.
void pop_output_buffer() {
    if (buffer_stack_depth < 0) internal_error("output buffer stack underflow");
    BufferStackEntry& entry = buffer_stack[buffer_stack_depth--];
    entry.buffer->write = output_write_pointer;
    output_buffer_start = entry.saved_start;
    output_write_pointer = entry.saved_write;
    TextBuffer* below = current_output_buffer();
    output_buffer_end = below ? below->start + below->size : nullptr;
}

// Brings the top buffer's write field up to the emitters' pointer and grows the buffer once it is
// past its margin. Code that reads buffer->write needs this call first.
void sync_output_buffer() {
    if (buffer_stack_depth < 0) return;
    TextBuffer* buffer = buffer_stack[buffer_stack_depth].buffer;
    buffer->write = output_write_pointer;
    int64_t used = buffer->write - buffer->start;
    if (used > buffer->size - buffer->margin) grow_text_buffer(buffer, used);
    load_current_buffer(buffer);
}

// Makes room for `length` bytes, a line feed and the closing 0 at the write
// pointer. The buffer moves when it grows; kept positions must be offsets.
static void ensure_output_room(size_t length) {
    // A null write pointer, as after the last buffer is popped, always falls through to the growth
    // path.
    if (output_write_pointer && int64_t(length) + 2 <= output_buffer_end - output_write_pointer) return;
    TextBuffer* buffer = current_output_buffer();
    if (!buffer) internal_error("no current output buffer");
    buffer->write = output_write_pointer;
    int64_t used = buffer->write - buffer->start;
    // grow_text_buffer adds the margin on top, so one growth here also leaves room for later
    // lines.
    grow_text_buffer(buffer, used + int64_t(length) + 2);
    load_current_buffer(buffer);
}

// ---------------------------------------------------------------------------
// Line emitters

static inline void put_text(const char* text, size_t length) {
    std::memcpy(output_write_pointer, text, length);
    output_write_pointer += length;
}

// Writes the line feed and a 0 but steps past the feed only. The text stays terminated, and the
// next write overwrites the 0.
static inline void end_line() {
    output_write_pointer[0] = '\n';
    output_write_pointer[1] = 0;
    output_write_pointer += 1;
}

// Exactly length bytes are taken from text, so the text need not be 0-terminated.
void emit_line_of_length(const char* text, size_t length) {
    if (no_output_depth) return;
    ensure_output_room(length);
    copy_short_bytes(output_write_pointer, text, length);
    output_write_pointer += length;
    end_line();
}

void emit_formatted_line_v(const char* format, va_list args) {
    if (no_output_depth) return;
    const size_t longest = formatted_line_size - 1;
    va_list again;
    // The copy is kept because the first formatting pass consumes args, and a line that was cut
    // must be formatted a second time.
    va_copy(again, args);
    // Formatted in place while the buffer has room for the longest line; a
    // buffer that must grow first is grown after formatting, since a text
    // argument may lie in the buffer that moves. A longer line is formatted
    // again in a block of its own size.
    int length;
    if (output_write_pointer && int64_t(longest) + 2 <= output_buffer_end - output_write_pointer) {
        length = format_to_buffer_v(output_write_pointer, formatted_line_size, format, args);
        // A negative length, or one past longest, means the line did not fit, so it falls through
        // to the second pass.
        if (length >= 0 && size_t(length) <= longest) {
            output_write_pointer += length;
            end_line();
            va_end(again);
            return;
        }
    } else {
        char line[formatted_line_size];
        length = format_to_buffer_v(line, sizeof line, format, args);
        if (length >= 0 && size_t(length) <= longest) {
            emit_line_of_length(line, size_t(length));
            va_end(again);
            return;
        }
    }
    // A formatting error, with a negative length, writes no line.
    if (length > 0) {
        // The vector holds the line and its terminator: 300 bytes for a 299-character line.
        std::vector<char> line(size_t(length) + 1);
        format_to_buffer_v(line.data(), line.size(), format, again);
        emit_line_of_length(line.data(), size_t(length));
    }
    va_end(again);
}

void emit_line_from_pieces(const char* text, const FormatPiece* pieces, int count, const FormatArgument* args) {
    if (no_output_depth) return;
    const size_t longest = formatted_line_size - 1;
    // Written in place while the buffer has room for the longest line; a
    // buffer that must grow first is grown after the line is written
    // elsewhere, since a text argument may lie in the buffer that moves. A
    // line that fills the room may have been cut: it is measured and written
    // again in a block of its own size.
    if (output_write_pointer && int64_t(longest) + 2 <= output_buffer_end - output_write_pointer) {
        size_t length = write_format_pieces(output_write_pointer, longest, text, pieces, count, args);
        // A length equal to longest may be a cut line, so only a shorter one is kept.
        if (length < longest) {
            output_write_pointer += length;
            end_line();
            return;
        }
    } else {
        char line[formatted_line_size];
        size_t length = write_format_pieces(line, longest, text, pieces, count, args);
        if (length < longest) {
            emit_line_of_length(line, length);
            return;
        }
    }
    // measure_format_pieces sizes the block. The line is written again into it, and the length
    // that write returns is what gets emitted.
    std::vector<char> line(measure_format_pieces(text, pieces, count, args));
    emit_line_of_length(line.data(), write_format_pieces(line.data(), line.size(), text, pieces, count, args));
}

// All parts are measured before a single room check, so they are copied back to back with no
// further check.
void emit_line2(const char* a, const char* b) {
    if (no_output_depth) return;
    size_t la = std::strlen(a), lb = std::strlen(b);
    ensure_output_room(la + lb);
    put_text(a, la);
    put_text(b, lb);
    end_line();
}

void emit_line3(const char* a, const char* b, const char* c) {
    if (no_output_depth) return;
    size_t la = std::strlen(a), lb = std::strlen(b), lc = std::strlen(c);
    ensure_output_room(la + lb + lc);
    put_text(a, la);
    put_text(b, lb);
    put_text(c, lc);
    end_line();
}

// Writes the prefix, the number and a colon. The extra 1 in the room is for the colon: a 2-byte
// prefix and 3 digits reserve 6 bytes plus the line end.
void emit_numbered_label(const char* prefix, int32_t n) {
    if (no_output_depth) return;
    const char* digits = int_to_text(n);
    size_t count = std::strlen(digits);
    size_t lp = std::strlen(prefix);
    ensure_output_room(lp + count + 1);
    put_text(prefix, lp);
    put_text(digits, count);
    put_text(":", 1);
    end_line();
}

// A null text gives a bare 0 byte. Any other text is quoted and followed by a 0 byte, which takes
// 8 bytes beyond its length: 5 for the opening part and 3 for the closing.
void emit_string_data(const char* text) {
    if (no_output_depth) return;
    if (!text) {
        ensure_output_room(5);
        put_text(" db 0", 5);
    } else {
        size_t length = std::strlen(text);
        ensure_output_room(length + 8);
        put_text(" db \"", 5);
        put_text(text, length);
        put_text("\",0", 3);
    }
    end_line();
}

// Walks an emit_format format; with `out` null it only measures.
static size_t format_line(char* out, const char* format, va_list args) {
    // No terminator is written here; end_line in emit_format supplies it.
    size_t length = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            if (out) out[length] = *p;
            ++length;
            continue;
        }
        // Only %d and %s take arguments. Any other conversion letter is dropped together with its
        // %, and a lone % at the end of the format stops the walk.
        char conversion = *++p;
        if (!conversion) break;
        if (conversion == 'd') {
            const char* digits = int_to_text(va_arg(args, int32_t));
            size_t count = std::strlen(digits);
            if (out) std::memcpy(out + length, digits, count);
            length += count;
        } else if (conversion == 's') {
            const char* text = va_arg(args, const char*);
            size_t count = std::strlen(text);
            if (out) std::memcpy(out + length, text, count);
            length += count;
        }
    }
    return length;
}

// Formats twice: once on a copy of the arguments to measure, then into the buffer after the room
// check, so the room asked for is exact.
void emit_format(const char* format, ...) {
    if (no_output_depth) return;
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    size_t length = format_line(nullptr, format, measure);
    va_end(measure);
    ensure_output_room(length);
    format_line(output_write_pointer, format, args);
    va_end(args);
    output_write_pointer += length;
    end_line();
}

// Reserves a line of n spaces and returns its offset from the buffer start rather than a pointer.
// With output off, the current offset is returned and nothing is written.
int64_t emit_placeholder_line(int n) {
    if (no_output_depth) return output_write_pointer - output_buffer_start;
    ensure_output_room(size_t(n));
    int64_t offset = output_write_pointer - output_buffer_start;
    std::memset(output_write_pointer, ' ', size_t(n));
    output_write_pointer += n;
    end_line();
    return offset;
}

// Text of 2 bytes or less is left as it is. Otherwise the scan starts before the last line's feed
// and goes back to the previous feed, and the text is cut just after it. Example: "a\nbc\n"
// becomes "a\n".
void remove_last_line() {
    if (no_output_depth) return;
    if (output_write_pointer - output_buffer_start <= 2) return;
    char* p = output_write_pointer - 2;  // before the line feed that ends the last line
    while (p >= output_buffer_start && *p != '\n') --p;
    output_write_pointer = p + 1;
    *output_write_pointer = 0;
}

// Comments reach the backend only in commented mode, while errors are not suppressed and output is
// on.
void emit_comment(const char* source_text) {
    if (!commented_output || suppress_errors || no_output_depth) return;
    backend->emit_comment(source_text);
}

// ---------------------------------------------------------------------------
// Streamed output

namespace {

// Set by begin_output_streaming. store_buffer_text does nothing while it is false.
bool output_streaming = false;
// The scratch file of the stored texts (finished procedure bodies) and the
// bytes written to it; a file that failed is not tried again.
FILE* stored_text_file = nullptr;
int64_t stored_text_length = 0;
bool stored_text_failed = false;
// Bytes read from a scratch file at a time when its lines are rewritten.
constexpr size_t spill_read_block = 65536;

// Only clears the fields. Closing the file is left to the caller, since stored texts share
// stored_text_file.
void forget_spill(TextBuffer* buffer) {
    if (!buffer) return;
    buffer->streams = 0;
    buffer->spill = nullptr;
    buffer->spill_offset = 0;
    buffer->spilled = 0;
}

}  // namespace

// Any earlier streaming is closed first. The head buffer always streams, and the code buffer
// streams only when asked.
void begin_output_streaming(bool code_streams) {
    end_output_streaming();
    output_streaming = true;
    head_buffer->streams = 1;
    code_buffer->streams = code_streams ? 1 : 0;
}

// Closes the head and code spill files and the shared stored-text file, then clears the streaming
// state. It also runs first in every reset and in begin_output_streaming.
void end_output_streaming() {
    for (TextBuffer* buffer : {head_buffer, code_buffer}) {
        if (buffer && buffer->spill) std::fclose(buffer->spill);
        forget_spill(buffer);
    }
    if (stored_text_file) std::fclose(stored_text_file);
    stored_text_file = nullptr;
    stored_text_length = 0;
    stored_text_failed = false;
    output_streaming = false;
}

// Appends the current buffer's text at spill_offset + spilled in its scratch file and empties the
// buffer, so the emitters write from its start again.
void stream_output_text() {
    TextBuffer* buffer = current_output_buffer();
    if (!buffer || !buffer->streams) return;
    buffer->write = output_write_pointer;
    if (!buffer->spill) buffer->spill = os_open_scratch_file();
    size_t length = size_t(buffer->write - buffer->start);
    // The backend sees the code before it leaves memory.
    if (buffer == code_buffer) backend->note_streamed_code(buffer->start, buffer->write);
    // A failed open or write stops streaming for this buffer only. Text spilled earlier stays in
    // the file, and write_buffer_text still joins it to the memory text.
    if (!buffer->spill ||
        !os_write_file_part(buffer->spill, buffer->spill_offset + buffer->spilled, buffer->start, length)) {
        // The text stays in memory, as without streaming.
        buffer->streams = 0;
        return;
    }
    buffer->spilled += int64_t(length);
    buffer->write = buffer->start;
    *buffer->write = 0;
    load_current_buffer(buffer);
}

// Moves a finished buffer's text to the end of the shared file and records where it lies, for
// emit_stored_text. It returns false and keeps the text in memory when streaming is off, an
// earlier store failed, or the buffer is empty.
bool store_buffer_text(TextBuffer* buffer) {
    if (!output_streaming || stored_text_failed || !buffer->start || buffer->write <= buffer->start) return false;
    if (!stored_text_file) stored_text_file = os_open_scratch_file();
    size_t length = size_t(buffer->write - buffer->start);
    if (!stored_text_file || !os_write_file_part(stored_text_file, stored_text_length, buffer->start, length)) {
        // One failure stops every later store until end_output_streaming clears the flag.
        stored_text_failed = true;
        return false;
    }
    buffer->spill = stored_text_file;
    buffer->spill_offset = stored_text_length;
    buffer->spilled = int64_t(length);
    stored_text_length += int64_t(length);
    buffer->write = buffer->start;
    *buffer->write = 0;
    return true;
}

// Writes a buffer's spilled part from its scratch file, then the memory range start..end. It
// returns false when reading or copying the file failed; the memory part is written even then.
bool write_buffer_text(FILE* file, const TextBuffer* buffer, const char* start, const char* end, LineWriter write_lines) {
    bool complete = true;
    if (buffer && buffer->spill && buffer->spilled > 0) {
        if (!write_lines) {
            complete = os_copy_file_part(buffer->spill, buffer->spill_offset, buffer->spilled, file);
        } else {
            // Whole lines only: a line cut by a block waits for the next.
            std::string block;
            int64_t done = 0;
            while (done < buffer->spilled) {
                // Reads at most spill_read_block bytes at a time: 150,000 spilled bytes are read
                // as 65,536, 65,536 and 18,928.
                size_t part = size_t(std::min<int64_t>(int64_t(spill_read_block), buffer->spilled - done));
                size_t kept = block.size();
                block.resize(kept + part);
                if (!os_read_file_part(buffer->spill, buffer->spill_offset + done, block.data() + kept, part)) {
                    block.resize(kept);
                    complete = false;
                    break;
                }
                done += int64_t(part);
                size_t last = block.rfind('\n');
                if (last == std::string::npos) continue;
                write_lines(file, block.data(), block.data() + last + 1);
                block.erase(0, last + 1);
            }
            if (!block.empty()) {
                // The line cut at the end of the scratch file ends in memory.
                const char* feed =
                    start && end > start ? static_cast<const char*>(std::memchr(start, '\n', size_t(end - start))) : nullptr;
                // The memory text up to and including its first line feed completes the cut line.
                // With no feed, the whole range joins it, and the range written afterwards is then
                // empty.
                const char* rest = feed ? feed + 1 : (start && end > start ? end : start);
                if (rest && start) block.append(start, size_t(rest - start));
                write_lines(file, block.data(), block.data() + block.size());
                start = rest;
            }
        }
    }
    if (!start || end <= start) return complete;
    if (write_lines) write_lines(file, start, end);
    else std::fwrite(start, 1, size_t(end - start), file);
    return complete;
}

// Reads a stored text from the scratch file straight into the current buffer as one line. A
// trailing line feed is dropped because end_line adds one, and strnlen ends the line at any 0 byte
// that was read.
void emit_stored_text(const TextBuffer* buffer) {
    if (no_output_depth || !buffer->spill || buffer->spilled <= 0) return;
    size_t length = size_t(buffer->spilled);
    ensure_output_room(length);
    if (!os_read_file_part(buffer->spill, buffer->spill_offset, output_write_pointer, length)) {
        // A failed read leaves the write pointer unmoved and records that the executable was not
        // created.
        set_error(ERROR_EXECUTABLE_NOT_CREATED);
        return;
    }
    if (output_write_pointer[length - 1] == '\n') length--;
    output_write_pointer += strnlen(output_write_pointer, length);
    end_line();
}

// ---------------------------------------------------------------------------
// Data section

// Reallocates a plain buffer to used + extra bytes, keeping text and write offset.
static void grow_plain_buffer(char*& start, char*& write, char*& end, int64_t extra) {
    int64_t used = start ? write - start : 0;
    size_t new_size = size_t(used + extra);
    char* block = start ? static_cast<char*>(os_heap_realloc(permanent_heap, start, new_size))
                        : static_cast<char*>(os_heap_alloc(permanent_heap, new_size));
    // A first allocation starts as an empty text.
    if (!start) block[0] = 0;
    start = block;
    write = block + used;
    end = block + new_size;
}

void grow_data_buffer() { grow_plain_buffer(data_buffer_start, data_write_pointer, data_buffer_end, data_buffer_step); }

void grow_debugger_data_buffer() {
    grow_plain_buffer(debugger_data_start, debugger_data_write, debugger_data_end, data_buffer_step);
}

void reserve_debugger_data(int64_t bytes) {
    // A growth gives the step beyond what is written: a larger text needs
    // room for itself and the step.
    if (debugger_data_end - debugger_data_write < bytes)
        grow_plain_buffer(debugger_data_start, debugger_data_write, debugger_data_end, bytes + data_buffer_step);
}

// Buffers are allocated on first use and reused afterwards. The data buffer restarts with the
// section head, with its write pointer on the head's 0, and the debugger data restarts empty.
void begin_data_section() {
    if (!data_buffer_start) grow_data_buffer();
    if (!debugger_data_start) grow_debugger_data_buffer();
    std::memcpy(data_buffer_start, data_section_head, sizeof data_section_head);
    data_write_pointer = data_buffer_start + (sizeof data_section_head - 1);
    debugger_data_write = debugger_data_start;
    *debugger_data_write = 0;
}

// At least 64,000 free bytes are kept by one step of growth, and a longer text then gets room for
// itself. No line feed is added; the text carries its own.
void emit_data_text(const char* text) {
    size_t length = std::strlen(text);
    if (data_buffer_end - data_write_pointer < 64000) grow_data_buffer();
    // A text longer than the free room gets room for itself and the step.
    if (int64_t(length) + 1 > data_buffer_end - data_write_pointer)
        grow_plain_buffer(data_buffer_start, data_write_pointer, data_buffer_end, int64_t(length) + 1 + data_buffer_step);
    std::memcpy(data_write_pointer, text, length + 1);
    data_write_pointer += length;
}

// ---------------------------------------------------------------------------
// Writing the assembly file

void write_formatted_asm(FILE* file, const char* text_start, const char* text_end) {
    std::string line;
    const char* p = text_start;
    while (p < text_end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', size_t(text_end - p)));
        const char* line_end = eol ? eol : text_end;
        line.clear();
        bool blank_only = true;
        for (const char* q = p; q < line_end; ++q)
            if (*q != ' ') blank_only = false;
        if (p < line_end && *p == ' ' && !blank_only) {
            const char* mnemonic = p + 1;
            const char* q = mnemonic;
            while (q < line_end && *q != ' ') ++q;
            line.append("  ");
            line.append(mnemonic, size_t(q - mnemonic));
            if (q < line_end) {
                const char* operands = q + 1;
                if (operands < line_end) {
                    size_t column = line.size();
                    size_t target = (*operands == '_' || *operands == '.') ? 8 : 9;
                    line.append(column < target ? target - column : 1, ' ');
                    line.append(operands, size_t(line_end - operands));
                }
            }
        } else {
            line.append(p, size_t(line_end - p));
        }
        if (eol) line.append("\r\n");
        std::fwrite(line.data(), 1, line.size(), file);
        p = eol ? eol + 1 : text_end;
    }
}

// Appends a text at a buffer's write pointer, growing the buffer when needed.
static void append_to_buffer(TextBuffer* buffer, const char* text) {
    size_t length = std::strlen(text);
    int64_t used = buffer->write - buffer->start;
    if (used + int64_t(length) + 1 > buffer->size) grow_text_buffer(buffer, used + int64_t(length) + 1);
    std::memcpy(buffer->write, text, length + 1);
    buffer->write += length;
}

// Writes a range as it stands, or through the formatted writer.
static void write_range(FILE* file, const char* start, const char* end, bool formatted) {
    write_buffer_text(file, nullptr, start, end, formatted ? write_formatted_asm : nullptr);
}

// Only preprocessed output gets a message naming the path; otherwise the bare error code is set.
void set_program_file_error(const char* path, int preprocessed) {
    if (!preprocessed) {
        set_error(ERROR_EXECUTABLE_NOT_CREATED);
        return;
    }
    std::string text = std::string("Can't create file '") + path + "'.";
    set_error_text(ERROR_EXECUTABLE_NOT_CREATED, text.c_str());
}

// Returns false when the file cannot be opened or closed, or when a spilled part could not be read
// back.
bool write_output_file(const char* path, int with_bom) {
    FILE* file = os_fopen(path, "wb");
    if (!file) return false;
    // Commented mode lays out the assembly file; a preprocessed source is
    // written as it stands.
    bool formatted = commented_output && !preprocess_file;
    // with_bom set to 1 writes the UTF-8 byte order mark first.
    if (with_bom == 1) std::fwrite("\xEF\xBB\xBF", 1, 3, file);
    bool complete =
        write_buffer_text(file, head_buffer, head_buffer->start, head_buffer->write, formatted ? write_formatted_asm : nullptr);
    write_range(file, label_buffer->start, label_buffer->write, formatted);
    // The head and the current buffer may have spilled to scratch files, and each is joined with
    // its memory tail. The other ranges live only in memory.
    complete = write_buffer_text(file, current_output_buffer(), output_buffer_start, output_write_pointer,
                                 formatted ? write_formatted_asm : nullptr) &&
               complete;
    if (!preprocess_file) {
        write_range(file, data_buffer_start, data_write_pointer, formatted);
        if (debugger_enabled) {
            write_range(file, debugger_data_start, debugger_data_write, formatted);
            // Each debugger table is closed with table_end, appended to its buffer just before it
            // is written.
            append_to_buffer(code_context_buffer, table_end);
            write_range(file, code_context_buffer->start, code_context_buffer->write, formatted);
            append_to_buffer(valid_lines_buffer, table_end);
            write_range(file, valid_lines_buffer->start, valid_lines_buffer->write, formatted);
        }
    }
    // A failed close counts as failure even when every write went through.
    return std::fclose(file) == 0 && complete;
}
