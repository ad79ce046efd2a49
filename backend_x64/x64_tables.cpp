/*
 * Builds the x64 register-name tables at compile time and sets the back end's data-directive texts
 * at start-up. One source table lists each name by operand-size row (1, 2, 4, 8) and register
 * index. pad_register_names copies the short names into zero-filled fixed-width words.
 * measure_register_names then pairs every name with its length, pointing at the padded copy where
 * one exists. Both tables are constinit, so register_texts can point into register_words without
 * any question of initialisation order.
 */
#include "backend_x64/x64_tables.h"

#include <string>

#include "backend_x64/x64_expression_hooks.h"
#include "backend_x64/x64_globals.h"
#include "core/core_globals.h"
#include "frontend/frontend_globals.h"
#include "frontend/operand_state.h"

namespace {

// Rows by operand size 1, 2, 4, 8; columns by register index.
constexpr const char* register_names_by_size[4][register_index_count] = {
    {"al", "r13b", "r14b", "r15b", "qword [ZD_StringBasePosition]", "BAD", "dl", "cl", "", "BAD",
     "r8b", "r9b", "r10b", "r11b", "r12b", "BAD", "BAD", "bl"},
    {"ax", "r13w", "r14w", "r15w", "qword [ZD_StringBasePosition]", "bp", "dx", "cx", "", "BAD",
     "r8w", "r9w", "r10w", "r11w", "r12w", "si", "di", "bx"},
    {"eax", "r13d", "r14d", "r15d", "qword [ZD_StringBasePosition]", "ebp", "edx", "ecx", "", "BAD",
     "r8d", "r9d", "r10d", "r11d", "r12d", "esi", "edi", "ebx"},
    {"rax", "r13", "r14", "r15", "qword [ZD_StringBasePosition]", "rbp", "rdx", "rcx", "", "rsp",
     "r8", "r9", "r10", "r11", "r12", "rsi", "rdi", "rbx"},
};
// Maps each row of the name table to the operand size that indexes the padded tables, so sizes 0,
// 3, 5, 6 and 7 keep zeroed entries.
constexpr int register_row_sizes[4] = {1, 2, 4, 8};

constexpr RegisterWords pad_register_names()
{
    RegisterWords words{};
    for (int row = 0; row < 4; row++) {
        for (int index = 0; index < register_index_count; index++) {
            const char* name = register_names_by_size[row][index];
            size_t length = std::char_traits<char>::length(name);
            RegisterWord& word = words[register_row_sizes[row]][index];
            // A name as long as a word or longer, such as the string base operand, is skipped and
            // its word stays all zero bytes; a shorter one keeps at least one zero byte after it.
            if (length >= sizeof word.bytes) continue;
            for (size_t i = 0; i < length; i++) word.bytes[i] = name[i];
        }
    }
    return words;
}

}  // namespace

constinit const RegisterWords register_words = pad_register_names();

namespace {

// Each name that fits a word is read from its padded copy.
constexpr RegisterTexts measure_register_names()
{
    RegisterTexts texts{};
    // Every size and index first gets its padded word with length 0, so the sizes absent from the
    // name table read as empty text.
    for (int size = 0; size < operand_size_count; size++)
        for (int index = 0; index < register_index_count; index++) texts[size][index] = {register_words[size][index].bytes, 0};
    for (int row = 0; row < 4; row++) {
        for (int index = 0; index < register_index_count; index++) {
            const char* name = register_names_by_size[row][index];
            size_t length = std::char_traits<char>::length(name);
            int size = register_row_sizes[row];
            // A long name has no padded copy, so its entry points at the string literal itself
            // with its full length.
            if (length >= sizeof(RegisterWord::bytes)) texts[size][index] = {name, length};
            else texts[size][index] = {register_words[size][index].bytes, length};
        }
    }
    return texts;
}

}  // namespace

constinit const RegisterTexts register_texts = measure_register_names();

void x64_init_backend_tables()
{
    install_shared_backend_tables();

    DataDirectives.db = " db ";
    DataDirectives.dw = " dw ";
    DataDirectives.dd = " dd ";
    DataDirectives.dq = " dq ";
    DataDirectives.reserve_byte = " rb 1";
    DataDirectives.reserve_word = " rw 1";
    DataDirectives.reserve_dword = " rd 1";
    DataDirectives.reserve_qword = " rq 1";
    DataDirectives.rb = " rb ";
    DataDirectives.rq = " rq ";
    DataDirectives.data_align = "zd_align 8";
    DataDirectives.bss_align = "zd_bssalign 8";
    DataDirectives.empty = "";
    DataDirectives.frame_register = "rbp";
    DataDirectives.frame_operand = "[rbp]";
    static const char* const fpu_names[8] = {"st0", "st1", "st2", "st3", "st4", "st5", "st6", "st7"};
    for (int depth = 0; depth < 8; depth++) DataDirectives.fpu_register[depth] = fpu_names[depth];

    // Starting state of the evaluation registers and the x87 stack.
    reset_evaluation_registers();
    // The x87 depth is left unchanged while is_reading_ahead() answers true.
    if (!is_reading_ahead()) emitter_stack.fpu_depth = 0;
}
