// Character tables, precedences, decimal texts and UTF conversions.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/core_globals.h"
#include "core_test_support.h"

namespace {

// A table's entry for a character, read as the byte it is.
template <typename T>
T at(const T* table, char c)
{
    // The cast to unsigned char makes bytes above 0x7F index entries 128..255 rather than a
    // negative offset.
    return table[static_cast<unsigned char>(c)];
}

TEST(CharTables, ClassesAndFolding) {
    ensure_core_state();
    EXPECT_TRUE(at(identifier_start_chars, '_'));
    EXPECT_FALSE(at(identifier_start_chars, '1'));
    EXPECT_TRUE(at(identifier_chars, '1'));
    EXPECT_FALSE(at(identifier_chars, '$'));
    EXPECT_EQ(at(uppercase_table, 'q'), 'Q');
    EXPECT_EQ(at(lowercase_table, 'Q'), 'q');
    // Byte 0xC9 maps to itself in lowercase_table.
    EXPECT_EQ(lowercase_table[0xC9], 0xC9);
    // The escape table gives the byte that an escape letter stands for ('n' gives 10, and
    // backslash gives itself). A letter with no escape gives 0.
    EXPECT_EQ(at(escape_chars, 'n'), 10);
    EXPECT_EQ(at(escape_chars, '\\'), 92);
    EXPECT_EQ(at(escape_chars, 'x'), 0);
    EXPECT_STREQ(operator_word_text[22], "XOr");
    EXPECT_EQ(operator_word_text[7], nullptr);
    EXPECT_EQ(token_length[20], 7);
    EXPECT_EQ(at(token_length, '+'), 1);
    EXPECT_STREQ(lowercase_copy("MixEd_9"), "mixed_9");
}

TEST(CharTables, PrecedenceOrder) {
    ensure_core_state();
    // Multiplication binds tighter than addition, and addition tighter than '='; '(' has
    // precedence 0.
    EXPECT_GT(at(operator_precedence, '*'), at(operator_precedence, '+'));
    EXPECT_GT(at(operator_precedence, '+'), at(operator_precedence, '='));
    EXPECT_GT(at(operator_precedence, '='), operator_precedence[24]);
    EXPECT_EQ(operator_precedence[10], 7);
    EXPECT_EQ(operator_precedence[13], 7);
    EXPECT_EQ(at(operator_precedence, '~'), 9);
    EXPECT_EQ(at(operator_precedence, '('), 0);
}

TEST(CharTables, StatementAndContinuationSets) {
    ensure_core_state();
    // The statement-start and continuation sets are checked after compile_state_first_init has
    // run.
    compile_state_first_init();
    // Bytes 0 and 1 count as statement starts, while a digit, '(', a space or '$' does not.
    for (int c : {0, 1, int('!'), int('#'), int('*'), int(':'), int(';'), int('A'), int('z'), int('_')}) EXPECT_TRUE(statement_start_chars[c]) << c;
    for (int c : {'1', '(', ' ', '$'}) EXPECT_FALSE(statement_start_chars[c]) << c;
    for (int c : {'+', ',', '|', 'R', 'r', 'D', 'd'}) EXPECT_TRUE(continuation_candidate_chars[c]) << c;
    EXPECT_FALSE(at(continuation_candidate_chars, '-'));
}

TEST(IntToText, DecimalInThreeBuffers) {
    EXPECT_STREQ(int_to_text(0), "0");
    EXPECT_STREQ(int_to_text(-5), "-5");
    EXPECT_STREQ(int_to_text(INT64_MIN), "-9223372036854775808");
    EXPECT_STREQ(int_to_text(INT64_MAX), "9223372036854775807");
    // Each of the three functions keeps its own result buffer, so a, b and c still hold "1", "2"
    // and "3" after all three calls.
    const char* a = int_to_text_a(1);
    const char* b = int_to_text(2);
    const char* c = int_to_text_c(3);
    EXPECT_STREQ(a, "1");
    EXPECT_STREQ(b, "2");
    EXPECT_STREQ(c, "3");
}

struct Converted {
    int result;
    std::u16string units;
    int64_t read;
};

// Both counts are in bytes and are passed by pointer. out_bytes starts at room_units * 2 and
// returns the bytes written, and in_bytes returns the bytes consumed. out is then cut to the units
// written.
Converted convert(const std::string& bytes, int64_t room_units = 64) {
    std::u16string out(size_t(room_units), u'\0');
    int64_t out_bytes = room_units * 2;
    int64_t in_bytes = int64_t(bytes.size());
    int result = utf8_to_utf16(out.data(), &out_bytes, bytes.data(), &in_bytes);
    out.resize(size_t(out_bytes / 2));
    return {result, out, in_bytes};
}

TEST(Utf8Lead, CountsAndValueBitsAtEachBoundary) {
    struct Row {
        unsigned lead;
        int follow;
        uint32_t value;
    };
    // The lead's value is the count of bytes that follow, or -1 for continuation bytes
    // (0x80..0xBF) and for 0xF8..0xFF. The value gets only the lead's payload bits; 0xDF gives
    // 0x1F, for example.
    const Row rows[] = {
        {0x00, 0, 0x00}, {0x7F, 0, 0x7F}, {0x80, -1, 0}, {0xBF, -1, 0},  {0xC0, 1, 0x00}, {0xDF, 1, 0x1F},
        {0xE0, 2, 0x00}, {0xEF, 2, 0x0F}, {0xF0, 3, 0x00}, {0xF7, 3, 0x07}, {0xF8, -1, 0}, {0xFF, -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.lead);
        uint32_t value = 0;
        EXPECT_EQ(decode_utf8_lead(row.lead, &value), row.follow);
        if (row.follow >= 0) {
            EXPECT_EQ(value, row.value);
        }
    }
}

TEST(Utf8ToUtf16, Characters) {
    // 1 + 2 + 3 + 4 bytes give 10 bytes read. The four-byte character becomes a surrogate pair, so
    // the result is 5 units.
    Converted c = convert("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.units, (std::u16string{u'A', 0xE9, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(c.read, 10);
}

TEST(Utf8ToUtf16, CutCharacterAtTheEndIsLeft) {
    // A lead byte with no follow bytes at the end is left unread, read stays at 2, and the result
    // is still 0.
    Converted c = convert("ab\xC3");
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.units, u"ab");
    EXPECT_EQ(c.read, 2);
}

TEST(Utf8ToUtf16, StrayContinuationByteIsAnError) {
    // A stray continuation byte stops the conversion with -2. The units converted before it are
    // kept, and read counts only the bytes before it.
    Converted c = convert("ab\x80z");
    EXPECT_EQ(c.result, -2);
    EXPECT_EQ(c.units, u"ab");
    EXPECT_EQ(c.read, 2);
    EXPECT_EQ(convert("\xF8").result, -2);
}

TEST(Utf8ToUtf16, BrokenSequenceKeepsTheFollowingCharacter) {
    // A lead byte followed by a byte that is not a continuation still gives a unit, and 'A' is
    // converted after it. The value of the first unit is not checked.
    Converted c = convert("\xC3" "A");
    EXPECT_EQ(c.result, 0);
    ASSERT_EQ(c.units.size(), 2u);
    EXPECT_EQ(c.units[1], u'A');
    EXPECT_EQ(c.read, 2);
}

TEST(Utf8ToUtf16, StopsWhenTheOutputIsFull) {
    // With 3 units of room, the pair for the four-byte character does not fit after "ab", so
    // conversion stops there with 2 bytes read. Null buffers give 0 and set both counts to 0.
    Converted c = convert("ab\xF0\x9F\x98\x80", 3);
    EXPECT_EQ(c.units, u"ab");
    EXPECT_EQ(c.read, 2);
    int64_t out_bytes = 10, in_bytes = 10;
    EXPECT_EQ(utf8_to_utf16(nullptr, &out_bytes, nullptr, &in_bytes), 0);
    EXPECT_EQ(out_bytes, 0);
    EXPECT_EQ(in_bytes, 0);
}

TEST(Utf16ToUtf8, EachUnitOnItsOwn) {
    char out[32];
    const char16_t euro[] = {0x20AC, 'x', 0xE9, 0};
    // Each unit is encoded alone, so a lone high surrogate becomes its own three-byte sequence
    // rather than being refused.
    utf16_to_utf8(euro, out);
    EXPECT_EQ(std::string(out), "\xE2\x82\xAC" "x\xC3\xA9");
    const char16_t half[] = {0xD83D, 0};
    utf16_to_utf8(half, out);
    EXPECT_EQ(std::string(out), "\xED\xA0\xBD");
}

TEST(UtfAlloc, RoundTripAndFailures) {
    // A null input or invalid UTF-8 gives a null result. The results are freed with std::free.
    EXPECT_EQ(utf8_to_utf16_alloc(nullptr), nullptr);
    EXPECT_EQ(utf16_to_utf8_alloc(nullptr), nullptr);
    EXPECT_EQ(utf8_to_utf16_alloc("bad\x80"), nullptr);
    char16_t* units = utf8_to_utf16_alloc("h\xC3\xA9");
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(std::u16string(units), (std::u16string{u'h', 0xE9}));
    char* text = utf16_to_utf8_alloc(units);
    EXPECT_STREQ(text, "h\xC3\xA9");
    std::free(units);
    std::free(text);
}

}  // namespace
