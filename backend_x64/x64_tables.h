// The x64 back end's fixed tables (register names, jump and set-byte
// mnemonics, size prefixes, data directives).
#pragma once

#include <array>

#include "core/backend_tables.h"
#include "core/line_format.h"

// The register names of core/backend_tables.h as the x64 emitters read them,
// by operand size (0 to 8; the sizes without names hold "") and index: each
// name shorter than eight bytes padded with zero bytes to eight (an operand
// text takes a 64-bit name as one word; a longer name, the string base's, has
// only zero bytes here), and every name with its length, read from its
// padded copy where it has one.
struct RegisterWord {
    char bytes[padded_text_bytes];
};
using RegisterWords = std::array<std::array<RegisterWord, register_index_count>, operand_size_count>;
extern const RegisterWords register_words;
using RegisterTexts = std::array<std::array<PaddedText, register_index_count>, operand_size_count>;
extern const RegisterTexts register_texts;

// Fills the tables once at start-up and puts the evaluation registers and the
// x87 depth into their starting state.
void x64_init_backend_tables();
