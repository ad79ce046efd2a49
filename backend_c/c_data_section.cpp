/*
 * Writes the DataSection as the text of one C array, "zd_data", in the data buffer, and keeps
 * data_offset equal to the number of bytes written so far. Numbers go in low byte first. An
 * address goes in as eight zero bytes, and its offset is recorded as a pointer fixup: labels of a
 * procedure use the local list, everything else the global list. The Read emitters produce C lines
 * that load a value through zd_datapointer and move it on by the same width the writers used for
 * that type, so writers and readers must stay in step on each type's size.
 */
#include "backend_c/c_data_section.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend_c/c_compile_program.h"
#include "backend_c/c_fixups.h"
#include "backend_c/c_globals.h"
#include "backend_c/c_jumps.h"
#include "backend_c/c_program_blocks.h"
#include "backend_c/c_type_names.h"
#include "core/char_tables.h"
#include "core/core_globals.h"
#include "core/error_state.h"
#include "core/file_helpers.h"
#include "core/memory_pools.h"
#include "core/output_buffers.h"
#include "frontend/frontend_globals.h"
#include "frontend/labels.h"
#include "frontend/literal_strings.h"
#include "frontend/symbols.h"

// Running byte count of zd_data. Every writer adds exactly the bytes it emits. An address slot's
// fixup takes its offset from this count before the count moves past the slot.
int32_t data_offset = 0;

namespace {

// Writes the low `count` bytes of `value` as decimals, lowest first. For example, 0x0102 with
// count 2 gives "2,1". At most eight values of up to "255," fit the 48-character buffer.
void append_bytes(uint64_t value, int count)
{
    char text[48];
    int length = 0;
    for (int i = 0; i < count; i++)
        length += std::snprintf(text + length, sizeof text - size_t(length), i ? ",%u" : "%u", unsigned((value >> (8 * i)) & 0xFF));
    emit_data_text(text);
    data_offset += count;
}

// Eight zero bytes whose address slot receives `target`.
void append_address_slot(CursorList* list, const char* target)
{
    // The fixup is recorded at the slot's offset before data_offset moves past its eight bytes.
    c_add_pointer_fixup(list, "zd_data", data_offset, target);
    emit_data_text("0,0,0,0,0,0,0,0");
    data_offset += 8;
}

}  // namespace

void c_reset_program_blocks()
{
    data_offset = 0;
    static_block_name = "";
    static_block_offset = 0;
    // Starts each compilation with a fresh, empty list of referenced procedure labels.
    c_referenced_procedure_labels = create_list(sizeof(LabelRecord), 0);
}

void c_begin_data_section()
{
    // The flag keeps the array head from being written twice in one compilation.
    if (data_array_open) return;
    emit_data_text("unsigned char zd_data[] = {");
    data_array_open = 1;
}

void c_data_quad(uint64_t value)
{
    append_bytes(value, 8);
}

void c_data_value(int32_t type, uint32_t value)
{
    // Widths here must match c_emit_read: byte and ascii take 1, word and character 2, long 4.
    // Other types write nothing and leave data_offset unchanged.
    switch (type) {
    case TYPE_BYTE:
    case TYPE_ASCII:
        append_bytes(value, 1);
        break;
    case TYPE_WORD:
    case TYPE_STRING:
    case TYPE_CHARACTER:
    case TYPE_UNICODE:
        append_bytes(value, 2);
        break;
    case TYPE_LONG:
        append_bytes(value, 4);
        break;
    default:
        break;
    }
}

void c_data_float(double value)
{
    // A double is narrowed to single precision, and the float's raw bit pattern is stored as four
    // bytes.
    float single = static_cast<float>(value);
    uint32_t bits;
    std::memcpy(&bits, &single, sizeof bits);
    append_bytes(bits, 4);
}

std::string c_emit_utf16_hex(const char* text, int32_t* count)
{
    std::string out;
    // Starts at 1 so that the count includes the terminator. For example, "Ab" gives
    // "0x41,0x0,0x62,0x0,0,0" with units 3.
    int32_t units = 1;
    char16_t* converted = utf8_to_utf16_alloc(text ? text : "");
    // When the conversion yields nothing, only the terminator "0,0" is written.
    if (converted) {
        char pair[24];
        for (const char16_t* p = converted; *p; p++, units++) {
            // Each UTF-16 unit is written as its low byte, then its high byte.
            std::snprintf(pair, sizeof pair, "0x%X,0x%X,", unsigned(*p & 0xFF), unsigned(*p >> 8));
            out += pair;
        }
        std::free(converted);
    }
    out += "0,0";
    if (count) *count = units;
    return out;
}

void c_data_literal(int32_t type, const char* text)
{
    if (!text) text = "";
    if (type == TYPE_STRING || type == TYPE_UNICODE) {
        int32_t units = 0;
        std::string bytes = c_emit_utf16_hex(text, &units);
        emit_data_text(bytes.c_str());
        // Two bytes per unit, terminator included.
        data_offset += 2 * units;
        return;
    }
    std::string bytes;
    int32_t length = 0;
    // Each byte goes in as an unsigned decimal, so "Hi" gives "72,105,0" and data_offset grows by
    // 3.
    for (const char* p = text; *p; p++, length++) {
        bytes += std::to_string(unsigned(static_cast<unsigned char>(*p)));
        bytes += ',';
    }
    bytes += '0';
    emit_data_text(bytes.c_str());
    data_offset += length + 1;
}

void c_data_literal_pointer(int32_t literal_number)
{
    char target[24] = "0";
    // The null string's slot stays "0" only when a null string number is set and matches.
    if (!(null_string_number && literal_number == null_string_number))
        std::snprintf(target, sizeof target, "_S%d", literal_number);
    append_address_slot(global_fixup_list, target);
}

void c_data_procedure_pointer(ProcedureRecord* procedure)
{
    std::string name = c_procedure_name(procedure);
    append_address_slot(global_fixup_list, name.c_str());
}

std::string c_label_c_name(const char* label)
{
    return label_symbol(label_scope_module, label_scope_procedure, label);
}

void c_data_label_pointer(const char* label)
{
    std::string target = "la_" + c_label_c_name(label);
    c_note_label_address();
    // A label inside a procedure goes to the local list, whose fixups are applied at that
    // procedure's entry.
    append_address_slot(label_scope_procedure ? local_fixup_list : global_fixup_list, target.c_str());
}

void c_emit_read(int32_t type, const char* target)
{
    const char* rest = nullptr;
    switch (type) {
    // Each line loads the value at zd_datapointer into `target`, then advances the pointer by the
    // type's width, e.g. "v_x=*(short *)zd_datapointer; zd_datapointer+=2;".
    case TYPE_BYTE: rest = "=*(char *)zd_datapointer; zd_datapointer++;"; break;
    case TYPE_ASCII: rest = "=*(unsigned char *)zd_datapointer; zd_datapointer++;"; break;
    case TYPE_WORD: rest = "=*(short *)zd_datapointer; zd_datapointer+=2;"; break;
    case TYPE_CHARACTER:
    case TYPE_UNICODE: rest = "=*(unsigned short *)zd_datapointer; zd_datapointer+=2;"; break;
    case TYPE_LONG: rest = "=*(int *)zd_datapointer; zd_datapointer+=4;"; break;
    case TYPE_FLOAT: rest = "=*(float *)zd_datapointer; zd_datapointer+=4;"; break;
    case TYPE_DOUBLE: rest = "=*(double *)zd_datapointer; zd_datapointer+=8;"; break;
    case TYPE_QUAD: rest = "=*(quad *)zd_datapointer; zd_datapointer+=8;"; break;
    case TYPE_INTEGER: rest = "=*(integer *)zd_datapointer; zd_datapointer+=8;"; break;
    default: return;
    }
    emit_line2(target, rest);
}

void c_emit_read_string(const char* target)
{
    // The pointer is advanced by whatever value the runtime call returns.
    emit_line3("zd_datapointer+=SYS_FastAllocateStringFree4(&", target, ",zd_datapointer);");
    if (!no_output_depth) c_runtime_used[C_SYS_FastAllocateStringFree4] = 1;
}

void c_emit_read_fixed_string(const char* target, int32_t fixed_length_bytes)
{
    // The length is given in bytes; half of it is the character count, so 20 bytes give 10.
    c_emit_linef("SYS_AssignFixedStringFast(%s,%d,zd_datapointer);", target, fixed_length_bytes / 2);
    // The generated loop skips the string's 2-byte units up to and including the zero terminator.
    emit_line("while (*(short *)zd_datapointer != 0) { zd_datapointer+=2; } zd_datapointer += 2;");
    if (!no_output_depth) c_runtime_used[C_SYS_AssignFixedStringFast] = 1;
}

void c_data_include_binary(const char* path)
{
    FILE* file = open_file_utf8(path);
    if (!file) return;
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    // An ftell failure (-1) is treated as an empty file.
    if (size < 0) size = 0;
    // One extra byte means a zero-length file still gets a non-null allocation.
    auto* bytes = static_cast<unsigned char*>(std::malloc(size_t(size) + 1));
    if (!bytes) {
        std::fclose(file);
        return;
    }
    size_t read = std::fread(bytes, 1, size_t(size), file);
    std::fclose(file);
    c_begin_data_section();
    // One text per line of at most 200 values.
    std::string line;
    // Only the bytes fread actually returned are written.
    for (size_t i = 0; i < read; i++) {
        // A comma goes before a byte only once zd_data already holds data, so the first byte of an
        // empty array has none.
        if (data_offset > 0) line += ',';
        line += std::to_string(unsigned(bytes[i]));
        data_offset += 1;
        // Flushes after every 200th byte (i = 199, 399, …). The remainder, possibly empty, is
        // flushed after the loop.
        if (i % 200 == 199) {
            line += '\n';
            emit_data_text(line.c_str());
            line.clear();
        }
    }
    line += '\n';
    emit_data_text(line.c_str());
    std::free(bytes);
}
