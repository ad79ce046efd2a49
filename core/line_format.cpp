// The run-time half of the checked line formats: appending the pieces.
#include "core/line_format.h"

#include <bit>
#include <cstring>
#include <string>

#include "core/char_tables.h"
#include "core/memory_pools.h"

namespace {

// Where the text goes: at most `left` more bytes are written.
struct PieceCursor {
    char* at;
    size_t left;
};

// Copies at most the room that is left and drops the rest without notice. Once the cursor is full,
// every later put writes nothing, so the writer's result is the length after the cut.
inline void put_bytes(PieceCursor& cursor, const char* from, size_t n)
{
    if (n > cursor.left) n = cursor.left;
    copy_short_bytes(cursor.at, from, n);
    cursor.at += n;
    cursor.left -= n;
}

inline void put_number(PieceCursor& cursor, uint64_t value, unsigned base, bool upper, bool negative)
{
    // Twenty bytes hold any result: the 20 digits of the largest uint64_t, or a minus sign and the
    // 19 digits of the most negative int64_t. A hexadecimal number needs at most 16.
    char digits[longest_number_text];
    char* end = digits + sizeof digits;
    char* p = end;
    // Digits are written from the end of the buffer backwards, the least significant first. The
    // do-while still writes "0" for a value of zero.
    if (base == 10) {
        do {
            *--p = char('0' + value % 10);
            value /= 10;
        } while (value);
    } else {
        // Each pass takes the low four bits as one digit from the chosen set, so %x and %X differ
        // only in this string.
        const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        do {
            *--p = set[value & 15];
            value >>= 4;
        } while (value);
    }
    // The sign goes in front of the digits already written, so the bytes from p to end are the
    // whole number.
    if (negative) *--p = '-';
    put_bytes(cursor, p, size_t(end - p));
}

inline void put_signed(PieceCursor& cursor, int64_t value)
{
    // Negating in unsigned arithmetic gives the magnitude even for the most negative value, whose
    // negation as int64_t would overflow.
    put_number(cursor, value < 0 ? 0 - uint64_t(value) : uint64_t(value), 10, false, value < 0);
}

}  // namespace

// Each piece puts its literal run and then, unless its conversion is none, takes the next argument
// in order. `args` must hold one argument for each converting piece, in the order of the pieces.
size_t write_format_pieces(char* out, size_t room, const char* text, const FormatPiece* pieces, int count,
                           const FormatArgument* args)
{
    PieceCursor cursor = {out, room};
    for (int i = 0; i < count; ++i) {
        const FormatPiece& piece = pieces[i];
        put_bytes(cursor, text + piece.offset, piece.length);
        if (piece.conversion == FormatConversion::none) continue;
        const FormatArgument& argument = *args++;
        switch (piece.conversion) {
        case FormatConversion::text: {
            const char* value = format_text_or_null(argument.text);
            put_bytes(cursor, value, std::strlen(value));
            break;
        }
        case FormatConversion::character: {
            // Only the low byte of the widened number is written.
            char c = char(argument.number);
            put_bytes(cursor, &c, 1);
            break;
        }
        case FormatConversion::signed32:
            put_signed(cursor, int32_t(argument.number));
            break;
        case FormatConversion::signed64:
            put_signed(cursor, int64_t(argument.number));
            break;
        case FormatConversion::unsigned32:
            put_number(cursor, uint32_t(argument.number), 10, false, false);
            break;
        case FormatConversion::unsigned64:
            put_number(cursor, argument.number, 10, false, false);
            break;
        case FormatConversion::hex32:
        case FormatConversion::upper_hex32:
            put_number(cursor, uint32_t(argument.number), 16, piece.conversion == FormatConversion::upper_hex32, false);
            break;
        case FormatConversion::hex64:
        case FormatConversion::upper_hex64:
            put_number(cursor, argument.number, 16, piece.conversion == FormatConversion::upper_hex64, false);
            break;
        case FormatConversion::none:
            break;
        }
    }
    // The count of bytes written, which never exceeds room.
    return size_t(cursor.at - out);
}

// Returns a bound, not the exact length: every conversion other than %s, %c included, counts as
// longest_number_text bytes. The format text is not read, because the piece lengths are enough.
size_t measure_format_pieces(const char*, const FormatPiece* pieces, int count, const FormatArgument* args)
{
    size_t length = 0;
    for (int i = 0; i < count; ++i) {
        const FormatPiece& piece = pieces[i];
        length += piece.length;
        if (piece.conversion == FormatConversion::none) continue;
        const FormatArgument& argument = *args++;
        if (piece.conversion == FormatConversion::text) length += std::strlen(format_text_or_null(argument.text));
        else length += longest_number_text;
    }
    return length;
}

char* put_decimal_digits(char* out, uint64_t value)
{
    static constexpr char digit_pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    static constexpr uint64_t powers_of_ten[] = {1ull,
                                                 10ull,
                                                 100ull,
                                                 1000ull,
                                                 10000ull,
                                                 100000ull,
                                                 1000000ull,
                                                 10000000ull,
                                                 100000000ull,
                                                 1000000000ull,
                                                 10000000000ull,
                                                 100000000000ull,
                                                 1000000000000ull,
                                                 10000000000000ull,
                                                 100000000000000ull,
                                                 1000000000000000ull,
                                                 10000000000000000ull,
                                                 100000000000000000ull,
                                                 1000000000000000000ull,
                                                 10000000000000000000ull};
    // log10(2) as 1233 / 4096: from the count of bits, the count of digits
    // or one more.
    constexpr int log10_of_2_scaled = 1233;
    constexpr int log10_scale_shift = 12;
    constexpr uint64_t pair_base = 100;
    constexpr uint64_t digit_base = 10;
    if (value < digit_base) {
        *out = char('0' + value);
        return out + 1;
    }
    // Character codes and most constants: two or three digits.
    if (value < pair_base) {
        std::memcpy(out, digit_pairs + 2 * value, 2);
        return out + 2;
    }
    if (value < pair_base * digit_base) {
        out[0] = char('0' + value / pair_base);
        std::memcpy(out + 1, digit_pairs + 2 * (value % pair_base), 2);
        return out + 3;
    }
    // The digits are counted first so that each pair goes straight to its place from the end. For
    // 12345: the bit width is 14, 14 * 1233 >> 12 = 4, and 12345 >= powers_of_ten[4] adds one,
    // giving 5. The estimate is at most 19 (64 bits), which stays inside the table.
    int estimate = (std::bit_width(value | 1) * log10_of_2_scaled) >> log10_scale_shift;
    int count = estimate + (value >= powers_of_ten[estimate] ? 1 : 0);
    char* end = out + count;
    char* p = end;
    // Each pass writes the last two digits just before p and drops them from value. For 12345 it
    // writes "45", then "23", leaving 1 for the single-digit step.
    while (value >= pair_base) {
        p -= 2;
        std::memcpy(p, digit_pairs + 2 * (value % pair_base), 2);
        value /= pair_base;
    }
    if (value >= digit_base) std::memcpy(p - 2, digit_pairs + 2 * value, 2);
    else p[-1] = char('0' + value);
    return end;
}

char* put_hex_conversion(char* out, FormatConversion conversion, uint64_t number)
{
    bool wide = conversion == FormatConversion::hex64 || conversion == FormatConversion::upper_hex64;
    bool upper = conversion == FormatConversion::upper_hex32 || conversion == FormatConversion::upper_hex64;
    // The 16 hex digits at most never fill a room of longest_number_text, so the number is never
    // cut.
    PieceCursor cursor = {out, longest_number_text};
    put_number(cursor, wide ? number : uint32_t(number), 16, upper, false);
    return cursor.at;
}

void append_utf16_unit_list(std::string& out, const char* text)
{
    // Each byte gives at most one unit (four bytes give two), of at most
    // five digits and a comma; then the closing "0".
    constexpr size_t longest_unit_text = 6;
    size_t start = out.size();
    // The string is sized for the worst case before it is written through a raw pointer. For a
    // null text that is room for the closing "0" alone.
    out.resize(start + std::strlen(text ? text : "") * longest_unit_text + 1);
    char* at = out.data() + start;
    // Units below 1000 (ASCII and most of the Latin letters) are written
    // here, digit by digit; larger ones by the decimal writer.
    constexpr uint32_t inline_unit_limit = 1000;
    // The lambda moves the shared pointer `at`, so each unit lands after the comma of the one
    // before. For example, "A" gives "65," and then the closing "0", making "65,0".
    auto put_unit = [&at](uint32_t unit) {
        if (unit >= inline_unit_limit) {
            at = put_decimal_digits(at, unit);
        } else {
            if (unit >= 100) *at++ = static_cast<char>('0' + unit / 100);
            if (unit >= 10) *at++ = static_cast<char>('0' + unit / 10 % 10);
            *at++ = static_cast<char>('0' + unit % 10);
        }
        *at++ = ',';
    };
    for_each_utf16_unit(text, put_unit);
    *at++ = '0';
    // Shrinks the string from its worst-case size to the end actually written, so `out` keeps only
    // the list.
    out.resize(static_cast<size_t>(at - out.data()));
}

char* utf8_to_dw_list(const char* text)
{
    // The list is built in a std::string first, then copied into the pool with its measured
    // length.
    std::string list;
    append_utf16_unit_list(list, text);
    return pool_strndup(list.data(), list.size());
}
