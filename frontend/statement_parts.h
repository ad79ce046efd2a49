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

// What the dispatcher does with a keyword's row.
enum class KeywordKind : uint8_t {
    DIRECTIVE,  // a compiler directive: tried first, also inside skipped branches
    FILE_WORD,  // UndefineMacro and the include statements: before the body modes and block checks
    STATEMENT,  // any other statement keyword: after them
    WORD_ONLY,  // a reserved word that begins no statement: the line takes the plain path
};

// The flags of a keyword's row.
constexpr uint8_t KEYWORD_FREE = 0;             // an array, list, map, procedure or macro may take the name
constexpr uint8_t KEYWORD_RESERVED = 0x1;       // none of them may
constexpr uint8_t KEYWORD_NEEDS_OPERAND = 0x2;  // standing alone, the keyword is a syntax error

// Every statement function has this signature: the row's argument tells
// the keyword's variants apart (Data and Data$, Dim and ReDim, ...).
using KeywordCompiler = void (*)(int32_t argument);

// A row of the keyword table (keyword_statements.cpp). A row written with
// its word and function alone is a reserved statement keyword without
// variants.
struct KeywordStatement {
    const char* word;          // upper case
    KeywordCompiler compile;   // null for KeywordKind::WORD_ONLY
    int32_t argument = 0;
    KeywordKind kind = KeywordKind::STATEMENT;
    uint8_t flags = KEYWORD_RESERVED;  // KEYWORD_*
};

// The row of the word (any case), or null when it is no keyword.
const KeywordStatement* find_keyword_statement(const char* word);
// Compiles the statement of a keyword that has a function.
void compile_keyword_statement(const KeywordStatement* keyword);

// Inline assembly after '!': copied unchanged as one line.
void compile_inline_asm_line();
// An x86 mnemonic under EnableASM: the line with its operands translated.
void compile_asm_line(char* text);
