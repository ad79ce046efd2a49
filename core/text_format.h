// A small formatter for the compiler's own texts (generated lines, operand
// texts, lookup keys). It writes exactly what snprintf writes, but formats
// the plain conversions itself: %s, %c, %d, %i, %u, %x, %X (with l or ll)
// and %%. Any other conversion (flags, widths, precisions, floats) goes to
// vsnprintf for that call, so every format the C library takes still works.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

// As snprintf: at most size - 1 bytes and an end byte (size 0 writes nothing);
// returns the length the whole text has.
int format_to_buffer(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int format_to_buffer_v(char* out, size_t size, const char* format, va_list args);

// Copies a text, cut to fit into size - 1 bytes, and ends it; returns the
// length written. The same as snprintf(out, size, "%s", text) for size > 0.
size_t copy_text(char* out, size_t size, const char* text);

// Copies `n` bytes, sizeof(Word) to twice that, as the first and the last
// Word, both read before either is written (they overlap when n is shorter).
// Short pieces of text are copied so: a call of memcpy would cost more.
template <typename Word>
inline void copy_head_and_tail(char* out, const char* from, size_t n)
{
    Word head, tail;
    std::memcpy(&head, from, sizeof head);
    std::memcpy(&tail, from + n - sizeof tail, sizeof tail);
    std::memcpy(out, &head, sizeof head);
    std::memcpy(out + n - sizeof tail, &tail, sizeof tail);
}

// A byte of value 1 in every byte of a word.
constexpr uint64_t repeated_byte_ones = 0x0101010101010101ull;
// The top bit of every zero byte of a word (and maybe of a byte 1 after a
// zero byte): the lowest mark, on a little-endian machine, is the first zero
// byte. Eight bytes of a text are looked at with a few instructions.
constexpr uint64_t zero_byte_marks(uint64_t word)
{
    constexpr uint64_t top_bits = repeated_byte_ones << 7;
    return (word - repeated_byte_ones) & ~word & top_bits;
}

// Copies n bytes without reading or writing past either end. The pieces of
// a generated line and number texts are a few bytes long: two overlapping
// moves copy them, where a call of memcpy would cost more than the copy.
inline void copy_short_bytes(char* out, const char* from, size_t n)
{
    if (n > 16) std::memcpy(out, from, n);
    else if (n >= 8) copy_head_and_tail<uint64_t>(out, from, n);
    else if (n >= 4) copy_head_and_tail<uint32_t>(out, from, n);
    else if (n >= 2) copy_head_and_tail<uint16_t>(out, from, n);
    else if (n) *out = *from;
}
