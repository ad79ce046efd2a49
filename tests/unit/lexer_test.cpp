// The lexer: words, literals, character constants and operator tokens.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core_test_support.h"
#include "frontend/lexer.h"
#include "frontend/statement_dispatcher.h"

namespace {

// Fixture for each lexer test. SetUp clears the core, compile, error and statement state, so
// error_number, more_statements and the last token from an earlier test do not leak into the next
// one. The flags that some tests turn on (in_structure, in_import, source_is_utf8_bom) are set
// back to 0 by those tests themselves.
class LexerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensure_core_state();
        compile_state_first_init();
        clear_error_state();
        suppress_errors = 0;
        reset_statement_state();
    }

    // Lexes a copy of `source` (two NULs after it) from its start.
    void start(const std::string& source)
    {
        // The copy is kept in the fixture so that parse_pointer, which points into it, stays valid
        // until the next start(); any pointer taken before a later start() no longer points at the
        // current text.
        text = source;
        text.push_back('\0');
        text.push_back('\0');
        parse_pointer = text.data();
        // A read can depend on the token before it (a '-' after an operator is read as unary), so
        // the state left by the previous case is cleared here.
        token_precedence = 0;
    }

    // Backing store for parse_pointer.
    std::string text;
};

TEST_F(LexerTest, TwoCharacterOperatorsMayHoldBlanks)
{
    // Each case pairs a source with its expected token code, written as text and read back with
    // atoi. Blanks between the two characters still join them, so "< >" gives the same 4 as "<>".
    // Both "=<" and "= <" give 5, and both ">=" and "=>" give 6.
    const char* cases[][2] = {{"a <> b", "4"}, {"a < > b", "4"}, {"a =< b", "5"}, {"a = < b", "5"},
                              {"a >= b", "6"}, {"a => b", "6"}, {"a << b", "10"}, {"a >> b", "13"}};
    for (auto& c : cases) {
        start(c[0]);
        // Each read_token returns the word in statement_word and the token that follows it in
        // token_code, so one read covers "a" and the operator.
        read_token();
        EXPECT_STREQ(statement_word, "a");
        EXPECT_EQ(token_code, std::atoi(c[1])) << c[0];
        read_token();
        EXPECT_STREQ(statement_word, "b") << c[0];
        EXPECT_EQ(token_code, TOKEN_END);
    }
}

TEST_F(LexerTest, ColonsSeparateStatementsOrNameModules)
{
    // "::" with no blanks between the colons joins a module name to the name after it.
    start("m::x");
    read_token();
    EXPECT_EQ(token_code, TOKEN_MODULE_SEPARATOR);
    read_token();
    EXPECT_STREQ(statement_word, "x");

    // With blanks the colons do not join. The first ':' ends the statement, so the read gives
    // TOKEN_END and sets more_statements to say another statement follows.
    start("m :: x");
    read_token();
    EXPECT_EQ(token_code, TOKEN_END);
    EXPECT_EQ(more_statements, 1);

    start("a: b");
    read_token();
    EXPECT_EQ(token_code, TOKEN_END);
    EXPECT_EQ(more_statements, 1);

    // The literal is split in two so that C++ reads "\x01" and not "\x01b". The byte 1 ends a
    // statement just as ':' does.
    start("a\x01" "b");
    read_token();
    EXPECT_EQ(token_code, TOKEN_END);
    EXPECT_EQ(more_statements, 1);

    // Running out of text also ends the statement, but more_statements stays 0.
    start("a");
    read_token();
    EXPECT_EQ(token_code, TOKEN_END);
    EXPECT_EQ(more_statements, 0);
}

TEST_F(LexerTest, OperatorWordsAndTheirPrecedence)
{
    struct Case {
        const char* text;
        int code;
        int precedence;
    } cases[] = {{"a And b", 24, 1}, {"a OR b", 25, 1}, {"a xor b", 22, 1}, {"a Not b", 23, 1},
                 {"a To b", 18, 0},  {"a Step b", 19, 0}, {"a + b", '+', 3}, {"a - b", '-', 3},
                 {"a * b", '*', 4},  {"a / b", '/', 4},  {"a & b", '&', 5}, {"a | b", '|', 5},
                 {"a % b", '%', 7},  {"a ! b", '!', 7},  {"a << b", 10, 7}, {"a >> b", 13, 7},
                 {"a ~ b", '~', 9},  {"a = b", '=', 2},  {"a < b", '<', 2}, {"a <> b", 4, 2},
                 {"a , b", ',', 0},  {"a ) b", ')', 0}};
    for (const Case& c : cases) {
        start(c.text);
        read_token();
        EXPECT_EQ(token_code, c.code) << c.text;
        EXPECT_EQ(token_precedence, c.precedence) << c.text;
    }
}

TEST_F(LexerTest, ContextualOperatorWordsAndUnknownWords)
{
    // Outside a Structure the word is a token of its own, no error yet; the
    // parser that needs an operator refuses it with the word and its place.
    start("a Extends b");
    // The read stops in front of the unknown word and leaves parse_pointer on it. This lets
    // refuse_word_operator quote the word and set error_position to that place.
    read_token();
    EXPECT_EQ(error_number, 0);
    EXPECT_EQ(token_code, TOKEN_NO_OPERATOR);
    EXPECT_EQ(token_precedence, PRECEDENCE_WORD);
    EXPECT_STREQ(parse_pointer, "Extends b");
    refuse_word_operator();
    EXPECT_EQ(error_number, ERROR_INVALID_OPERATOR);
    EXPECT_STREQ(error_message, "'Extends' is not a valid operator.");
    EXPECT_STREQ(error_position, "Extends b");
    // Cleared so that the next case starts with error_number at 0.
    clear_error_state();

    // A word longer than any operator is shown cut to its first 255 characters.
    std::string long_text = "a " + std::string(300, 'w');
    // The word is 300 characters long. The message shows only its first 255.
    start(long_text.c_str());
    read_token();
    EXPECT_EQ(token_code, TOKEN_NO_OPERATOR);
    refuse_word_operator();
    EXPECT_EQ(std::string(error_message), "'" + std::string(255, 'w') + "' is not a valid operator.");
    clear_error_state();

    start("a + b");
    read_token();
    // After a real operator such as '+', refuse_word_operator records nothing.
    refuse_word_operator();
    EXPECT_EQ(error_number, 0);
    // Inside a Structure, "Extends" and "Align" become tokens of their own.
    in_structure = 1;
    start("a Extends b");
    read_token();
    EXPECT_EQ(error_number, 0);
    EXPECT_EQ(token_code, TOKEN_EXTENDS);
    start("a Align 8");
    read_token();
    EXPECT_EQ(token_code, TOKEN_ALIGN);
    in_structure = 0;

    // In an import, "As" becomes a token.
    in_import = 1;
    start("a As b");
    read_token();
    EXPECT_EQ(token_code, TOKEN_AS);
    in_import = 0;
}

TEST_F(LexerTest, UnaryMinusAfterAnOperator)
{
    start("a - -1");
    // The first '-' follows a word, so it is binary with precedence 3.
    read_token();
    EXPECT_EQ(token_precedence, 3);
    // The second '-' comes straight after an operator. The word is empty, and the '-' is read as
    // unary with precedence 9.
    read_token();
    EXPECT_EQ(statement_word[0], 0);
    EXPECT_EQ(token_code, '-');
    EXPECT_EQ(token_precedence, 9);
}

TEST_F(LexerTest, NamesWithSuffixesAndLengthLimit)
{
    start("name$ + x");
    // A '$' at the end of a name belongs to the word, and word_has_dollar records it.
    read_token();
    EXPECT_STREQ(statement_word, "name$");
    EXPECT_EQ(statement_word_length, 5);
    EXPECT_EQ(word_has_dollar, 1);

    // After digits, '$' is not taken into the word. It comes back as the token.
    start("12$");
    read_token();
    EXPECT_STREQ(statement_word, "12");
    EXPECT_EQ(statement_word_length, 2);
    EXPECT_EQ(word_has_dollar, 0);
    EXPECT_EQ(token_code, '$');

    // A type suffix is not part of the name. The '.' is the token, and "l" is the word of the next
    // read.
    start("x.l = 5");
    read_token();
    EXPECT_STREQ(statement_word, "x");
    EXPECT_EQ(token_code, '.');
    read_token();
    EXPECT_STREQ(statement_word, "l");

    // Exactly 128 characters is still accepted.
    start(std::string(128, 'a'));
    read_token();
    EXPECT_EQ(error_number, 0);
    EXPECT_EQ(std::strlen(statement_word), 128u);

    // With 129 letters and a '$', the error is recorded but the stored word is cut to 128 letters
    // plus the '$'. statement_word_length (129) counts that stored text, not the 130 source
    // characters. Lexing goes on to the '+'.
    start(std::string(129, 'a') + "$ + b");
    read_token();
    EXPECT_EQ(error_number, ERROR_NAME_TOO_LONG);
    EXPECT_EQ(std::string(statement_word), std::string(128, 'a') + "$");
    EXPECT_EQ(statement_word_length, 129);
    EXPECT_EQ(token_code, '+');
}

TEST_F(LexerTest, NumbersAreWordsTakenApartLater)
{
    // Numbers come out as words cut at the first '.' and with their prefix as a token. "1.5e3"
    // yields "1" then '.'. "$FF" and "%101" yield an empty word with '$' or '%'.
    start("1.5e3");
    read_token();
    EXPECT_STREQ(statement_word, "1");
    EXPECT_EQ(token_code, '.');
    start("$FF");
    read_token();
    EXPECT_EQ(statement_word[0], 0);
    EXPECT_EQ(token_code, '$');
    start("%101");
    read_token();
    EXPECT_EQ(token_code, '%');
}

TEST_F(LexerTest, CharacterConstants)
{
    // A character constant is replaced by its decimal value. It is set both as the word text "65"
    // and in pending_constant, and lexing goes on to the '+'.
    start("'A' + 1");
    read_token();
    EXPECT_STREQ(statement_word, "65");
    EXPECT_EQ(statement_word_length, 2);
    EXPECT_EQ(pending_constant.integer_value, 65);
    EXPECT_EQ(token_code, '+');

    // An empty constant gives 0.
    start("''");
    read_token();
    EXPECT_STREQ(statement_word, "0");
    EXPECT_EQ(token_code, TOKEN_END);

    start("'AB'");
    read_token();
    EXPECT_EQ(error_number, ERROR_CHARACTER_CONSTANT_TOO_LONG);
}

TEST_F(LexerTest, CharacterConstantsWithByteOrderMark)
{
    // With the flag set, the bytes are decoded as UTF-8. For E2 82 AC this is (0x2 << 12) | (0x02
    // << 6) | 0x2C = 0x20AC = 8364.
    source_is_utf8_bom = 1;
    start("'\xE2\x82\xAC'");
    read_token();
    EXPECT_STREQ(statement_word, "8364");
    // A character beyond 16 bits cannot be held: '?'.
    start("'\xF0\x9F\x98\x80'");
    read_token();
    // 63 is the code of '?'.
    EXPECT_STREQ(statement_word, "63");
    source_is_utf8_bom = 0;
}

TEST_F(LexerTest, StringLiterals)
{
    // ';' and ':' inside quotes end nothing. Each literal case calls reset_literal_text before the
    // read.
    start("\"a;b:c\" + x");
    reset_literal_text();
    read_token();
    EXPECT_EQ(literal_length, 5);
    EXPECT_STREQ(literal_text, "a;b:c");
    EXPECT_EQ(current_operand.kind, 40);
    EXPECT_EQ(token_code, '+');

    start("\"unterminated");
    reset_literal_text();
    read_token();
    EXPECT_EQ(error_number, ERROR_LITERAL_STRING_NOT_TERMINATED);
}

TEST_F(LexerTest, EscapedStringLiterals)
{
    // With escape_mode on, "\t" becomes a tab. The read then turns escape_mode off (264), so each
    // later escaped case sets it again.
    start("\"a\\tb\"");
    reset_literal_text();
    escape_mode = 1;
    read_token();
    EXPECT_STREQ(literal_text, "a\tb");
    EXPECT_EQ(escape_mode, 0);

    // The source is "C:\\". The escaped backslash does not escape the closing quote, so the
    // literal ends and the '+' follows.
    start("\"C:\\\\\" + x");
    reset_literal_text();
    escape_mode = 1;
    read_token();
    EXPECT_STREQ(literal_text, "C:\\");
    EXPECT_EQ(token_code, '+');

    // With escape_mode off, the backslash and 't' are kept as written.
    start("\"a\\tb\"");
    reset_literal_text();
    read_token();
    EXPECT_STREQ(literal_text, "a\\tb");

    // An unknown escape is refused, and the message quotes the sequence.
    start("\"\\q\"");
    reset_literal_text();
    escape_mode = 1;
    read_token();
    EXPECT_EQ(error_number, ERROR_INVALID_ESCAPE_SEQUENCE);
    EXPECT_NE(std::strstr(error_message, "\\q"), nullptr);
}

TEST_F(LexerTest, AnsiLiteralsBecomeUtf8)
{
    // Without the flag, each byte is a single character converted to UTF-8. 0x80 becomes the three
    // bytes of U+20AC, and 0xE9 becomes the two bytes of U+00E9.
    start("\"\x80\xE9\"");
    reset_literal_text();
    read_token();
    EXPECT_STREQ(literal_text, "\xE2\x82\xAC\xC3\xA9");
    source_is_utf8_bom = 1;
    // With the flag, UTF-8 bytes are copied as they are.
    start("\"\xC3\xA9\"");
    reset_literal_text();
    read_token();
    EXPECT_STREQ(literal_text, "\xC3\xA9");
    source_is_utf8_bom = 0;
}

TEST_F(LexerTest, LiteralLengthLimit)
{
    // 8192 characters is the longest literal accepted, and one more is refused.
    start("\"" + std::string(8192, 'x') + "\"");
    reset_literal_text();
    read_token();
    EXPECT_EQ(error_number, 0);
    clear_error_state();
    start("\"" + std::string(8193, 'x') + "\"");
    reset_literal_text();
    read_token();
    EXPECT_EQ(error_number, ERROR_LITERAL_STRING_TOO_LONG);
}

TEST_F(LexerTest, PeekRestoresPosition)
{
    start("abc + 1");
    // peek_token fills statement_word like a read but leaves parse_pointer where it was.
    EXPECT_TRUE(peek_token());
    EXPECT_STREQ(statement_word, "abc");
    EXPECT_STREQ(parse_pointer, "abc + 1");
}

// A look-ahead that reads past the end of the statement goes back to the
// operator it started from: the statement has not ended there.
TEST_F(LexerTest, RewindTakesBackTheOperatorAndTheStatementEnd)
{
    start("a + b : c");
    read_token();
    ASSERT_EQ(token_code, '+');
    // The mark is taken after the '+'. The read that follows stops at ':' and sets
    // more_statements.
    LexerMark mark = mark_lexer();
    read_token();
    ASSERT_EQ(token_code, TOKEN_END);
    ASSERT_EQ(more_statements, 1);
    // Rewinding restores the '+', its precedence from operator_precedence, and a more_statements
    // of 0.
    rewind_lexer(mark);
    EXPECT_EQ(token_code, '+');
    EXPECT_EQ(token_precedence, operator_precedence['+']);
    EXPECT_EQ(more_statements, 0);
    read_token();
    EXPECT_STREQ(statement_word, "b");
}

// A statement read again from its start takes its first step as held, once
// and only where it was read; any other step lets the held one go.
TEST_F(LexerTest, AHeldWordStepIsTakenOnlyWhereItWasRead)
{
    start("a = b + 1");
    char* at = parse_pointer;
    read_token();
    // The step just read ("a" up to "=") is held for the place `at`.
    hold_word_step(at);
    parse_pointer = at;
    // This is the state a read from the start of the statement begins in. The next read takes the
    // held step and ends right after the '='.
    token_code = TOKEN_STATEMENT_START;
    token_precedence = PRECEDENCE_NONE;
    read_token();
    EXPECT_STREQ(statement_word, "a");
    EXPECT_EQ(token_code, '=');
    EXPECT_EQ(token_precedence, operator_precedence['=']);
    EXPECT_STREQ(parse_pointer, " b + 1");
    read_token();
    EXPECT_STREQ(statement_word, "b");

    start("x * y");
    at = parse_pointer;
    read_token();
    hold_word_step(at);
    // Reading "y" is another step, so the held one is let go. Going back to `at` then gives the
    // same result as an ordinary read of "x * y".
    read_token();
    EXPECT_STREQ(statement_word, "y");
    parse_pointer = at;
    read_token();
    EXPECT_STREQ(statement_word, "x");
    EXPECT_EQ(token_code, '*');
    EXPECT_STREQ(parse_pointer, " y");
}

TEST_F(LexerTest, SkipStarForPointerNames)
{
    start("*p\\x");
    read_token();
    // skip_star returns 1 and reads the name after the '*' into statement_word.
    EXPECT_EQ(skip_star(), 1);
    EXPECT_STREQ(statement_word, "p");
    EXPECT_EQ(error_number, 0);

    // A blank between '*' and the name is a syntax error.
    start("* p");
    read_token();
    skip_star();
    EXPECT_EQ(error_number, ERROR_SYNTAX);
}

TEST_F(LexerTest, KeywordTableAndNativeTypes)
{
    // The index must be built before is_keyword is called.
    build_keyword_index();
    // The keyword table is searched in order: a word out of place would
    // never be dispatched, nor found reserved.
    EXPECT_TRUE(keyword_statements_are_sorted());
    // Lookups ignore case.
    EXPECT_EQ(is_keyword("procedurereturn"), 1);
    EXPECT_EQ(is_keyword("XIncludeFile"), 1);
    EXPECT_EQ(is_keyword("And"), 1);
    // None of these four words is reserved by this table.
    EXPECT_EQ(is_keyword("NewMap"), 0);
    EXPECT_EQ(is_keyword("Swap"), 0);
    EXPECT_EQ(is_keyword("ForEach"), 0);
    EXPECT_EQ(is_keyword("Interface"), 0);
    EXPECT_EQ(is_keyword("Zebra"), 0);
    EXPECT_EQ(is_native_type_letter("Q"), 1);
    EXPECT_EQ(is_native_type_letter("x"), 0);
    // The whole word must match a mnemonic; "movie" does not match "mov".
    EXPECT_EQ(is_asm_mnemonic("mov"), 1);
    EXPECT_EQ(is_asm_mnemonic("movie"), 0);
}

}  // namespace
