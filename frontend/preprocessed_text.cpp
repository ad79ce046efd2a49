// The preprocessed text of /PREPROCESS: each statement as read, after the
// macros are expanded, appended to the output.
#include <cstring>

#include "core/core_globals.h"
#include "core/output_buffers.h"
#include "frontend/frontend_globals.h"
#include "frontend/lexer.h"
#include "frontend/statement_dispatcher.h"
#include "frontend/statement_parts.h"

void append_preprocessed_text(const char* text, size_t length)
{
    TextBuffer* buffer = current_output_buffer();
    if (buffer) {
        sync_output_buffer();
        int64_t used = output_write_pointer - output_buffer_start;
        if (static_cast<int64_t>(length) + 1 > buffer->size - used - 1) {
            grow_text_buffer(buffer, used + static_cast<int64_t>(length) + 1);
            output_buffer_start = buffer->start;
            output_write_pointer = buffer->write;
        }
    }
    std::memcpy(output_write_pointer, text, length);
    output_write_pointer += length;
    *output_write_pointer = 0;
}

namespace {

// True when the text from `start` to `end` is one word, as a label's name.
bool is_label_text(const char* start, const char* end)
{
    if (start == end) {
        return false;
    }
    for (const char* c = start; c < end; c++) {
        if (!identifier_chars[static_cast<unsigned char>(*c)]) {
            return false;
        }
    }
    return true;
}

// Appends the current statement, after `prefix`, to the preprocessed text.
void append_preprocessed_statement(const char* prefix)
{
    if (!preprocess_file) {
        return;
    }
    char* start = statement_start;
    while (is_blank(*start)) {
        start++;
    }
    char* p = start;
    if (*p == '!') {
        while (*p && *p != STATEMENT_SEPARATOR) {
            p++;
        }
    } else {
        for (;;) {
            char c = *p;
            if (c == 0 || c == STATEMENT_SEPARATOR || c == ';') {
                break;
            }
            if (c == ':') {
                if (p[1] == ':') {
                    p += 2;
                    continue;
                }
                break;
            }
            if (c == '"') {
                bool escaped = p > start && p[-1] == '~';
                p++;
                while (*p && *p != '"') {
                    if (escaped && *p == '\\' && p[1]) {
                        p++;
                    }
                    p++;
                }
                if (*p == '"') {
                    p++;
                }
                continue;
            }
            if (c == '\'') {
                p++;
                while (*p && *p != '\'') {
                    p++;
                }
                if (*p == '\'') {
                    p++;
                }
                continue;
            }
            p++;
        }
        // A label ("name:" with nothing between them) keeps its colon: the
        // colon is what makes the word a label when the file is read back.
        if (*p == ':' && is_label_text(start, p)) {
            p++;
        }
    }
    if (suppress_errors || macro_capture_mode) {
        return;
    }
    append_preprocessed_text(prefix, std::strlen(prefix));
    append_preprocessed_text(start, p - start);
    append_preprocessed_text("\n", 1);
}

}  // namespace

void find_statement_end()
{
    append_preprocessed_statement("");
}

void find_include_statement_end()
{
    // The included file's lines follow in the preprocessed source: the
    // statement itself would include them a second time.
    append_preprocessed_statement("; ");
}
