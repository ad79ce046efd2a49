// Programs with very many items of a kind, through both laid-out compilers.
// Each item is found by name, so the time of a check grows with the count:
// looked up by walking every item declared before, 100,000 labels took more
// than a minute and 20,000 modules with a procedure each 18 s; the bound
// below is far above what the sanitizer build takes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "cli_test_support.h"

namespace {

constexpr int label_count = 100000;
constexpr int module_count = 20000;
constexpr double seconds_at_most = 30.0;
// Statics whose entries in the local map take more than 64,000 bytes.
constexpr int static_count = 3000;

class ItemCountsCli : public CompilerFolderFixture<::testing::TestWithParam<const char*>> {
protected:
    void SetUp() override
    {
        CompilerFolderFixture::SetUp();
        compiler_name = GetParam();
    }
};

TEST_P(ItemCountsCli, HundredThousandLabelsAndTwentyThousandModulesCheckInTime)
{
    std::string source;
    for (int i = 0; i < module_count; i++) {
        std::string n = std::to_string(i);
        source += "DeclareModule M" + n + "\n Declare.i P()\nEndDeclareModule\nModule M" + n +
                  "\n Procedure.i P()\n  ProcedureReturn " + n + "\n EndProcedure\nEndModule\n";
    }
    for (int i = 0; i < label_count; i++) source += "l" + std::to_string(i) + ":\n";
    source += "Goto l0\nx = M" + std::to_string(module_count - 1) + "::P()\n";
    auto start = std::chrono::steady_clock::now();
    int code = 0;
    std::string out = check(source, &code);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(code, 0) << out;
    EXPECT_LT(seconds, seconds_at_most);
}

// The debugger's map of a procedure's locals larger than the step its data
// buffer grows by: the growth never made the room it asked for, and the
// compiler never ended.
TEST_P(ItemCountsCli, ALocalMapLargerThanTheDataStepIsWritten)
{
    std::string source = "Procedure P()\n";
    for (int i = 0; i < static_count; i++) source += " Static s" + std::to_string(i) + ".i\n";
    source += "EndProcedure\nP()\n";
    CompilerRun run = compile_source(source, "/CONSOLE /DEBUGGER /OUTPUT program.exe", compiler_name);
    EXPECT_EQ(run.exit_code, 0) << run.output;
}

INSTANTIATE_TEST_SUITE_P(BothCompilers, ItemCountsCli, ::testing::Values("zdcompiler", "zdcompilerc"));

}  // namespace
