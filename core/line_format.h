// A line format split into its pieces while the program is compiled: the
// literal runs between the conversions and the conversion of each argument.
// A format of up to three conversions with short runs and no "%%" (nearly
// every generated line) is packed into one word of run lengths and
// conversions, which the run-time writer unpacks with shifts: no format is
// parsed while the compiler writes its output. Any other format is split
// again when its line is written.
//
// A format is a string literal with printf's plain conversions: %s, %c, %d,
// %i, %u, %x, %X (with l or ll) and %%. Each conversion is checked against
// the type of its argument; a format that is not a literal, has another
// conversion or does not match its arguments does not compile.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "core/text_format.h"

enum class FormatConversion : uint8_t {
    none,         // a literal run with no argument after it
    text,         // %s
    character,    // %c
    signed32,     // %d, %i
    signed64,     // %ld, %lld, ...
    unsigned32,   // %u
    unsigned64,   // %lu, %llu
    hex32,        // %x
    hex64,        // %lx, %llx
    upper_hex32,  // %X
    upper_hex64,  // %lX, %llX
};

// A literal run of the format text and the conversion written after it.
struct FormatPiece {
    uint16_t offset;
    uint16_t length;
    FormatConversion conversion;
};

// A text with its length measured once (a register name from a table, an
// operand text): the writer copies it without measuring it again. The text
// still ends with a zero byte at `length`, which the writer of a split format
// reads.
struct SizedText {
    const char* text;
    size_t length;
};

// A literal as a SizedText, measured while the compiler is compiled.
template <size_t N>
constexpr SizedText sized_literal(const char (&text)[N])
{
    return {text, N - 1};
}

// A SizedText whose storage has at least `padded_text_bytes` readable bytes
// at `text` (register names from a table padded with zero bytes): a text that
// short is copied as one word.
constexpr size_t padded_text_bytes = 8;
struct PaddedText {
    const char* text;
    size_t length;
};

// A text at the start of a buffer whose size is a multiple of eight bytes (an
// operand's text): every word up to the one that holds its end byte lies in
// the buffer, so it is measured a word at a time when its line is written
// and copied as one word when short.
constexpr size_t buffer_text_word = 8;
static_assert(buffer_text_word >= padded_text_bytes);
struct BufferText {
    const char* text;
};

inline size_t measure_buffer_text(const char* text)
{
    constexpr int bits_per_byte = 8;
    if constexpr (std::endian::native != std::endian::little) return std::strlen(text);
    for (size_t at = 0;; at += buffer_text_word) {
        uint64_t word;
        std::memcpy(&word, text + at, sizeof word);
        // The lowest marked byte is the first zero byte.
        uint64_t zero_bytes = zero_byte_marks(word);
        if (zero_bytes) return at + size_t(std::countr_zero(zero_bytes) / bits_per_byte);
    }
}

// An argument as the writer reads it: a text or a number widened to 64 bits
// (signed types sign-extended, unsigned ones zero-extended).
struct FormatArgument {
    union {
        const char* text;
        uint64_t number;
    };
};

// Pieces a format may have beyond one per conversion and the closing run:
// one for each "%%" (the run stops before the second '%'). A format with
// more does not compile.
constexpr int line_format_extra_pieces = 4;

// Splits a format into its pieces; returns their count, or -1 for a format
// that is malformed or needs more than `capacity` pieces.
constexpr int split_line_format(const char* format, FormatPiece* pieces, int capacity)
{
    int count = 0;
    size_t run_start = 0;
    size_t i = 0;
    while (format[i]) {
        if (format[i] != '%') {
            ++i;
            continue;
        }
        size_t run_end = i;
        ++i;
        int longs = 0;
        while (format[i] == 'l' && longs < 2) {
            ++longs;
            ++i;
        }
        char c = format[i];
        FormatConversion conversion = FormatConversion::none;
        switch (c) {
        case '%':
            if (longs) return -1;
            ++run_end;  // keeps the first '%'
            break;
        case 's':
        case 'c':
            if (longs) return -1;
            conversion = c == 's' ? FormatConversion::text : FormatConversion::character;
            break;
        case 'd':
        case 'i':
            conversion = longs ? FormatConversion::signed64 : FormatConversion::signed32;
            break;
        case 'u':
            conversion = longs ? FormatConversion::unsigned64 : FormatConversion::unsigned32;
            break;
        case 'x':
            conversion = longs ? FormatConversion::hex64 : FormatConversion::hex32;
            break;
        case 'X':
            conversion = longs ? FormatConversion::upper_hex64 : FormatConversion::upper_hex32;
            break;
        default:
            return -1;
        }
        if (count >= capacity) return -1;
        pieces[count++] = {uint16_t(run_start), uint16_t(run_end - run_start), conversion};
        run_start = ++i;
    }
    if (count >= capacity) return -1;
    pieces[count++] = {uint16_t(run_start), uint16_t(i - run_start), FormatConversion::none};
    return count;
}

// The packed form: for each conversion the run before it (8 bits), the
// length of its "%..." beyond two bytes (2 bits) and the conversion (4
// bits), then the closing run (8 bits) and all runs together (10 bits).
// The top bit marks a packed format; a word of 0 is a format to split.
constexpr int packed_conversions = 3;
constexpr int packed_run_bits = 8;
constexpr uint64_t packed_run_mask = (1u << packed_run_bits) - 1;
constexpr int packed_spec_shift = 8;
constexpr uint64_t packed_spec_mask = 3;
constexpr int packed_conversion_shift = 10;
constexpr uint64_t packed_conversion_mask = 15;
constexpr int packed_conversion_bits = 14;
constexpr int packed_closing_shift = packed_conversions * packed_conversion_bits;
constexpr int packed_total_shift = packed_closing_shift + packed_run_bits;
constexpr int packed_total_bits = 10;  // four runs of 255 bytes at most
constexpr uint64_t packed_total_mask = (1u << packed_total_bits) - 1;
constexpr uint64_t packed_format_flag = uint64_t(1) << 63;
// The shortest "%..." of a conversion ("%s").
constexpr size_t shortest_conversion_spec = 2;

enum class FormatArgumentKind : uint8_t {
    text,
    sized_text,
    padded_text,
    buffer_text,
    character,
    small_signed,
    small_unsigned,
    wide_signed,
    wide_unsigned,
    other
};

template <typename T>
consteval FormatArgumentKind format_argument_kind()
{
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) return FormatArgumentKind::text;
    else if constexpr (std::is_same_v<U, SizedText>) return FormatArgumentKind::sized_text;
    else if constexpr (std::is_same_v<U, PaddedText>) return FormatArgumentKind::padded_text;
    else if constexpr (std::is_same_v<U, BufferText>) return FormatArgumentKind::buffer_text;
    else if constexpr (std::is_same_v<U, char>) return FormatArgumentKind::character;
    else if constexpr (std::is_enum_v<U>) return FormatArgumentKind::small_signed;
    else if constexpr (std::is_integral_v<U>) {
        if constexpr (sizeof(U) < sizeof(int)) return FormatArgumentKind::small_signed;  // promoted to int
        else if constexpr (sizeof(U) == 4) return std::is_signed_v<U> ? FormatArgumentKind::small_signed
                                                                       : FormatArgumentKind::small_unsigned;
        else return std::is_signed_v<U> ? FormatArgumentKind::wide_signed : FormatArgumentKind::wide_unsigned;
    } else return FormatArgumentKind::other;
}

// Reached only in a constant evaluation of a bad format, where calling a
// function that is not constexpr makes the evaluation fail with its name.
void line_format_is_malformed_or_does_not_match_its_arguments();

// A format checked against its argument types. Two words, passed in
// registers.
template <typename... Args>
struct LineFormat {
    static constexpr int capacity = int(sizeof...(Args)) + 1 + line_format_extra_pieces;

    const char* text;
    uint64_t packed;  // the packed pieces, or 0

    template <size_t N>
    consteval LineFormat(const char (&format)[N]) : text(format), packed(0)
    {
        constexpr FormatArgumentKind kinds[sizeof...(Args) + 1] = {format_argument_kind<Args>()..., FormatArgumentKind::other};
        FormatPiece pieces[capacity] = {};
        int count = split_line_format(format, pieces, capacity);
        if (count < 0) fail();
        size_t argument = 0;
        bool has_percent = false;
        for (int i = 0; i + 1 < count; ++i) {
            FormatConversion conversion = pieces[i].conversion;
            if (conversion == FormatConversion::none) {
                has_percent = true;
                continue;
            }
            if (argument >= sizeof...(Args)) fail();
            FormatArgumentKind kind = kinds[argument++];
            bool small_number = kind == FormatArgumentKind::small_signed || kind == FormatArgumentKind::small_unsigned ||
                                kind == FormatArgumentKind::character;
            bool wide_number = kind == FormatArgumentKind::wide_signed || kind == FormatArgumentKind::wide_unsigned;
            switch (conversion) {
            case FormatConversion::text:
                if (kind != FormatArgumentKind::text && kind != FormatArgumentKind::sized_text &&
                    kind != FormatArgumentKind::padded_text && kind != FormatArgumentKind::buffer_text)
                    fail();
                break;
            case FormatConversion::character:
            case FormatConversion::signed32:
            case FormatConversion::unsigned32:
            case FormatConversion::hex32:
            case FormatConversion::upper_hex32:
                if (!small_number) fail();
                break;
            default:
                if (!wide_number) fail();
                break;
            }
        }
        if (argument != sizeof...(Args)) fail();
        if (has_percent || sizeof...(Args) > packed_conversions) return;
        uint64_t word = packed_format_flag;
        size_t total = 0;
        for (int i = 0; i < count; ++i) {
            size_t run = pieces[i].length;
            if (run > packed_run_mask) return;
            total += run;
            if (i + 1 == count) {
                word |= uint64_t(run) << packed_closing_shift;
                break;
            }
            size_t spec = pieces[i + 1].offset - pieces[i].offset - run - shortest_conversion_spec;
            int shift = i * packed_conversion_bits;
            word |= (uint64_t(run) | uint64_t(spec) << packed_spec_shift |
                     uint64_t(pieces[i].conversion) << packed_conversion_shift)
                    << shift;
        }
        packed = word | uint64_t(total) << packed_total_shift;
    }

private:
    static consteval void fail() { line_format_is_malformed_or_does_not_match_its_arguments(); }
};

// Lets a call deduce Args from its arguments alone; the format then converts.
template <typename... Args>
using LineFormatOf = LineFormat<std::type_identity_t<Args>...>;

template <typename T>
inline FormatArgument to_format_argument(T value)
{
    FormatArgument argument;
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, SizedText> || std::is_same_v<U, PaddedText> || std::is_same_v<U, BufferText>)
        argument.text = value.text;
    else if constexpr (std::is_pointer_v<U>) argument.text = value;
    else if constexpr (std::is_enum_v<U>) argument.number = uint64_t(int64_t(value));
    else if constexpr (std::is_signed_v<U>) argument.number = uint64_t(int64_t(value));
    else argument.number = uint64_t(value);
    return argument;
}

// Writes the text at `out`, cut to `room` bytes (no end byte), and returns
// the length written. A null text writes "(null)".
size_t write_format_pieces(char* out, size_t room, const char* text, const FormatPiece* pieces, int count,
                           const FormatArgument* args);
// The most bytes write_format_pieces can write for these pieces and
// arguments (a number counted at its longest).
size_t measure_format_pieces(const char* text, const FormatPiece* pieces, int count, const FormatArgument* args);

// ---------------------------------------------------------------------------
// The writer of a packed format, for argument types known where it is
// called: the texts are measured once, and a line that fits its room is
// written with no cut checks and no argument records.

// What write_packed_line returns for a line that may not fit its room.
constexpr size_t line_does_not_fit = ~size_t(0);
// The most bytes a number conversion writes ("-9223372036854775808").
constexpr size_t longest_number_text = 20;

// Writes the decimal digits of `value` (two at a time, counted first so that
// they go straight to their places); returns the end.
char* put_decimal_digits(char* out, uint64_t value);
// Writes a hexadecimal conversion (%x, %X, with l or ll); returns the end.
char* put_hex_conversion(char* out, FormatConversion conversion, uint64_t number);

// Most numbers in generated lines are a single digit.
inline char* put_decimal(char* out, uint64_t value)
{
    if (value < 10) {
        *out = char('0' + value);
        return out + 1;
    }
    return put_decimal_digits(out, value);
}

// Writes a number as `conversion` does; returns the end. Inlined where the
// conversion is known, only its own case remains.
inline char* put_number_conversion(char* out, FormatConversion conversion, uint64_t number)
{
    switch (conversion) {
    case FormatConversion::signed32:
    case FormatConversion::signed64: {
        int64_t wide = conversion == FormatConversion::signed32 ? int64_t(int32_t(number)) : int64_t(number);
        if (wide >= 0) return put_decimal(out, uint64_t(wide));
        *out = '-';
        return put_decimal(out + 1, 0 - uint64_t(wide));
    }
    case FormatConversion::unsigned32:
        return put_decimal(out, uint32_t(number));
    case FormatConversion::unsigned64:
        return put_decimal(out, number);
    case FormatConversion::hex32:
    case FormatConversion::upper_hex32:
    case FormatConversion::hex64:
    case FormatConversion::upper_hex64:
        return put_hex_conversion(out, conversion, number);
    case FormatConversion::text:
    case FormatConversion::character:
    case FormatConversion::none:
        break;
    }
    return out;
}

inline const char* format_text_or_null(const char* text) { return text ? text : "(null)"; }

template <typename T>
inline size_t measure_format_argument(T value, size_t& text_length)
{
    if constexpr (format_argument_kind<T>() == FormatArgumentKind::text) {
        text_length = std::strlen(format_text_or_null(value));
        return text_length;
    } else if constexpr (format_argument_kind<T>() == FormatArgumentKind::sized_text) {
        text_length = value.length;
        return text_length;
    } else if constexpr (format_argument_kind<T>() == FormatArgumentKind::padded_text) {
        // Room for the whole word, which may reach past the text.
        text_length = value.length;
        return text_length + padded_text_bytes;
    } else if constexpr (format_argument_kind<T>() == FormatArgumentKind::buffer_text) {
        text_length = measure_buffer_text(value.text);
        return text_length + buffer_text_word;
    } else if constexpr (format_argument_kind<T>() == FormatArgumentKind::character) {
        return 1;
    } else {
        return longest_number_text;
    }
}

// The run before conversion I, then the argument; `text` moves past both.
template <int I, typename T>
[[gnu::always_inline]] inline char* put_packed_argument(char* out, const char*& text, uint64_t packed, T value,
                                                        size_t text_length)
{
    constexpr int shift = I * packed_conversion_bits;
    size_t run = (packed >> shift) & packed_run_mask;
    copy_short_bytes(out, text, run);
    out += run;
    text += run + shortest_conversion_spec + ((packed >> (shift + packed_spec_shift)) & packed_spec_mask);
    if constexpr (format_argument_kind<T>() == FormatArgumentKind::text) {
        copy_short_bytes(out, format_text_or_null(value), text_length);
        return out + text_length;
    } else if constexpr (format_argument_kind<T>() == FormatArgumentKind::sized_text) {
        copy_short_bytes(out, value.text, text_length);
        return out + text_length;
    } else if constexpr (format_argument_kind<T>() == FormatArgumentKind::padded_text ||
                         format_argument_kind<T>() == FormatArgumentKind::buffer_text) {
        if (text_length <= padded_text_bytes) std::memcpy(out, value.text, padded_text_bytes);
        else copy_short_bytes(out, value.text, text_length);
        return out + text_length;
    } else {
        auto conversion = FormatConversion((packed >> (shift + packed_conversion_shift)) & packed_conversion_mask);
        if (conversion == FormatConversion::character) {
            *out = char(value);
            return out + 1;
        }
        return put_number_conversion(out, conversion, to_format_argument(value).number);
    }
}

// The texts' lengths of one packed line, measured once.
template <typename... Args>
struct PackedLineLengths {
    size_t text[sizeof...(Args) + 1] = {};
};

template <typename... Args, int... I>
[[gnu::always_inline]] inline size_t measure_packed_line_of(uint64_t packed, PackedLineLengths<Args...>& lengths,
                                                            std::integer_sequence<int, I...>, Args... args)
{
    size_t bound = (packed >> packed_total_shift) & packed_total_mask;
    ((bound += measure_format_argument(args, lengths.text[I])), ...);
    return bound;
}

// The most bytes the line of a packed format takes (numbers counted at their
// longest); the texts' lengths go to `lengths`.
template <typename... Args>
[[gnu::always_inline]] inline size_t measure_packed_line(uint64_t packed, PackedLineLengths<Args...>& lengths,
                                                         Args... args)
{
    return measure_packed_line_of(packed, lengths, std::make_integer_sequence<int, sizeof...(Args)>(), args...);
}

template <typename... Args, int... I>
[[gnu::always_inline]] inline char* put_packed_line_of(char* out, const char* text, uint64_t packed,
                                                       const PackedLineLengths<Args...>& lengths,
                                                       std::integer_sequence<int, I...>, Args... args)
{
    ((out = put_packed_argument<I>(out, text, packed, args, lengths.text[I])), ...);
    size_t closing = (packed >> packed_closing_shift) & packed_run_mask;
    copy_short_bytes(out, text, closing);
    return out + closing;
}

// Writes the line of a packed format measured by measure_packed_line at
// `out`, which has room for what that returned; returns the line's end.
template <typename... Args>
[[gnu::always_inline]] inline char* put_packed_line(char* out, const char* text, uint64_t packed,
                                                    const PackedLineLengths<Args...>& lengths, Args... args)
{
    return put_packed_line_of(out, text, packed, lengths, std::make_integer_sequence<int, sizeof...(Args)>(), args...);
}

// Writes the line of a packed format at `out` and returns its length, or
// line_does_not_fit (having written nothing) when it might be longer than
// `room`.
template <typename... Args>
[[gnu::always_inline]] inline size_t write_packed_line(char* out, size_t room, const char* text, uint64_t packed,
                                                       Args... args)
{
    PackedLineLengths<Args...> lengths;
    if (measure_packed_line(packed, lengths, args...) > room) return line_does_not_fit;
    return size_t(put_packed_line(out, text, packed, lengths, args...) - out);
}

// The UTF-16 code units of a UTF-8 text in decimal, joined by ",", then ",0";
// "0" alone for an empty text (the operand of a " dw " line, the body of a C
// array), appended to `out`.
void append_utf16_unit_list(std::string& out, const char* text);
// The same list as a text of the compilation pool.
char* utf8_to_dw_list(const char* text);
