/*
 * Finishes the C program after the front end and writes it to a file. c_finish_program marks the
 * system imports the start-up code needs, settles runtime use and outer label addresses, and then
 * generates the file head and start-up code while the header buffer is the output. The file
 * writers put out the header buffer, then the code buffer, then, through write_tail, the data
 * buffer and any debugger parts; the commented form turns each line feed into CR LF. Small helpers
 * spell names for C through a byte table built at compile time, double backslashes, and write
 * decimal text.
 */
#include "backend_c/c_compile_program.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "backend_c/c_globals.h"
#include "backend_c/c_jumps.h"
#include "backend_c/c_labels.h"
#include "backend_c/c_program_file.h"
#include "backend_c/c_runtime_registration.h"
#include "core/build_tools.h"
#include "core/core_globals.h"
#include "core/error_state.h"
#include "core/file_helpers.h"
#include "core/line_format.h"
#include "frontend/frontend_globals.h"
#include "frontend/imports.h"
#include "frontend/modules.h"

namespace {

// The C spelling of each byte of a name: A-Z lowered, '$' as 'S', any
// other byte as it is.
struct IdentifierSpelling {
    // Indexed by the byte's unsigned value, so bytes above 127 map to themselves.
    char of[256];
};

// Starts from the identity for all 256 bytes and then overrides A-Z and '$', so "Foo$" is spelled
// "fooS".
constexpr IdentifierSpelling make_identifier_spelling()
{
    IdentifierSpelling spelling{};
    for (int c = 0; c < 256; c++) spelling.of[c] = static_cast<char>(c);
    for (int c = 'A'; c <= 'Z'; c++) spelling.of[c] = static_cast<char>(c - 'A' + 'a');
    spelling.of[static_cast<unsigned char>('$')] = 'S';
    return spelling;
}

constexpr IdentifierSpelling identifier_spelling = make_identifier_spelling();

bool has_text(const char* text)
{
    return text && text[0];
}

// Writes nothing for a null start or an empty or reversed range.
void write_range(FILE* file, const char* start, const char* end)
{
    if (start && end > start) std::fwrite(start, 1, static_cast<size_t>(end - start), file);
}

// Appends "-1};\n" to a debugger line table, which closes its C array.
void close_line_table(TextBuffer* table)
{
    if (!table || !table->start) return;
    // Makes room for the five text bytes plus the zero copied after them.
    grow_text_buffer(table, table->write - table->start + 8);
    std::memcpy(table->write, "-1};\n", 6);
    // Only five bytes are counted, so the copied zero stays just past the text and the next append
    // overwrites it.
    table->write += 5;
}

// The parts after the code buffer: data buffer, then with the debugger the
// debugger buffer and the two line tables.
template <typename Writer>
void write_tail(Writer write)
{
    write(data_buffer_start, data_write_pointer);
    if (!debugger_enabled) return;
    write(debugger_data_start, debugger_data_write);
    // The closing text is added to each table just before it is written.
    close_line_table(valid_lines_buffer);
    write(valid_lines_buffer->start, valid_lines_buffer->write);
    close_line_table(code_context_buffer);
    write(code_context_buffer->start, code_context_buffer->write);
}

}  // namespace

void c_finish_program(CurrentOperand& operand)
{
    // This is 1 only for a program that is not a DLL and has a non-empty output file name.
    executable_at_output_path = (!dll_mode && has_text(output_file)) ? 1 : 0;

    // What the start-up and exit code call of the system.
    if (!dll_mode) mark_imported_function_used("ExitProcess_", nullptr);
    mark_imported_function_used("HeapCreate_", nullptr);
    mark_imported_function_used("HeapDestroy_", nullptr);
    mark_imported_function_used("GetModuleHandle_", nullptr);
    if (debugger_enabled) {
        mark_imported_function_used("Sleep_", nullptr);
        mark_imported_function_used("GetCurrentThreadId_", nullptr);
    }

    // Threaded objects: one block per thread, sized for every item.
    if (init_items_exist || c_runtime_used[C_SYS_GetThreadedObject]) c_threaded_items_used = 1;
    // Rounds up to a multiple of 8, so an offset of 13 gives (13 + 7) & ~7 = 16.
    c_threaded_object_size = (int64_t(thread_local_offset) + 7) & ~int64_t(7);

    c_settle_runtime_used();
    c_settle_outer_label_addresses();
    // The exports of a DLL, written as "Zandrel.def" for the linker.
    export_definition_text = dll_mode ? c_export_definitions() : std::string();

    // The file head and start-up code go into the header buffer; after the pop, the exit function
    // goes to the buffer that was current before.
    push_output_buffer(head_buffer);
    c_generate_program(operand);
    c_emit_startup_tail(operand);
    pop_output_buffer();
    c_emit_sys_quit();
}

namespace {

// The commented form: every line feed written as CR LF.
bool write_commented_program_file(const char* path)
{
    FILE* file = create_file_utf8(path);
    if (!file) return false;
    bool complete = write_buffer_text(file, head_buffer, head_buffer->start, head_buffer->write, c_write_commented_output);
    // The code buffer is written first and then combined with the header's result, so it is
    // written even when the header failed.
    complete = write_buffer_text(file, current_output_buffer(), output_buffer_start, output_write_pointer,
                                 c_write_commented_output) &&
               complete;
    write_tail([file](const char* start, const char* end) { c_write_commented_output(file, start, end); });
    // Success needs every write to have completed and the close to have succeeded.
    return std::fclose(file) == 0 && complete;
}

}  // namespace

void c_write_program_file(const char* path, int preprocessed)
{
    // /PREPROCESS wins over the commented form, which is chosen only when commented_output is
    // exactly 1.
    bool written = preprocessed           ? c_write_output_file(path, 1)
                   : commented_output != 1 ? c_write_output_file(path, 0)
                                           : write_commented_program_file(path);
    if (!written) set_program_file_error(path, preprocessed);
}

bool c_write_output_file(const char* path, int with_bom)
{
    FILE* file = create_file_utf8(path);
    if (!file) return false;
    if (with_bom == 1) std::fwrite("\xEF\xBB\xBF", 1, 3, file);
    bool complete = write_buffer_text(file, head_buffer, head_buffer->start, head_buffer->write, nullptr);
    complete = write_buffer_text(file, current_output_buffer(), output_buffer_start, output_write_pointer, nullptr) &&
               complete;
    // Preprocessed output stops after the code buffer.
    if (!preprocess_file) write_tail([file](const char* start, const char* end) { write_range(file, start, end); });
    return std::fclose(file) == 0 && complete;
}

void c_write_commented_output(FILE* file, const char* start, const char* end)
{
    if (!start || end <= start) return;
    const char* line = start;
    // For "a\nb\n" this writes "a", CR LF, "b", CR LF; a last line without a feed is written as it
    // is.
    while (line < end) {
        const char* feed = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
        if (!feed) {
            write_range(file, line, end);
            return;
        }
        write_range(file, line, feed);
        std::fwrite("\r\n", 1, 2, file);
        line = feed + 1;
    }
}

void c_emit_comment(const char* text)
{
    // When commented output is off, errors are suppressed or output is disabled, the comment is
    // dropped.
    if (commented_output == 0 || suppress_errors || no_output_depth) return;
    // A comment is no code between two labels.
    bool at_label = c_at_label_place();
    while (*text == ' ' || *text == '\t') text++;
    std::string line;
    // A leading ';' becomes "//" without a space, so ";x" gives "//x".
    if (*text == ';') {
        line = "//";
        text++;
    } else {
        line = "// ";
    }
    for (; *text; text++) {
        unsigned char c = static_cast<unsigned char>(*text);
        // Control bytes other than tab are dropped, so the comment stays on one line.
        if (c < 32 && c != '\t') continue;
        line += static_cast<char>(c);
    }
    // A backslash at the end would join the next generated line to the
    // comment.
    size_t last = line.find_last_not_of(" \t");
    if (last != std::string::npos && line[last] == '\\') {
        line.erase(last + 1);
        line += '.';
    }
    emit_line(line.c_str());
    // If the comment started at the label place, that place is moved after it.
    if (at_label) c_move_label_place();
}

void c_emit_empty_line()
{
    if (commented_output == 0 || suppress_errors || no_output_depth) return;
    bool at_label = c_at_label_place();
    emit_line("");
    if (at_label) c_move_label_place();
}

void c_append_identifier_name(std::string& out, const char* name)
{
    if (!name) return;
    size_t length = std::strlen(name);
    size_t start = out.size();
    out.append(name, length);
    // Only the bytes just appended are respelled; earlier text in `out` is left unchanged.
    char* c = out.data() + start;
    for (size_t i = 0; i < length; i++) c[i] = identifier_spelling.of[static_cast<unsigned char>(c[i])];
}

char* c_spell_identifier(char* out, const char* name, size_t length)
{
    for (size_t i = 0; i < length; i++) out[i] = identifier_spelling.of[static_cast<unsigned char>(name[i])];
    return out + length;
}

const char* c_identifier_name(const char* name)
{
    // The next call overwrites the returned text.
    static std::string buffer;
    buffer.clear();
    c_append_identifier_name(buffer, name);
    return buffer.c_str();
}

std::string c_module_prefix(const ModuleRecord* module)
{
    if (is_main_module(module)) return "";
    return std::string(c_identifier_name(module->entry.key)) + "X";
}

char* c_escape_backslashes(const char* text)
{
    size_t length = 0;
    // The first pass counts the length with each backslash counted twice, so "a\b" needs 4 bytes
    // plus the zero.
    for (const char* p = text; *p; p++) length += *p == '\\' ? 2 : 1;
    char* copy = static_cast<char*>(pool_alloc(length + 1));
    char* out = copy;
    for (const char* p = text; *p; p++) {
        *out++ = *p;
        if (*p == '\\') *out++ = '\\';
    }
    *out = 0;
    return copy;
}

size_t c_write_decimal(char* out, int64_t value)
{
    // Negation is done in unsigned arithmetic, so INT64_MIN gets the magnitude 9223372036854775808
    // without overflow.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char* at = out;
    if (value < 0) *at++ = '-';
    char* end = put_decimal(at, magnitude);
    *end = 0;
    // The count leaves out the zero written at the end, so -42 gives 3.
    return static_cast<size_t>(end - out);
}

char* c_int64_to_text(char* buffer, int64_t value)
{
    c_write_decimal(buffer, value);
    return buffer;
}
