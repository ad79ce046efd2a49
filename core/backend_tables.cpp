/*
 * Defines the shared text tables and fills the size prefixes and both condition tables from
 * private constant arrays, leaving DataDirectives for the back end to set. A slot is group * 6 +
 * column; for example, slot 14 (unsigned negated, >) names " JBE".
 */
#include "core/backend_tables.h"

const char* ConditionJumpTable[condition_table_size];
const char* SetccTable[condition_table_size];
const char* SizePrefixTable[operand_size_count];
DataDirectiveTexts DataDirectives;

namespace {

// The negated rows swap each condition for its opposite, so slot 12 (unsigned negated, =) jumps
// with " JNE".
const char* const condition_jumps[condition_table_size] = {
    " JE", " JNE", " JA", " JB", " JAE", " JBE",     // unsigned
    " JE", " JNE", " JG", " JL", " JGE", " JLE",     // signed
    " JNE", " JE", " JBE", " JAE", " JB", " JA",     // unsigned, negated
    " JNE", " JE", " JLE", " JGE", " JL", " JG",     // signed, negated
};

// The set-byte forms exist only for signed compares.
const char* const set_conditions[condition_table_size] = {
    " BAD", " BAD", " BAD", " BAD", " BAD", " BAD",
    " SETE", " SETNE", " SETG", " SETL", " SETGE", " SETLE",
    " BAD", " BAD", " BAD", " BAD", " BAD", " BAD",
    " SETNE", " SETE", " SETLE", " SETGE", " SETL", " SETG",
};

}  // namespace

void install_shared_backend_tables()
{
    // Sizes 0, 3, 5, 6 and 7 keep the empty prefix, so any size 0..8 can index the table without a
    // gap check.
    for (int size = 0; size < operand_size_count; size++) SizePrefixTable[size] = "";
    SizePrefixTable[1] = "byte ";
    SizePrefixTable[2] = "word ";
    SizePrefixTable[4] = "dword ";
    SizePrefixTable[8] = "qword ";
    for (int slot = 0; slot < condition_table_size; slot++) {
        ConditionJumpTable[slot] = condition_jumps[slot];
        SetccTable[slot] = set_conditions[slot];
    }
}
