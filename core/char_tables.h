// Character tables, the operator precedence table, decimal text of integers,
// UTF-8/UTF-16 conversions.
#pragma once

#include <cstddef>
#include <cstdint>

// A-Z folded to a-z, every other byte as it is (filled before start-up).
extern uint8_t lowercase_table[256];

// Start-up, once: fills the tables, allocates the data-section and debugger
// data buffers and begins the data section.
void init_emitter_tables();

// Copies a text into a static buffer with A-Z lower-cased (valid until the next call).
char* lowercase_copy(const char* text);

// Decimal text of a signed 64-bit value, each in its own static buffer valid
// until the same function is called again.
const char* int_to_text_a(int64_t value);
const char* int_to_text(int64_t value);
const char* int_to_text_c(int64_t value);

// Encodes NUL-terminated UTF-16 units (each unit on its own, at most 3 bytes)
// and ends the output with a NUL. `out` needs 3 bytes per unit + 1.
void utf16_to_utf8(const char16_t* units, char* out);
// The lead byte of a UTF-8 character: the count of continuation bytes that
// follow it (0 to 3), with the value bits it carries in *value; -1 for a byte
// that cannot lead a character.
inline int decode_utf8_lead(unsigned lead, uint32_t* value)
{
    if (lead < 0x80) {
        *value = lead;
        return 0;
    }
    if (lead >= 0xC0 && lead <= 0xDF) {
        *value = lead & 0x1F;
        return 1;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        *value = lead & 0x0F;
        return 2;
    }
    if (lead >= 0xF0 && lead <= 0xF7) {
        *value = lead & 0x07;
        return 3;
    }
    return -1;
}
// Converts UTF-8 to UTF-16 with room for *out_bytes / 2 units. On return
// *out_bytes holds the bytes written and *in_bytes the bytes of completely
// converted characters. Returns 0, or -2 for a bad lead byte.
int utf8_to_utf16(char16_t* out, int64_t* out_bytes, const char* in, int64_t* in_bytes);
// Allocated conversions (free with std::free); null for a null input or a
// conversion error.
char16_t* utf8_to_utf16_alloc(const char* text);
char* utf16_to_utf8_alloc(const char16_t* units);

// Hands each UTF-16 unit of a NUL-terminated UTF-8 text to `put`, in order
// (a character above U+FFFF as its two surrogates). A broken sequence's lead
// byte stands for itself, and the bytes after it are read anew.
template <typename PutUnit>
inline void for_each_utf16_unit(const char* text, PutUnit&& put)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*p) {
        uint32_t c = *p;
        int extra = 0;
        if (c >= 0xF0 && c < 0xF8) {
            c &= 0x07;
            extra = 3;
        } else if (c >= 0xE0) {
            c &= 0x0F;
            extra = 2;
        } else if (c >= 0xC0) {
            c &= 0x1F;
            extra = 1;
        }
        const unsigned char* lead = p++;
        for (int i = 0; i < extra; i++) {
            if ((*p & 0xC0) != 0x80) {
                c = *lead;
                p = lead + 1;
                break;
            }
            c = (c << 6) | (*p++ & 0x3F);
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            put(0xD800 + (c >> 10));
            put(0xDC00 + (c & 0x3FF));
        } else {
            put(c);
        }
    }
}
