// The x64 back end's fixed tables (register names, jump and set-byte
// mnemonics, size prefixes, data directives).
#pragma once

#include <array>

#include "core/backend_tables.h"
#include "core/line_format.h"

// The register names of core/backend_tables.h as the x64 emitters read them:
// by operand size (0 to 8; the sizes without names hold "") and index, each
// with its length.
using RegisterTexts = std::array<std::array<SizedText, register_index_count>, operand_size_count>;
extern const RegisterTexts register_texts;

// The 64-bit names once more, each padded with zero bytes to eight: an
// operand text takes one as a single word. A name of eight bytes or more (the
// string base's) has only zero bytes here.
struct RegisterWord {
    char bytes[8];
};
using RegisterWords = std::array<RegisterWord, register_index_count>;
extern const RegisterWords register_words;

// Fills the tables once at start-up and puts the evaluation registers and the
// x87 depth into their starting state.
void init_backend_tables();
