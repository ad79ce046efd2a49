// Conventions shared by every x64 emitter: the line helpers, the register
// names, call frames aligned to 16 bytes and the release of converted
// pseudo-type arguments after a call.
#pragma once

#include <cstdint>
#include <cstring>

#include "backend_x64/x64_tables.h"
#include "core/core_globals.h"
#include "core/output_buffers.h"
#include "core/text_format.h"
#include "frontend/frontend_globals.h"
#include "frontend/operand_state.h"

// Register indexes of the x64 back end.
enum : int32_t {
    REGISTER_RAX = 0,
    REGISTER_R13 = 1,
    REGISTER_R14 = 2,
    REGISTER_R15 = 3,
    REGISTER_STRING_BASE = 4,
    REGISTER_RBP = 5,
    REGISTER_RDX = 6,
    REGISTER_RCX = 7,
    REGISTER_RSP = 9,
    REGISTER_R8 = 10,
    REGISTER_R9 = 11,
    REGISTER_R10 = 12,
    REGISTER_R11 = 13,
    REGISTER_R12 = 14,
    REGISTER_RSI = 15,
    REGISTER_RDI = 16,
    REGISTER_RBX = 17,
};

// The operand size of the 64-bit registers, the evaluation registers' own.
constexpr int register_quad_size = 8;

// The name of register `index` at operand size 1, 2, 4 or 8 ("BAD" when it
// has none), and the same with its length.
inline const char* register_name(int size, int index) { return register_texts[size][index].text; }
inline PaddedText register_text(int size, int index) { return register_texts[size][index]; }
// The index of the 64-bit register named `text` (rsp, index 8, is never
// one), or `fallback` when the text names none.
int register_index_of(const char* text, int fallback);

// Makes the current operand the value in register `index` (size 8): the
// name goes into the text as one word, and the index beside it.
inline void set_operand_register(CurrentOperand& operand, int index) {
    const RegisterWord& word = register_words[register_quad_size][index];
    if (!word.bytes[0]) {
        // A name longer than a word (the string base's operand).
        set_operand_register_text(operand, register_name(register_quad_size, index));
        return;
    }
    std::memcpy(operand.text, word.bytes, sizeof word.bytes);
    operand.register_index = index;
    operand.kind = OPERAND_REGISTER;
    operand.size = register_quad_size;
}

// Whether the operand text still holds the name that set_operand_register
// wrote beside the index (other writers of the text leave the index alone).
inline bool operand_text_is_register_index(const CurrentOperand& operand) {
    int index = operand.register_index;
    if (index < 0 || index >= register_index_count) return false;
    const RegisterWord& word = register_words[register_quad_size][index];
    return std::memcmp(operand.text, word.bytes, sizeof word.bytes) == 0;
}

// The current operand's text for a line: measured when the line is written.
static_assert(OPERAND_TEXT_SIZE % buffer_text_word == 0);
inline BufferText operand_text(const CurrentOperand& operand) { return {operand.text}; }

// The register named by the operand text, or `fallback` (register_index_of
// without reading the name where the index is known).
inline int operand_register_index(const CurrentOperand& operand, int fallback) {
    if (operand_text_is_register_index(operand)) return operand.register_index;
    return register_index_of(operand.text, fallback);
}
// Size prefix of a memory operand ("byte ", "word ", "dword ", "qword ").
const char* size_prefix(int size);

// A line whose format is not packed, or that may not fit the room at the
// write pointer: split and written by the cutting writer, which also grows
// the buffer. One instance serves all formats of one argument list.
template <typename... Args>
[[gnu::noinline]] void write_split_line(LineFormatOf<Args...> format, Args... args) {
    FormatPiece pieces[LineFormatOf<Args...>::capacity];
    int count = split_line_format(format.text, pieces, LineFormatOf<Args...>::capacity);
    FormatArgument values[sizeof...(Args) + 1] = {to_format_argument(args)...};
    emit_line_from_pieces(format.text, pieces, count, values);
}

// Writes one formatted line unless output is suppressed. The format is a
// literal with printf's plain conversions, checked and packed at compile
// time (core/line_format.h). A packed line is written where it is emitted,
// its literal runs and conversions known there, straight at the write
// pointer while the buffer has room for the longest line; any other line
// goes through write_split_line.
template <typename... Args>
[[gnu::always_inline]] inline void emit_linef(LineFormatOf<Args...> format, Args... args) {
    if (no_output_depth) return;
    constexpr size_t longest = formatted_line_size - 1;
    if constexpr (sizeof...(Args) <= packed_conversions) {
        // The write pointer in a local: the stores into the line could
        // otherwise alias it.
        char* out = output_write_pointer;
        if (format.packed && out && int64_t(longest) + 2 <= output_buffer_end - out) {
            PackedLineLengths<Args...> lengths;
            if (measure_packed_line(format.packed, lengths, args...) <= longest) {
                char* end = put_packed_line(out, format.text, format.packed, lengths, args...);
                end[0] = '\n';
                end[1] = 0;
                output_write_pointer = end + 1;
                return;
            }
        }
    }
    write_split_line<Args...>(format, args...);
}

// Marks a runtime routine as called (only while output is on).
void mark_runtime_used(int32_t routine);
// Clears the emitters' per-compilation state (used flags, depth, x87 count).
void reset_emitter_state();

int32_t emit_call_frame_begin();
void emit_call_frame_end();
int32_t emit_align_stack16(CurrentOperand& operand);
// Frees the converted pseudo-type arguments (16 p-ascii, 18 p-bstr,
// 19 p-utf8; 17 p-unicode is passed unconverted) after a call and drops the
// slots of all of them. `types` lists the call's pseudo-type parameter codes
// in declaration order; slot j (at rsp+8+8j) belongs to the j-th of them
// counted from the last.
void emit_release_pseudo_types(CurrentOperand& operand, const int* types, int count);
void emit_free_pseudo_arg(int type, int j);
