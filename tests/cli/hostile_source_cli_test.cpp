// Inputs that once crashed, hung or overflowed a compiler, checked with
// both laid-out compilers: each ends in time with its compile error.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "cli_test_support.h"

namespace {

class HostileSourceCli : public CompilerFolderFixture<::testing::TestWithParam<const char*>> {
protected:
    void SetUp() override
    {
        CompilerFolderFixture::SetUp();
        compiler_name = GetParam();
    }

    void expect_error(const std::string& source, const std::string& message)
    {
        int code = 0;
        std::string out = check(source, &code);
        EXPECT_EQ(code, 1) << source.substr(0, 60) << "\n" << out;
        EXPECT_NE(out.find(message), std::string::npos) << source.substr(0, 60) << "\n" << out;
    }
};

TEST_P(HostileSourceCli, NestingAndEmptyOperandsEndWithAnError)
{
    expect_error("x = " + std::string(60000, '(') + "1" + std::string(60000, ')') + "\n",
                 "Line 1 - Too deeply nested expression. Please split it.");
    expect_error("x = " + std::string(20000, '-') + "1\n", "Too deeply nested expression.");
    expect_error("x = Bool(1 = !)\n", "Line 1 - Syntax error.");
    expect_error("a = 1\nIf a < !\nEndIf\n", "Line 2 - Syntax error.");
    expect_error("i = 0\nRepeat\n i + 1\nUntil i >= + 5\n", "Line 4 - Syntax error.");
    std::string levels;
    for (int i = 0; i < 70; i++) levels += "CompilerIf 1\n";
    expect_error("CompilerIf 0\n" + levels, "Too deeply nested CompilerIf");
    // A refused operator in the skipped region's CompilerSelect, while
    // errors are not reported there.
    expect_error("CompilerIf 0\nCompilerSelect \"a\"!\"", "'CompilerIf' without 'CompilerEndIf'.");
    expect_error("CompilerIf 0\nCompilerIf\"\"+(", "'CompilerIf' without 'CompilerEndIf'.");
    // Argument lists left open at the end of the source, inside a condition
    // that is first read with its errors suppressed.
    expect_error("Procedure Depth(n)\nIf n>0*Depth(", "Line 2 - Depth(): Incorrect number of parameters.");
    expect_error("Procedure.i n()\nIf s>0+Chr(9", "Line 2 - ");
    // A literal refused as a truth value while the right side of a
    // comparison is read ahead with its errors suppressed.
    expect_error("If k < (\"\" And 2)\nEndIf\n", "Line 1 - Use of a literal string as an expression is not allowed.");
    expect_error("While k <(1 And s$ And +(\"]\" And  =g", "Line 1 - Syntax error.");
}

// Calls nested inside a condition and left open where the text ends (with
// and without a last line feed, before a comment or another statement):
// each call around the open one reads on from where its list stopped, which
// is the end of the text and never what lies past it.
TEST_P(HostileSourceCli, NestedCallsLeftOpenAtTheEndStopThere)
{
    const std::string procedure = "Procedure f(a)\nEndProcedure\n";
    const std::string open_calls[] = {
        "If 1 = f(f(",
        "If x = f(f(f(f\n",
        "If 1 = f(f(f(f(f(f( ; open",
        "If 1 = f(f(f( : y = 1",
        "While 1 < f(f(f(1,",
    };
    for (const std::string& open : open_calls)
        expect_error(procedure + open, "Line 3 - f(): Incorrect number of parameters.");
    expect_error("Procedure.s g(a.s)\nEndProcedure\nIf \"a\" = g(g(Chr(65) + g(",
                 "Line 3 - g(): Incorrect number of parameters.");
}

// Each call inside another's arguments is read again for every call around
// it: 200 levels (a library command and a procedure in turn: 100 of each)
// took longer than any test allows while those readings doubled with each
// level.
TEST_P(HostileSourceCli, CallsNested200DeepCompileInTime)
{
    auto nested = [](const std::string& open, const std::string& inner, const std::string& close, int levels = 200) {
        std::string text;
        for (int i = 0; i < levels; i++) text += open;
        text += inner;
        for (int i = 0; i < levels; i++) text += close;
        return text;
    };
    const std::string sources[] = {
        "Procedure f(a, b)\n ProcedureReturn a + b\nEndProcedure\nx = " + nested("f(Bool(x > 0), ", "1", ")") + "\n",
        "Procedure.s g(x.s)\n ProcedureReturn x + \"a\"\nEndProcedure\nx.s = " + nested("g(", "\"b\"", ")") + "\n",
        "Procedure h(x.s)\n ProcedureReturn 1\nEndProcedure\nx.s = " + nested("Str(1 + h(", "\"b\"", "))", 100) + "\n",
        "Interface ICalc\n Add(a, b)\nEndInterface\nDefine o.ICalc\nx = " + nested("o\\Add(", "1", ", 2)") + "\n",
    };
    for (const std::string& source : sources) {
        int code = 0;
        std::string out = check(source, &code);
        EXPECT_EQ(code, 0) << source.substr(0, 80) << "\n" << out;
    }
}

// A call that fails on the right of a comparison, 40 calls deep: the
// comparison's look-ahead records no error, so every list around the failing
// call stopped short and was read again by each level around it, and the
// time doubled with each level.
TEST_P(HostileSourceCli, FailedCallNested40DeepEndsInTimeWithItsError)
{
    std::string call = "v(f(1))";
    for (int i = 0; i < 40; i++) call = "f(" + call + ")";
    const std::string head = "Procedure f(a)\n ProcedureReturn a\nEndProcedure\nx = 1\n";
    for (const std::string& statement : {"If x = " + call + "\nEndIf\n", "While x < " + call + "\nWend\n",
                                         "y = Bool(x = " + call + ")\n", "Bool( x = " + call + "\n"})
        expect_error(head + statement, "Line 5 - v() is not a function, array, list, map or macro.");
}

TEST_P(HostileSourceCli, ConstantIndexesAndSizesAreRangeChecked)
{
    const std::string structure = "Structure Cells\n a.q[4]\n tail.l[0]\nEndStructure\nDefine v.Cells\n";
    for (const char* index : {"5", "4", "-1", "4611686018427387904"}) {
        expect_error(structure + "x = v\\a[" + index + "]\n",
                     std::string("Line 6 - Structure array index out of bounds: a[") + index + "] (4 elements).");
    }
    expect_error(structure + "x = v\\tail[4611686018427387904]\n", "Line 6 - Numerical overflow: too big number.");
    expect_error("Dim a(9223372036854775807)\n", "Line 1 - Numerical overflow: too big number.");
    expect_error("Dim a.q(2, 2305843009213693951)\n", "Line 1 - Numerical overflow: too big number.");

    int code = 0;
    std::string out = check(structure + "x = v\\a[0] + v\\a[3] + v\\tail[100]\nDim b.q(1000000000)\n", &code);
    EXPECT_EQ(code, 0) << out;
}

// A NUL ends the text: one with text after it is an error at its own line,
// in the main file as in an include file; NULs and blank space at the very
// end are no text.
TEST_P(HostileSourceCli, NulBytesWithTextAfterThemAreErrors)
{
    const std::string nul(1, '\0');
    const std::string message = "A NUL character can't be used in the source text.";
    expect_error("OpenConsole()\nPrintN(\"a\")\n" + nul + "\nPrintN(\"b\")\nEnd 2\n", "Error: Line 3 - " + message);
    expect_error("x = 1 " + nul + " junk\nEnd 7\n", "Error: Line 1 - " + message);
    expect_error(nul + nul + "\nEnd 7", "Error: Line 1 - " + message);
    expect_error("x = 1 +\n  2 " + nul + "\nEnd 7\n", "Error: Line 2 - " + message);
    write("inc.zdi", "a = 1\nb = 2" + nul + "c = 3\n");
    expect_error("IncludeFile \"inc.zdi\"\n", "inc.zdi'\nLine 2 - " + message);
    for (const std::string& fine : {"x = 1\nEnd 7\n" + nul + nul + "\n" + nul, nul + nul + nul,
                                    std::string("x = 1\n; IDE Options = x\n; Folding")}) {
        int code = 0;
        std::string out = check(fine, &code);
        EXPECT_EQ(code, 0) << out;
    }
}

// Only regular files are read as sources: a device has no end (the include
// read until memory ran out; the main source compiled as an empty program)
// and a pipe waits for a writer.
TEST_P(HostileSourceCli, DevicesAndPipesAreNoSourceFiles)
{
    expect_error("IncludeFile \"/dev/zero\"\n", "Error: Line 1 - File not found (\\dev\\zero).");
    ASSERT_EQ(mkfifo(path("pipe.zdi").c_str(), 0600), 0);
    expect_error("XIncludeFile \"pipe.zdi\"\n", "pipe.zdi).");
    std::string command = "cd " + shell_quoted(folder) + " && timeout 60 " + shell_quoted(laid_out_compiler(compiler_name)) +
                          " /CHECK ../../dev/zero </dev/null 2>&1";
    int code = 0;
    std::string out = run_shell(command, &code);
    EXPECT_EQ(code, 1) << out;
    EXPECT_TRUE(contains(out, "File not found (../../dev/zero).")) << out;
}

// A file too big for any source is refused before it is read (a 3 GB include
// once ran out of memory and aborted): at the include line, and for the main
// file itself; IncludeBinary takes more, but not past what a program's data
// can hold. The files are sparse: nothing of them is written to the disk.
TEST_P(HostileSourceCli, FilesPastTheSizeLimitsAreRefusedUnread)
{
    auto sparse = [&](const std::string& name, off_t size) {
        write(name, "");
        ASSERT_EQ(::truncate(path(name).c_str(), size), 0);
    };
    const off_t source_limit = off_t(1) << 30;
    const std::string too_long = "Too long source file (over 1073741824 characters). Please split it.";
    sparse("over.zdi", source_limit + 1);
    sparse("huge.zdi", off_t(3) << 30);
    expect_error("x = 1\nIncludeFile \"over.zdi\"\n", "Error: Line 2 - " + too_long);
    expect_error("Procedure P()\n  XIncludeFile \"huge.zdi\"\nEndProcedure\n", "Error: Line 2 - " + too_long);
    write("nested.zdi", "; nested\nIncludeFile \"over.zdi\"\n");
    expect_error("IncludeFile \"nested.zdi\"\n", "nested.zdi'\nLine 2 - " + too_long);

    std::string command = "cd " + shell_quoted(folder) + " && timeout 60 " + shell_quoted(laid_out_compiler(compiler_name)) +
                          " /CHECK huge.zdi </dev/null 2>&1";
    int code = 0;
    std::string out = run_shell(command, &code);
    EXPECT_EQ(code, 1) << out;
    EXPECT_TRUE(ends_with(out, "Error: Line 0 - " + too_long + "\n")) << out;

    sparse("huge.bin", off_t(1) << 31);
    expect_error("DataSection\nIncludeBinary \"huge.bin\"\nEndDataSection\n",
                 "Error: Line 2 - Too long included binary (over 2147483647 characters). Please split it.");
}

INSTANTIATE_TEST_SUITE_P(BothCompilers, HostileSourceCli, ::testing::Values("zdcompiler", "zdcompilerc"));

}  // namespace
