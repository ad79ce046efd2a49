// The lexer: one word and one operator token per step, read from the
// statement text at `parse_pointer`. Bytes are always read unsigned, so that
// 0x80 to 0xFF are tokens 128 to 255.
#include "frontend/lexer.h"

#include <cstdio>
#include <cstring>

#include "core/char_tables.h"
#include "core/core_globals.h"
#include "core/error_state.h"
#include "core/text_format.h"
#include "frontend/frontend_globals.h"

// ---------------------------------------------------------------------------
// Lexer state (declared in frontend/frontend_globals.h).
char statement_word[STATEMENT_WORD_SIZE];
int32_t statement_word_length = 0;
int32_t word_has_dollar = 0;
int32_t token_code = TOKEN_END;
int32_t token_precedence = PRECEDENCE_NONE;
uint8_t more_statements = 0;
int64_t literal_length = -1;
int32_t escape_mode = 0;
char literal_text[LITERAL_TEXT_SIZE];
char* literal_write_pointer = literal_text;

namespace {

// The word step that hold_word_step keeps for one read_token.
struct HeldWordStep {
    char* at;
    char* end;
    int32_t token;
    int32_t precedence;
    uint8_t more_statements;
    int32_t has_dollar;
    int32_t length;
};
HeldWordStep held_step = {};

// An operator word is read into a buffer of this size; a longer word is no
// operator, and the error shows its first OPERATOR_WORD_SIZE - 1 characters.
constexpr int OPERATOR_WORD_SIZE = 256;

inline unsigned char byte_at(const char* p)
{
    return static_cast<unsigned char>(*p);
}

inline bool is_blank(unsigned char c)
{
    return c == ' ' || c == '\t';
}

// Windows-1252 bytes 0x80 to 0x9F; the unassigned ones map to themselves.
const uint16_t ansi_high_controls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Appends one UTF-16 unit as UTF-8 (1 to 3 bytes) at the literal write pointer.
void append_unit_as_utf8(uint16_t unit)
{
    char* out = literal_write_pointer;
    if (unit < 0x80) {
        *out++ = static_cast<char>(unit);
    } else if (unit < 0x800) {
        *out++ = static_cast<char>(0xC0 | (unit >> 6));
        *out++ = static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        *out++ = static_cast<char>(0xE0 | (unit >> 12));
        *out++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (unit & 0x3F));
    }
    literal_write_pointer = out;
}

// Skips a string literal without copying it (tentative parses).
void skip_string_literal()
{
    for (;;) {
        unsigned char c = byte_at(parse_pointer);
        if (c == 0 || c == 1 || c == '"') {
            return;
        }
        if (escape_mode && c == '\\') {
            unsigned char next = byte_at(parse_pointer + 1);
            if (next == 0 || next == 1) {
                parse_pointer++;
                return;
            }
            if (escape_chars[next] == 0) {
                char text[2] = {static_cast<char>(next), 0};
                set_error_format(ERROR_INVALID_ESCAPE_SEQUENCE, text);
            }
            parse_pointer += 2;
            continue;
        }
        parse_pointer++;
    }
}

// The bytes a string literal copies as they are, whatever the mode: all but
// its ends (NUL, 0x01, '"'), the escape '\\' and the bytes from 0x80 on.
struct LiteralPlainBytes {
    bool plain[256] = {};
    constexpr LiteralPlainBytes()
    {
        for (int c = 2; c < 0x80; c++) {
            plain[c] = c != '"' && c != '\\';
        }
    }
};
constexpr LiteralPlainBytes literal_plain_bytes;

// Copies a string literal into the literal text. Returns false when it
// stopped on an error (the parse pointer then stays where it stopped).
bool copy_string_literal()
{
    char* const limit = literal_text + MAX_LITERAL_LENGTH;
    for (;;) {
        // A run of plain bytes in one loop; the byte after it is looked at below.
        char* in = parse_pointer;
        char* out = literal_write_pointer;
        while (out < limit && literal_plain_bytes.plain[byte_at(in)]) {
            *out++ = *in++;
        }
        parse_pointer = in;
        literal_write_pointer = out;

        unsigned char c = byte_at(parse_pointer);
        if (c == 0 || c == 1 || c == '"') {
            return true;
        }
        // The gathered text holds at most MAX_LITERAL_LENGTH bytes.
        if (literal_write_pointer - literal_text >= MAX_LITERAL_LENGTH) {
            set_error(ERROR_LITERAL_STRING_TOO_LONG);
            return false;
        }
        if (escape_mode && c == '\\') {
            unsigned char next = byte_at(parse_pointer + 1);
            unsigned char value = escape_chars[next];
            if (value == 0) {
                char text[2] = {static_cast<char>(next), 0};
                set_error_format(ERROR_INVALID_ESCAPE_SEQUENCE, text);
                return false;
            }
            *literal_write_pointer++ = static_cast<char>(value);
            parse_pointer += 2;
            continue;
        }
        if (source_is_utf8_bom || c < 0x80) {
            *literal_write_pointer++ = static_cast<char>(c);
        } else {
            append_unit_as_utf8(ansi_byte_to_utf16(c));
        }
        parse_pointer++;
    }
}

void read_string_literal()
{
    parse_pointer++;  // opening quote
    bool copied = true;
    if (suppress_errors) {
        skip_string_literal();
    } else {
        copied = copy_string_literal();
        *literal_write_pointer = 0;
    }
    escape_mode = 0;
    if (copied) {
        if (byte_at(parse_pointer) > 1) {
            parse_pointer++;  // closing quote
        } else {
            set_error(ERROR_LITERAL_STRING_NOT_TERMINATED);
        }
    }
    current_operand.kind = LEXER_OPERAND_KIND_STRING;
    current_operand.flags = LEXER_OPERAND_FLAG_STRING;
    literal_length = literal_write_pointer - literal_text;
}

// Decodes one UTF-8 character of a character constant into a 16-bit code;
// '?' for a sequence that cannot be decoded or that needs more than 16 bits.
uint32_t decode_utf8_character()
{
    uint32_t value = 0;
    int follow = decode_utf8_lead(byte_at(parse_pointer), &value);
    parse_pointer++;
    if (follow < 0) {
        return '?';
    }
    for (int i = 0; i < follow; i++) {
        unsigned char c = byte_at(parse_pointer);
        if ((c & 0xC0) != 0x80) {
            return '?';
        }
        value = (value << 6) | (c & 0x3F);
        parse_pointer++;
    }
    if (value > 0xFFFF) {
        return '?';
    }
    return value;
}

// A character constant. Returns false when the step ended on
// ERROR_CHARACTER_CONSTANT_TOO_LONG.
bool read_character_constant()
{
    parse_pointer++;  // opening quote
    uint32_t value = 0;
    unsigned char c = byte_at(parse_pointer);
    if (c != '\'') {
        if (c == 0 || c == 1) {
            set_error(ERROR_CHARACTER_CONSTANT_TOO_LONG);
            return false;
        }
        if (source_is_utf8_bom == 1) {
            value = decode_utf8_character();
        } else {
            value = c;
            parse_pointer++;
        }
        if (byte_at(parse_pointer) != '\'') {
            set_error(ERROR_CHARACTER_CONSTANT_TOO_LONG);
            return false;
        }
    }
    pending_constant.integer_value = value;
    statement_word_length = snprintf(statement_word, sizeof statement_word, "%u", value);
    parse_pointer++;  // closing quote, so that the operator read after it is not token 39
    return true;
}

// Copies the `length` bytes of a word to `out` (which has room for
// STATEMENT_WORD_SIZE bytes) without reading past the word: short words in
// two overlapping moves, the commonest lengths tested first. Not
// copy_short_bytes: its call of memcpy for long texts would make read_token
// save more registers at every step.
inline void copy_word_bytes(char* out, const char* in, size_t length)
{
    using Block = uint64_t;
    if (length < 2 * sizeof(uint16_t)) {
        if (length >= sizeof(uint16_t)) {
            copy_head_and_tail<uint16_t>(out, in, length);
        } else {
            out[0] = in[0];
        }
    } else if (length <= 2 * sizeof(uint32_t)) {
        copy_head_and_tail<uint32_t>(out, in, length);
    } else {
        size_t done = 0;
        for (; done + sizeof(Block) <= length; done += sizeof(Block)) {
            __builtin_memcpy(out + done, in + done, sizeof(Block));
        }
        __builtin_memcpy(out + length - sizeof(Block), in + length - sizeof(Block), sizeof(Block));
    }
}

// What the operator reader does with a byte: most bytes are their own token,
// a letter may begin an operator word, and a few bytes need a look around.
enum OperatorByte : uint8_t {
    OPERATOR_BYTE_PLAIN = 0,
    OPERATOR_BYTE_WORD = 1,
    OPERATOR_BYTE_SPECIAL = 2,
    OPERATOR_BYTE_EQUAL = 3,  // '=', or "=<" and "=>"
};

struct OperatorByteKinds {
    uint8_t kind[256] = {};
    constexpr OperatorByteKinds()
    {
        for (int c = 'A'; c <= 'Z'; c++) {
            kind[c] = OPERATOR_BYTE_WORD;
            kind[c - 'A' + 'a'] = OPERATOR_BYTE_WORD;
        }
        kind[static_cast<unsigned char>('_')] = OPERATOR_BYTE_WORD;
        for (unsigned char c : {static_cast<unsigned char>(STATEMENT_SEPARATOR), static_cast<unsigned char>(':'),
                                static_cast<unsigned char>(';'), static_cast<unsigned char>('<'),
                                static_cast<unsigned char>('='), static_cast<unsigned char>('>')}) {
            kind[c] = OPERATOR_BYTE_SPECIAL;
        }
        kind[static_cast<unsigned char>('=')] = OPERATOR_BYTE_EQUAL;
    }
};
constexpr OperatorByteKinds operator_byte_kinds;

// Compares an operator word (case-insensitive) with an upper-case text.
bool word_equals(const char* word, int length, const char* upper)
{
    for (int i = 0; i < length; i++) {
        if (upper[i] == 0 || uppercase_table[static_cast<unsigned char>(word[i])] != static_cast<unsigned char>(upper[i])) {
            return false;
        }
    }
    return upper[length] == 0;
}

int32_t match_operator_word(const char* word, int length)
{
    // Every operator word starts with one of these letters: most names are
    // refused on their first byte.
    switch (uppercase_table[static_cast<unsigned char>(word[0])]) {
    case 'A': case 'E': case 'N': case 'O': case 'S': case 'T': case 'X':
        break;
    default:
        return TOKEN_NO_OPERATOR;
    }
    if (word_equals(word, length, "AND")) return TOKEN_AND;
    if (word_equals(word, length, "OR")) return TOKEN_OR;
    if (word_equals(word, length, "XOR")) return TOKEN_XOR;
    if (word_equals(word, length, "NOT")) return TOKEN_NOT;
    if (word_equals(word, length, "TO")) return TOKEN_TO;
    if (word_equals(word, length, "STEP")) return TOKEN_STEP;
    if ((in_structure || in_interface) && word_equals(word, length, "EXTENDS")) return TOKEN_EXTENDS;
    if (in_structure && word_equals(word, length, "ALIGN")) return TOKEN_ALIGN;
    if (in_import && word_equals(word, length, "AS")) return TOKEN_AS;
    return TOKEN_NO_OPERATOR;
}

}  // namespace

uint16_t ansi_byte_to_utf16(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F) {
        return ansi_high_controls[byte - 0x80];
    }
    return byte;
}

int32_t read_logical_word_token_at(const char* p)
{
    switch (uppercase_table[byte_at(p)]) {
    case 'A': case 'N': case 'O': case 'X':
        break;
    default:
        return 0;
    }
    int length = 0;
    while (identifier_chars[byte_at(p + length)]) {
        if (++length > 3) return 0;
    }
    if (length < 2 || p[length] == '$') return 0;
    int32_t code = match_operator_word(p, length);
    return code == TOKEN_XOR || code == TOKEN_NOT || code == TOKEN_AND || code == TOKEN_OR ? code : 0;
}

namespace {

// Skips the blanks at `p`.
inline char* skip_blanks_at(char* p)
{
    while (is_blank(byte_at(p))) {
        p++;
    }
    return p;
}

// The operator word at `p` (a letter or '_' stands there), or TOKEN_NO_OPERATOR
// with the parse pointer left on the word. Returns `result` (the step's
// return value, passed through so that the callers end in a jump).
[[gnu::noinline]] int read_operator_word(char* p, int result)
{
    more_statements = 0;
    char* word_end = p;
    while (identifier_chars[byte_at(word_end)]) {
        word_end++;
    }
    int length = static_cast<int>(word_end - p);
    int32_t code = length <= OPERATOR_WORD_SIZE - 1 ? match_operator_word(p, length) : TOKEN_NO_OPERATOR;
    if (code == TOKEN_NO_OPERATOR) {
        // The word stays to be read: the parser decides whether it may stand here.
        parse_pointer = p;
        token_code = TOKEN_NO_OPERATOR;
        token_precedence = PRECEDENCE_WORD;
        return result;
    }
    parse_pointer = word_end;
    token_code = code;
    token_precedence = operator_precedence[code];
    return result;
}

// The operators that look around them: ':' and "::", ';', the separator of
// expanded statements, and the comparisons and shifts of '<', '=' and '>'.
// Returns `result`, as read_operator_word.
[[gnu::noinline]] int read_special_operator(char* p, bool blanks_skipped, int result)
{
    const unsigned char c = byte_at(p);
    more_statements = 0;
    int32_t code = c;
    p++;
    switch (c) {
    case STATEMENT_SEPARATOR:
        code = TOKEN_END;
        more_statements = 1;
        break;
    case ':':
        if (blanks_skipped || *p != ':') {
            code = TOKEN_END;
            more_statements = 1;
        } else {
            code = TOKEN_MODULE_SEPARATOR;
            p++;
        }
        break;
    case ';':
        code = TOKEN_END;
        if (expansion_pending) {
            while (*p != 0 && *p != STATEMENT_SEPARATOR) {
                p++;
            }
            if (*p == STATEMENT_SEPARATOR) {
                p++;
                more_statements = 1;
            }
        }
        break;
    case '<': {
        char* next = skip_blanks_at(p);
        if (*next == '>') {
            code = TOKEN_NOT_EQUAL;
            p = next + 1;
        } else if (*next == '=') {
            code = TOKEN_LESS_EQUAL;
            p = next + 1;
        } else if (*next == '<') {
            code = TOKEN_SHIFT_LEFT;
            p = next + 1;
        }
        break;
    }
    case '=': {
        char* next = skip_blanks_at(p);
        if (*next == '<') {
            code = TOKEN_LESS_EQUAL;
            p = next + 1;
        } else if (*next == '>') {
            code = TOKEN_GREATER_EQUAL;
            p = next + 1;
        }
        break;
    }
    case '>': {
        char* next = skip_blanks_at(p);
        if (*next == '=') {
            code = TOKEN_GREATER_EQUAL;
            p = next + 1;
        } else if (*next == '>') {
            code = TOKEN_SHIFT_RIGHT;
            p = next + 1;
        }
        break;
    }
    default:
        break;
    }
    parse_pointer = p;
    token_code = code;
    token_precedence = operator_precedence[static_cast<unsigned>(code) & 0xFF];
    return result;
}

// Reads the operator token at `p` (blanks first) and returns `result`.
// `word_read` tells whether the step read a word, which keeps a '-' after it
// binary. Most operators are their own byte and are read here; the others in
// the two readers above.
[[gnu::always_inline]] inline int read_operator_at(char* p, bool word_read, int result)
{
    char* operator_start = skip_blanks_at(p);
    const unsigned char c = byte_at(operator_start);
    const uint8_t kind = operator_byte_kinds.kind[c];
    if (kind == OPERATOR_BYTE_PLAIN) [[likely]] {
        more_statements = 0;
        parse_pointer = operator_start + 1;
        token_code = c;
        if (c == '-' && token_precedence != PRECEDENCE_NONE && !word_read) {
            token_precedence = PRECEDENCE_UNARY;
        } else {
            token_precedence = operator_precedence[c];
        }
        return result;
    }
    if (kind == OPERATOR_BYTE_WORD) {
        return read_operator_word(operator_start, result);
    }
    if (kind == OPERATOR_BYTE_EQUAL) {
        const unsigned char next = byte_at(skip_blanks_at(operator_start + 1));
        if (next != '<' && next != '>') {
            more_statements = 0;
            parse_pointer = operator_start + 1;
            token_code = TOKEN_EQUAL;
            token_precedence = operator_precedence[TOKEN_EQUAL];
            return result;
        }
    }
    return read_special_operator(operator_start, operator_start != p, result);
}

}  // namespace

void read_operator()
{
    held_step.at = nullptr;
    read_operator_at(parse_pointer, statement_word[0] != 0, 0);
}

namespace {

// The rest of a step that read a word of `length` bytes at `start` (`end` is
// past it, `first` its first byte): the copy, a '$' and the operator.
[[gnu::always_inline]] inline int finish_word_step(char* start, char* end, size_t length, unsigned char first)
{
    copy_word_bytes(statement_word, start, length);
    if (*end == '$' && identifier_start_chars[first]) {
        statement_word[length++] = '$';
        end++;
        word_has_dollar = 1;
    }
    statement_word[length] = 0;
    statement_word_length = static_cast<int32_t>(length);
    return read_operator_at(end, true, first);
}

// A word longer than MAX_WORD_LENGTH: the error where its first
// MAX_WORD_LENGTH bytes end; the word keeps those.
[[gnu::noinline]] int read_long_word_step(char* start, char* end, unsigned char first)
{
    parse_pointer = start + MAX_WORD_LENGTH;
    set_error(ERROR_NAME_TOO_LONG);
    return finish_word_step(start, end, MAX_WORD_LENGTH, first);
}

// A step that begins with no word: a string literal, a character constant or
// only an operator. `p` is past the blanks.
[[gnu::noinline]] int read_step_without_word(char* p)
{
    clear_statement_word();
    parse_pointer = p;
    const unsigned char c = byte_at(p);
    if (c == '"') {
        read_string_literal();
    } else if (c == '\'') {
        if (!read_character_constant()) {
            return byte_at(statement_word);
        }
    }
    return read_operator_at(parse_pointer, statement_word[0] != 0, byte_at(statement_word));
}

}  // namespace

namespace {

// The held step for a read_token at the parse pointer: taken when it was
// read there and its word is still the lexer's, let go in any case.
[[gnu::noinline]] bool take_held_step()
{
    const HeldWordStep step = held_step;
    held_step.at = nullptr;
    if (parse_pointer != step.at || statement_word_length != step.length || statement_word[0] == 0) {
        return false;
    }
    word_has_dollar = step.has_dollar;
    current_operand.kind = 0;
    current_operand.flags = 0;
    literal_length = -1;
    parse_pointer = step.end;
    token_code = step.token;
    token_precedence = step.precedence;
    more_statements = step.more_statements;
    return true;
}

}  // namespace

void hold_word_step(char* at)
{
    held_step = HeldWordStep{at, parse_pointer, token_code, token_precedence, more_statements, word_has_dollar,
                             statement_word_length};
}

void let_go_held_word_step()
{
    held_step.at = nullptr;
}

namespace {

// One step read from the text (read_token without a held step).
[[gnu::always_inline]] inline int read_step()
{
    word_has_dollar = 0;
    current_operand.kind = 0;
    current_operand.flags = 0;
    literal_length = -1;
    char* p = skip_blanks_at(parse_pointer);
    const unsigned char c = byte_at(p);
    if (!identifier_chars[c]) {
        return read_step_without_word(p);
    }
    // A name or a number, measured in place and then copied once.
    char* start = p;
    size_t length = 1;
    while (identifier_chars[byte_at(start + length)]) {
        length++;
    }
    if (length > static_cast<size_t>(MAX_WORD_LENGTH)) [[unlikely]] {
        return read_long_word_step(start, start + length, c);
    }
    return finish_word_step(start, start + length, length, c);
}

// read_token while a step is held: the held step, or the step read.
[[gnu::noinline]] int read_token_holding_step()
{
    if (take_held_step()) {
        return byte_at(statement_word);
    }
    return read_step();
}

}  // namespace

int read_token()
{
    if (held_step.at != nullptr) [[unlikely]] {
        return read_token_holding_step();
    }
    return read_step();
}

void refuse_word_as_operator()
{
    char word[OPERATOR_WORD_SIZE];
    int length = 0;
    while (length < OPERATOR_WORD_SIZE - 1 && identifier_chars[byte_at(parse_pointer + length)]) {
        word[length] = parse_pointer[length];
        length++;
    }
    word[length] = 0;
    set_error_format(ERROR_INVALID_OPERATOR, word);
}

int peek_token()
{
    char* saved_pointer = parse_pointer;
    char* saved_literal = literal_write_pointer;
    read_token();
    refuse_word_operator();
    bool literal_read = literal_length >= 0;
    parse_pointer = saved_pointer;
    literal_write_pointer = saved_literal;
    return statement_word[0] != 0 || literal_read;
}

LexerMark mark_lexer()
{
    return LexerMark{parse_pointer, token_code, token_precedence, more_statements};
}

void rewind_lexer(const LexerMark& mark)
{
    parse_pointer = mark.position;
    token_code = mark.token;
    token_precedence = mark.precedence;
    more_statements = mark.more_statements;
}

int skip_star()
{
    if (token_code != '*') {
        return 0;
    }
    if (statement_word[0] == 0) {
        if (is_blank(byte_at(parse_pointer))) {
            set_error(ERROR_SYNTAX);
        }
        read_token();
        refuse_word_operator();
        return 1;
    }
    set_error(ERROR_SYNTAX);
    return 0;
}

bool read_closing_parenthesis()
{
    skip_blanks();
    if (*parse_pointer != ')') {
        set_error(ERROR_SYNTAX);
        return false;
    }
    parse_pointer++;
    read_operator();
    return error_number == 0;
}
