/*
 * Builds the assembler data lines of Data statements and emits the x64 code of Read, Restore, Swap
 * and IncludeBinary, all reached through the x64_data_hooks table. A Data line grows in data_line:
 * begin_data_line picks the directive from the item type, each append function adds one value
 * after a blank or a comma, and end_data_line writes the line to the data text only when a value
 * was added, then clears it. Reading walks the address held in the qword at ZD_DataPointer: each
 * read loads from that address and then advances it, by the item's size for numbers and by the
 * bytes the text takes for strings. Restore stores a label's address into that same pointer.
 */
#include "backend_x64/emit_data_read.h"

#include <cstdio>
#include <cmath>
#include <cstring>
#include <string>

#include "backend_x64/emit_arith.h"
#include "backend_x64/emit_common.h"
#include "backend_x64/emit_operands.h"
#include "backend_x64/program_output.h"
#include "backend_x64/x64_globals.h"
#include "core/build_tools.h"
#include "core/core_globals.h"
#include "core/output_buffers.h"
#include "frontend/frontend_globals.h"
#include "frontend/literal_strings.h"
#include "frontend/operand_state.h"
#include "frontend/symbols.h"
#include "platform/platform.h"

namespace {

// The directive line of the Data statement being compiled.
std::string data_line;
// True until the first value of the line, so that next_data_value puts a blank after the directive
// and commas between later values.
bool data_line_empty = true;

// Every read, advance and restore goes through this memory operand, which holds the address of the
// next value to read.
const char* data_pointer_operand = "qword [ZD_DataPointer]";

// LEA needs the bare address, so "qword [x]" becomes "[x]"; text without a bracket is returned
// unchanged.
const char* without_size_prefix(const char* text) {
    const char* bracket = std::strchr(text, '[');
    return bracket ? bracket : text;
}

// With three values the line reads " db 5,7,9": the blank comes before the first, a comma before
// each later one.
void next_data_value() {
    data_line += data_line_empty ? " " : ",";
    data_line_empty = false;
}

// Writes the start label and also records that the data section is used.
void x64_emit_data_start_label() {
    emit_data_text("ZD_DataSectionStart:\n");
    data_section_used = 1;
}

// Byte types take db, 16-bit characters and strings dw (a string's text is written as 16-bit
// units), 4-byte types dd, and every other type dq. The line starts without values, so one begun
// and never filled writes nothing.
void x64_begin_data_line(int32_t type) {
    switch (type) {
    case TYPE_BYTE:
    case TYPE_ASCII: data_line = " db"; break;
    case TYPE_WORD:
    case TYPE_CHARACTER:
    case TYPE_UNICODE:
    case TYPE_STRING: data_line = " dw"; break;
    case TYPE_LONG:
    case TYPE_FLOAT: data_line = " dd"; break;
    default: data_line = " dq"; break;
    }
    data_line_empty = true;
}

void x64_append_data_number(int64_t value) {
    next_data_value();
    data_line += std::to_string((long long)value);
}

// A real in a form the assembler reads as floating point: with a decimal
// point or an exponent, since a bare "3" would store the integer 3.
// A double beyond the float range is the infinity of its sign, which has
// no decimal form: its bits are written instead.
void x64_append_data_real(double value, int32_t type) {
    char text[64];
    float single = float(value);
    if (type == TYPE_FLOAT && !std::isfinite(single)) {
        int32_t bits;
        std::memcpy(&bits, &single, sizeof bits);
        // The bits are printed as a signed decimal integer, which a dd stores as the same 32 bits.
        snprintf(text, sizeof text, "%d", bits);
        next_data_value();
        data_line += text;
        return;
    }
    // A float is written as the single it becomes: one too small for it is
    // 0, which the assembler would otherwise refuse as out of range.
    snprintf(text, sizeof text, type == TYPE_FLOAT ? "%.9g" : "%.17g", type == TYPE_FLOAT ? double(single) : value);
    // "%.17g" prints 3.0 as "3", which becomes "3.0"; "1e+20" already has an exponent and is kept
    // as it is.
    if (!std::strpbrk(text, ".e")) std::strcat(text, ".0");
    next_data_value();
    data_line += text;
}

// One code point from UTF-8 text; an invalid byte stands for itself.
uint32_t next_code_point(const unsigned char*& p, const unsigned char* end) {
    // The lead byte gives the count of continuation bytes: F0 to F7 three, E0 to EF two, C0 to DF
    // one, and none for ASCII, stray continuation bytes or F8 and above.
    unsigned char c = *p++;
    int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (c >= 0xF8) extra = 0;
    // A sequence cut short by the end, or one broken by a non-continuation byte, gives the lead
    // byte alone, and the following bytes are then read on their own.
    if (end - p < extra) return c;
    uint32_t code = extra == 3 ? (c & 0x07u) : extra == 2 ? (c & 0x0Fu) : extra == 1 ? (c & 0x1Fu) : c;
    for (int i = 0; i < extra; i++) {
        if ((p[i] & 0xC0) != 0x80) return c;
    }
    // E2 82 AC: 0x2, then (0x2<<6)|0x02 = 0x82, then (0x82<<6)|0x2C = 0x20AC.
    for (int i = 0; i < extra; i++) code = (code << 6) | (*p++ & 0x3Fu);
    return code;
}

// Ascii writes each byte as it is; other types write UTF-16 units. Both end with a 0 terminator.
void x64_append_data_literal(int32_t type, const char* text, int64_t length) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + length;
    if (type == TYPE_ASCII) {
        while (p < end) x64_append_data_number(*p++);
    } else {
        while (p < end) {
            uint32_t code = next_code_point(p, end);
            // U+1F600 minus 0x10000 is 0xF600, giving 0xD800+0x3D = 0xD83D and 0xDC00+0x200 =
            // 0xDE00.
            if (code >= 0x10000) {
                code -= 0x10000;
                x64_append_data_number(0xD800 + (code >> 10));
                x64_append_data_number(0xDC00 + (code & 0x3FF));
            } else {
                x64_append_data_number(code);
            }
        }
    }
    x64_append_data_number(0);
}

void x64_append_data_symbol(const char* symbol) {
    next_data_value();
    data_line += symbol;
}

void x64_append_data_procedure(ProcedureRecord* procedure) {
    next_data_value();
    // A procedure's address is its label _Procedure<id>.
    data_line += "_Procedure" + std::to_string(procedure->id);
}

void x64_append_data_literal_label(int32_t number) {
    next_data_value();
    // The null string is the null pointer.
    if (number <= 0 || number == null_string_number) data_line += "0";
    else data_line += "_S" + std::to_string(number);
}

void x64_end_data_line() {
    // A line that got no value is dropped rather than written as a bare directive.
    if (!data_line_empty) emit_data_text((data_line + "\n").c_str());
    data_line.clear();
    data_line_empty = true;
}

void x64_emit_read_data_number(CurrentOperand& operand, int32_t item_type, int32_t item_size, const char* target,
                               int32_t target_size,
                           uint32_t target_flags) {
    // In debugger builds a call to _DBG_D comes before each read.
    if (debugger_code) emit_line(" CALL _DBG_D");
    emit_linef(" MOV rax,%s", data_pointer_operand);
    bool float_target = (target_flags & OP_FLOAT) != 0;
    // A real item is loaded onto the x87 stack; an integer target gets it through FISTP into
    // scratch space below rsp, 8 bytes for an 8-byte target and 4 otherwise, and is then stored
    // from the accumulator.
    if (item_type == TYPE_FLOAT || item_type == TYPE_DOUBLE) {
        emit_linef(" FLD %s[rax]", item_type == TYPE_FLOAT ? "dword " : "qword ");
        if (float_target) {
            emit_linef(" FSTP %s", target);
        } else if (target_size == 8) {
            emit_line(" FISTP qword [rsp-8]");
            emit_line(" MOV rax,[rsp-8]");
            emit_store_accumulator(operand, target, target_size);
        } else {
            emit_line(" FISTP dword [rsp-4]");
            emit_line(" MOV eax,[rsp-4]");
            emit_store_accumulator(operand, target, target_size);
        }
    } else {
        char source[32];
        snprintf(source, sizeof source, "%s[rax]", size_prefix(item_size));
        // An 8-byte item is loaded whole; smaller ones are widened, zero-extended for the
        // character types and sign-extended otherwise.
        if (item_size == 8) emit_linef(" MOV rax,%s", source);
        else {
            bool is_unsigned = item_type == TYPE_CHARACTER || item_type == TYPE_ASCII || item_type == TYPE_UNICODE;
            emit_load_widened(REGISTER_RAX, source, is_unsigned);
        }
        if (float_target) {
            // The whole 64-bit value is converted, for float targets too, so
            // that a quad item keeps its upper half.
            emit_line(" MOV qword [rsp-8],rax");
            emit_line(" FILD qword [rsp-8]");
            emit_linef(" FSTP %s", target);
        } else {
            emit_store_accumulator(operand, target, target_size);
        }
    }
    // The pointer moves on by the item's size, for example 4 after a long or 8 after a double.
    emit_add_constant_to_variable(operand, item_size, data_pointer_operand, 8);
    // The value is already in the target, so the operand is left holding nothing.
    operand.kind = OPERAND_NONE;
}

void x64_emit_read_data_string(const char* target, int32_t fixed_length) {
    if (debugger_code) emit_line(" CALL _DBG_D");
    // A length of 0 or less marks a dynamic string variable rather than a fixed-length one.
    if (fixed_length <= 0) {
        // A string variable gets a copy of the text; the routine answers
        // the bytes the text takes with its terminator, the step to the
        // next value.
        emit_linef(" MOV rdx,%s", data_pointer_operand);
        emit_linef(" LEA rcx,%s", without_size_prefix(target));
        mark_runtime_used(RT_SYS_FastAllocateStringFree4);
        emit_call_frame_begin();
        emit_line(" CALL SYS_FastAllocateStringFree4");
        emit_call_frame_end();
        emit_linef(" ADD %s,rax", data_pointer_operand);
        return;
    }
    // A fixed-length target gets its address, its length and the source in rcx, rdx and r8;
    // SYS_SkipString then answers in rax the address past the text, which becomes the new pointer.
    emit_linef(" LEA rcx,%s", without_size_prefix(target));
    emit_linef(" MOV rdx,%d", fixed_length);
    emit_linef(" MOV r8,%s", data_pointer_operand);
    mark_runtime_used(RT_SYS_AssignFixedStringFast);
    emit_call_frame_begin();
    emit_line(" CALL SYS_AssignFixedStringFast");
    emit_call_frame_end();
    emit_linef(" MOV rcx,%s", data_pointer_operand);
    mark_runtime_used(RT_SYS_SkipString);
    emit_call_frame_begin();
    emit_line(" CALL SYS_SkipString");
    emit_call_frame_end();
    emit_linef(" MOV %s,rax", data_pointer_operand);
}

void x64_emit_restore_data_pointer(CurrentOperand& operand, const char* symbol) {
    // Restore points the data pointer at the given label's address.
    emit_load_symbol_address(operand, symbol, REGISTER_RAX);
    emit_store_accumulator(operand, data_pointer_operand, 8);
}

void x64_emit_swap_save_address(const char* operand) {
    emit_linef(" LEA rax,%s", without_size_prefix(operand));
    emit_line(" PUSH rax");
    // The push is counted in push_depth so that offsets taken from rsp later still find their
    // slots.
    emitter_stack.push_depth += 8;
}

void x64_emit_swap(const CurrentOperand& operand, const char* first, int32_t size) {
    emit_swap_values(operand, first, size);
}

void x64_emit_include_binary(const char* path) {
    std::string line = "file \"";
    for (char c : os_native_path(path)) {
        // Each percent sign in the path is written as the variable named by
        // assembler_percent_variable, wrapped in percent signs.
        if (c == '%') line += std::string("%") + assembler_percent_variable + "%";
        else line += c;
    }
    line += "\"\n";
    emit_data_text(line.c_str());
}

}  // namespace

// Gives the Data line built so far, before end_data_line writes and clears it.
const char* current_data_line() { return data_line.c_str(); }

const DataHooks x64_data_hooks = {
    .emit_data_start_label = x64_emit_data_start_label,
    .begin_data_line = x64_begin_data_line,
    .append_data_number = x64_append_data_number,
    .append_data_real = x64_append_data_real,
    .append_data_literal = x64_append_data_literal,
    .append_data_symbol = x64_append_data_symbol,
    .append_data_procedure = x64_append_data_procedure,
    .append_data_literal_label = x64_append_data_literal_label,
    .end_data_line = x64_end_data_line,
    .emit_read_data_number = x64_emit_read_data_number,
    .emit_read_data_string = x64_emit_read_data_string,
    .emit_restore_data_pointer = x64_emit_restore_data_pointer,
    .emit_swap_save_address = x64_emit_swap_save_address,
    .emit_swap = x64_emit_swap,
    .emit_include_binary = x64_emit_include_binary,
};
