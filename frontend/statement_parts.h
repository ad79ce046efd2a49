// The parts the statement dispatcher's files share (statement_dispatcher.cpp:
// one statement and its plain path; keyword_statements.cpp: the keywords and
// their statements; inline_assembly.cpp; preprocessed_text.cpp). Not for
// other callers: they use frontend/statement_dispatcher.h.
#pragma once

#include <cstdint>

#include "core/core_globals.h"
#include "frontend/frontend_globals.h"

inline unsigned char upper(unsigned char c)
{
    return uppercase_table[c];
}

inline bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// Compares a word (any case) with an upper-case text: <0, 0 or >0 as strcmp
// of the upper-cased word.
inline int compare_upper(const char* word, const char* upper_text)
{
    for (;; word++, upper_text++) {
        unsigned char a = upper(static_cast<unsigned char>(*word));
        unsigned char b = static_cast<unsigned char>(*upper_text);
        if (a != b) {
            return a < b ? -1 : 1;
        }
        if (a == 0) {
            return 0;
        }
    }
}

// Whether the statement's first word is the upper-case text (any case).
inline bool word_is(const char* upper_text)
{
    return compare_upper(statement_word, upper_text) == 0;
}

// Fills a first-letter index over a table of upper-case words sorted by
// byte value: -1 where no word begins with the byte.
void build_first_index(const char* const* table, int32_t* index);
// 1 when the word (any case) is in the sorted table.
int find_in_sorted_table(const char* const* table, const int32_t* index, const char* word);

// Start-up: the first-letter indexes of the mnemonics and of the keyword
// statements.
void build_mnemonic_index();
void build_keyword_statement_index();

// The debugger's line marker of a statement (none while markers are off).
void emit_marker(const char* routine);

// The statement's first word is a keyword: its statement is compiled and
// true returned; false for any other word (the statement then takes the
// plain path).
bool dispatch_keyword();
// The eight structural compiler directives; true when the word is one.
bool dispatch_directive();
// The statements recognised before the body modes and the block checks:
// UndefineMacro and the include statements. True when the word is one.
bool dispatch_file_keyword();

// Inline assembly after '!': copied unchanged as one line.
void compile_inline_asm_line();
// An x86 mnemonic under EnableASM: the line with its operands translated.
void compile_asm_line(char* text);
