// Syntax checks (/CHECK) by the laid-out zdcompiler of DataSection data,
// Read, Restore, Swap, IncludeBinary and structure fields.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "cli_test_support.h"

namespace {

// DataFieldsCli wraps the fixture's check() in two helpers. Each helper runs the source once and
// judges it by the exit code and the printed output, so a test can list programs without handling
// a run itself.
class DataFieldsCli : public CompilerFolderTest {
protected:
    // A pass needs exit code 0 and "Syntax check" somewhere in the output. The output goes into
    // each failure message so the compiler's own complaint shows.
    void expect_passes(const std::string& source) {
        CompilerRun run = check(source);
        EXPECT_EQ(run.exit_code, 0) << run.output;
        EXPECT_NE(run.output.find("Syntax check"), std::string::npos) << run.output;
    }

    // A refusal needs exit code 1 and the message anywhere in the output, so a message may leave
    // out its "Line N - " prefix. On a wrong exit code the source is printed instead of the
    // output.
    void expect_error(const std::string& source, const std::string& message) {
        CompilerRun run = check(source);
        EXPECT_EQ(run.exit_code, 1) << source;
        EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
    }
};

TEST_F(DataFieldsCli, DataReadRestoreAndSwapPass) {
    // Only syntax is judged. The program covers Data of types l, d, i (the address ?values of its
    // own label) and s, with Restore, Read and Swap of two .l variables.
    expect_passes("Define a.l, b.l, d.d\nRestore values\nRead.l a\nRead.d d\nSwap a, b\nEnd\n"
                  "DataSection\nvalues:\nData.l 1, -2\nData.d 0.5\nData.i ?values\nData.s \"text\"\nEndDataSection\n");
}

TEST_F(DataFieldsCli, DataErrorsAreReportedWithTheirMessages) {
    expect_error("Data.l 1\n", "'Data' can only be declared in a 'DataSection'.");
    // 256 is the first value past the .a range of 0 to 255.
    expect_error("DataSection\nData.a 256\nEndDataSection\n",
                 "Overflow error: a 'ascii' (.a) value must be between 0 and 255.");
    expect_error("DataSection\nData.l \"x\"\nEndDataSection\n",
                 "Literal strings in DataSection only supported for Ascii, Unicode and String types.");
    // A string constant is a string value for every type; a string whose
    // text is made at run time is no data value.
    expect_error("#T$ = \"x\"\nDataSection\nData.l #T$\nEndDataSection\n",
                 "Line 3 - Literal strings in DataSection only supported for Ascii, Unicode and String types.");
    // Joining two literals still gives a string value, so .w refuses it just as .l refuses "x".
    expect_error("DataSection\nData.w \"a\" + \"b\"\nEndDataSection\n",
                 "Line 2 - Literal strings in DataSection only supported for Ascii, Unicode and String types.");
    // A string variable is no data value. It is a syntax error whether it is joined to a literal
    // with + or listed after a comma.
    expect_error("a$ = \"x\"\nDataSection\nData.s \"a\" + a$\nEndDataSection\n", "Line 3 - Syntax error.");
    expect_error("a$ = \"x\"\nDataSection\nData.s \"a\", a$\nEndDataSection\n", "Line 3 - Syntax error.");
    // a is .l and q is .q, so the native types differ.
    expect_error("Define a.l, q.q\nSwap a, q\n",
                 "'Swap' only works with 2 elements of the same native type (not structured).");
}

TEST_F(DataFieldsCli, StructureFieldsPassAndReportTheirErrors) {
    const std::string point = "Structure Point\nx.l\ny.l\nEndStructure\n";
    expect_passes(point + "Define p.Point, *q.Point\np\\x = 1\n*q\\y = p\\x + 2\n");
    expect_error(point + "Define p.Point\np\\z = 1\n", "Structure field not found: z.");
    // x is a .l field, so no field can follow it.
    expect_error(point + "Define p.Point\np\\x\\y = 1\n", "'x' is not a structured field.");
}

TEST_F(DataFieldsCli, IncludeBinaryOfAMissingFileNamesIt) {
    expect_error("DataSection\nIncludeBinary \"missing.bin\"\nEndDataSection\n", "Included file not found:");
    // The 3-byte file goes into the fixture's folder. The same kind of IncludeBinary then passes
    // where the missing file failed.
    std::ofstream(folder + "/blob.bin", std::ios::binary) << "abc";
    expect_passes("DataSection\nstart:\nIncludeBinary \"blob.bin\"\nEndDataSection\n");
}

}  // namespace
