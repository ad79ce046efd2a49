// "Duplicate label." is decided by the label's module, procedure and name:
// the syntax check of both compilers reports a label declared twice in one
// scope at its second line, and builds labels whose joined symbols would be
// one text.
#include <gtest/gtest.h>

#include <string>

#include "cli_test_support.h"

namespace {

using LabelsCli = CompilerFolderTest;

struct DuplicateCase {
    const char* where;
    const char* source;
    int line;   // the line of the second declaration
};

const DuplicateCase duplicates[] = {
    {"main program", "a:\nx = 1\nA:\n", 3},
    {"procedure", "Procedure p()\n  Lab:\n  lab:\nEndProcedure\n", 3},
    {"module", "DeclareModule M\nEndDeclareModule\nModule M\n  l1:\n  x = 1\n  L1:\nEndModule\n", 6},
    {"module procedure", "DeclareModule M\nEndDeclareModule\nModule M\n  Procedure p()\n    c:\n    C:\n  EndProcedure\nEndModule\n", 6},
    {"DataSection", "DataSection\nd:\nData.l 1\nd:\nEndDataSection\n", 4},
};

// Labels of different scopes whose joined names are one text, or the same
// name in two scopes.
const char* const apart[] = {
    "Procedure a_b()\n  c:\nEndProcedure\nProcedure a()\n  b_c:\nEndProcedure\na_b() : a()\n",
    "Procedure p()\n  x:\nEndProcedure\nProcedure q()\n  x:\nEndProcedure\nx:\np() : q()\n",
    "DeclareModule M\nEndDeclareModule\nModule M\n  Procedure a_b()\n    c:\n  EndProcedure\n"
    "  Procedure a()\n    b_c:\n  EndProcedure\n  a_b() : a()\nEndModule\n",
    "Procedure d_e()\n  Restore f\n  DataSection\n  f:\n  Data.l 1\n  EndDataSection\nEndProcedure\n"
    "Procedure d()\n  Restore e_f\nEndProcedure\nDataSection\ne_f:\nData.l 2\nEndDataSection\nd_e() : d()\n",
};

TEST_F(LabelsCli, ALabelTwiceInOneScopeIsADuplicateAtItsSecondLine)
{
    for (const char* compiler : {"zdcompiler", "zdcompilerc"}) {
        compiler_name = compiler;
        for (const DuplicateCase& c : duplicates) {
            CompilerRun r = check(c.source);
            EXPECT_EQ(r.exit_code, 1) << compiler << ", " << c.where << ": " << r.output;
            EXPECT_TRUE(ends_with(r.output, "Error: Line " + std::to_string(c.line) + " - Duplicate label.\n"))
                << compiler << ", " << c.where << ": " << r.output;
        }
    }
}

TEST_F(LabelsCli, LabelsOfOtherScopesAreNoDuplicatesAndBuild)
{
    for (const char* compiler : {"zdcompiler", "zdcompilerc"}) {
        compiler_name = compiler;
        for (const char* source : apart) {
            CompilerRun r = check(source);
            EXPECT_EQ(r.exit_code, 0) << compiler << ":\n" << source << r.output;
            r = compile_source(source, "/CONSOLE /QUIET /OUTPUT " + shell_quoted(path("p.exe")), compiler);
            EXPECT_EQ(r.exit_code, 0) << compiler << ":\n" << source << r.output;
        }
    }
}

}  // namespace
