// The x64 back end's fixed tables and the register state they start with.
#include <gtest/gtest.h>

#include <string>

#include "backend_x64/emit_common.h"
#include "backend_x64/x64_globals.h"
#include "backend_x64/x64_tables.h"
#include "core/core_globals.h"
#include "frontend/frontend_globals.h"
#include "frontend/operand_state.h"

namespace {

TEST(X64TablesTest, RegisterNamesBySizeAndIndex)
{
    // Each test calls x64_init_backend_tables before reading the tables or registers. The tests
    // share these globals and can run in any order, so none of them relies on another test having
    // filled them.
    x64_init_backend_tables();
    // The rows follow the sizes array, 1, 2, 4 and 8 bytes, with 18 indexes in each. The "BAD" and
    // "" entries are expected values too, so changing any of them fails this test.
    const char* expected[4][18] = {
        {"al", "r13b", "r14b", "r15b", "qword [ZD_StringBasePosition]", "BAD", "dl", "cl", "", "BAD",
         "r8b", "r9b", "r10b", "r11b", "r12b", "BAD", "BAD", "bl"},
        {"ax", "r13w", "r14w", "r15w", "qword [ZD_StringBasePosition]", "bp", "dx", "cx", "", "BAD",
         "r8w", "r9w", "r10w", "r11w", "r12w", "si", "di", "bx"},
        {"eax", "r13d", "r14d", "r15d", "qword [ZD_StringBasePosition]", "ebp", "edx", "ecx", "", "BAD",
         "r8d", "r9d", "r10d", "r11d", "r12d", "esi", "edi", "ebx"},
        {"rax", "r13", "r14", "r15", "qword [ZD_StringBasePosition]", "rbp", "rdx", "rcx", "", "rsp",
         "r8", "r9", "r10", "r11", "r12", "rsi", "rdi", "rbx"},
    };
    const int sizes[4] = {1, 2, 4, 8};
    for (int row = 0; row < 4; row++) {
        for (int index = 0; index < 18; index++) {
            // The assert ends the test at the first null pointer, so no further pairs are compared
            // after a missing entry.
            ASSERT_NE(nullptr, register_name(sizes[row], index));
            EXPECT_STREQ(expected[row][index], register_name(sizes[row], index))
                << "size " << sizes[row] << " index " << index;
        }
    }
    // The rows of the other sizes hold empty texts, never null pointers.
    for (int size : {0, 3, 5, 6, 7}) {
        // Sizes that have no row of their own must give an empty text, never a null pointer, at
        // every index.
        for (int index = 0; index < 18; index++) EXPECT_STREQ("", register_name(size, index));
    }
}

TEST(X64TablesTest, ConditionAndSetByteTables)
{
    x64_init_backend_tables();
    // Both tables have 24 slots in four groups of six, and a slot is group * 6 + position.
    const char* jumps[24] = {" JE", " JNE", " JA", " JB", " JAE", " JBE",
                             " JE", " JNE", " JG", " JL", " JGE", " JLE",
                             " JNE", " JE", " JBE", " JAE", " JB", " JA",
                             " JNE", " JE", " JLE", " JGE", " JL", " JG"};
    // In the set-byte table, groups 0 and 2 hold only " BAD". Groups 1 and 3 hold a SET name in
    // every slot.
    const char* sets[24] = {" BAD", " BAD", " BAD", " BAD", " BAD", " BAD",
                            " SETE", " SETNE", " SETG", " SETL", " SETGE", " SETLE",
                            " BAD", " BAD", " BAD", " BAD", " BAD", " BAD",
                            " SETNE", " SETE", " SETLE", " SETGE", " SETL", " SETG"};
    for (int slot = 0; slot < 24; slot++) {
        EXPECT_STREQ(jumps[slot], ConditionJumpTable[slot]) << slot;
        EXPECT_STREQ(sets[slot], SetccTable[slot]) << slot;
    }
    // " JGE" is at position 4 only in slot 10, and " JAE" is at position 3 only in slot 15. These
    // two checks therefore pass only when CONDITION_SIGNED is 1 and CONDITION_UNSIGNED_NEGATED is
    // 2.
    EXPECT_STREQ(" JGE", ConditionJumpTable[CONDITION_SIGNED * 6 + 4]);
    EXPECT_STREQ(" JAE", ConditionJumpTable[CONDITION_UNSIGNED_NEGATED * 6 + 3]);
}

TEST(X64TablesTest, SizePrefixesAndDataDirectives)
{
    x64_init_backend_tables();
    // The table is indexed by operand size in bytes. Each prefix ends in a blank, so an operand
    // can follow it directly.
    EXPECT_STREQ("byte ", SizePrefixTable[1]);
    EXPECT_STREQ("word ", SizePrefixTable[2]);
    EXPECT_STREQ("dword ", SizePrefixTable[4]);
    EXPECT_STREQ("qword ", SizePrefixTable[8]);
    for (int size : {0, 3, 5, 6, 7}) EXPECT_STREQ("", SizePrefixTable[size]);

    // Every data directive starts with a blank, so it can be appended after a label.
    EXPECT_STREQ(" db ", DataDirectives.db);
    EXPECT_STREQ(" dw ", DataDirectives.dw);
    EXPECT_STREQ(" dd ", DataDirectives.dd);
    EXPECT_STREQ(" dq ", DataDirectives.dq);
    EXPECT_STREQ(" rb 1", DataDirectives.reserve_byte);
    EXPECT_STREQ(" rw 1", DataDirectives.reserve_word);
    EXPECT_STREQ(" rd 1", DataDirectives.reserve_dword);
    EXPECT_STREQ(" rq 1", DataDirectives.reserve_qword);
    EXPECT_STREQ(" rb ", DataDirectives.rb);
    EXPECT_STREQ(" rq ", DataDirectives.rq);
    EXPECT_STREQ("zd_align 8", DataDirectives.data_align);
    EXPECT_STREQ("zd_bssalign 8", DataDirectives.bss_align);
    EXPECT_STREQ("", DataDirectives.empty);
    EXPECT_STREQ("rbp", DataDirectives.frame_register);
    EXPECT_STREQ("[rbp]", DataDirectives.frame_operand);
    for (int depth = 0; depth < 8; depth++)
        EXPECT_EQ("st" + std::to_string(depth), DataDirectives.fpu_register[depth]);
}

TEST(X64TablesTest, StartsTheRegisterAndX87State)
{
    // The state is seeded with values other than the expected ones, so the checks after
    // initialization can only pass if initialization reset them.
    evaluation_registers.top = 0;
    evaluation_registers.lowest = 1;
    evaluation_registers.depth = 5;
    for (int32_t& live : evaluation_registers.live) live = 1;
    emitter_stack.fpu_depth = 4;
    x64_init_backend_tables();
    EXPECT_EQ(3, evaluation_registers.top);
    EXPECT_EQ(3, evaluation_registers.lowest);
    EXPECT_EQ(0, evaluation_registers.depth);
    for (int32_t live : evaluation_registers.live) EXPECT_EQ(0, live);
    EXPECT_EQ(0, emitter_stack.fpu_depth);

    // While output is suppressed the x87 count stands still.
    emitter_stack.fpu_depth = 2;
    // A nonzero no_output_depth keeps the x87 depth at 2, while top is still set to 3.
    no_output_depth = 1;
    x64_init_backend_tables();
    // The depth is cleared before the checks, so a failing expectation does not leave output
    // suppressed for later tests.
    no_output_depth = 0;
    EXPECT_EQ(2, emitter_stack.fpu_depth);
    EXPECT_EQ(3, evaluation_registers.top);
}

}  // namespace
