// The lexer: reads the statement text at `parse_pointer` one step at a time.
// A step reads at most one operand word (name, number, string literal or
// character constant) and then the operator token that follows it. The
// state lives in frontend/frontend_globals.h ("Lexer state").
#pragma once

#include <cstdint>

#include "core/text_format.h"
#include "core/token_codes.h"
#include "frontend/frontend_globals.h"

// Byte that separates the statements of one macro expansion.
constexpr char STATEMENT_SEPARATOR = 0x01;

// Longest name a word may hold, and the size of `statement_word`
// (128 characters, '$' and the terminating NUL).
constexpr int MAX_WORD_LENGTH = 128;
constexpr int STATEMENT_WORD_SIZE = MAX_WORD_LENGTH + 2;

// Largest literal text before ERROR_LITERAL_STRING_TOO_LONG; the buffer holds
// a few more bytes because one converted character may add up to three bytes
// after the check.
constexpr int MAX_LITERAL_LENGTH = 8192;
constexpr int LITERAL_TEXT_SIZE = MAX_LITERAL_LENGTH + 3 + 1 + 4;

// Operand kind and flag that a string literal leaves in the current operand.
constexpr int32_t LEXER_OPERAND_KIND_STRING = 40;
constexpr uint32_t LEXER_OPERAND_FLAG_STRING = 0x1;

// One step: word, then operator token. Returns the first byte of
// `statement_word` (non-zero when a word was read).
int read_token();
// Reads only the operator token at `parse_pointer`. A word where the operator
// belongs is the token TOKEN_NO_OPERATOR, with the parse pointer left on the
// word; no error is recorded.
void read_operator();
// Steps the parse pointer over blanks and tabs.
inline void skip_blanks()
{
    while (*parse_pointer == ' ' || *parse_pointer == '\t') parse_pointer++;
}
// The ")" that must follow at once (after blanks) where a procedure's or a
// method's address is taken with "()": steps past it and reads the operator
// after it. The syntax error, and false, when something else stands there.
bool read_closing_parenthesis();
// For a caller that needs an operator: ERROR_INVALID_OPERATOR with the word
// when the token is TOKEN_NO_OPERATOR (the parse pointer still on the word).
void refuse_word_as_operator();
inline void refuse_word_operator()
{
    if (token_code == TOKEN_NO_OPERATOR) {
        refuse_word_as_operator();
    }
}
// `read_token`, then puts the parse pointer and the literal write pointer
// back. Returns whether a word or a string literal was read.
int peek_token();
// For a pointer name `*name`: see lexer.cpp.
int skip_star();

// A place to read from again after a look-ahead: the read position, the
// operator token read there and whether the statement had ended there.
struct LexerMark {
    char* position;
    int32_t token;
    int32_t precedence;
    uint8_t more_statements;
};
LexerMark mark_lexer();
void rewind_lexer(const LexerMark& mark);

// Sets the statement word to a text (cut to its room) and its length.
inline void set_statement_word(const char* text)
{
    statement_word_length = static_cast<int32_t>(copy_text(statement_word, sizeof statement_word, text));
}
// A step that read no word.
inline void clear_statement_word()
{
    statement_word[0] = 0;
    statement_word_length = 0;
}

// The token code of the logical word (And, Or, XOr, Not) that starts at
// `p`, or 0 when no such word stands there.
int32_t read_logical_word_token_at(const char* p);

// Holds the word step just read at `at` (what the lexer holds now): the next
// read_token, when it reads at `at`, takes the step again instead of reading
// it; any other lexer step lets it go. For a statement read again from its
// start right after its first word was read.
void hold_word_step(char* at);
// Lets the held step go (when the reading it was held for is over).
void let_go_held_word_step();

// Resets the literal text to empty (write pointer at its start).
inline void reset_literal_text()
{
    literal_write_pointer = literal_text;
    literal_text[0] = 0;
}

// Converts one byte of the Windows ANSI code page to its UTF-16 unit.
uint16_t ansi_byte_to_utf16(unsigned char byte);
