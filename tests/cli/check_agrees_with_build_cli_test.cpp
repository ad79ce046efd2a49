// The syntax check (/CHECK) refuses what the build refuses, at the same
// line with the same text, in both compilers: a float literal too big for
// integer arithmetic, in every place a statement reads one, and the address
// of a procedure that is declared and never defined. The check once let
// both pass, as it reads with output off.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli_test_support.h"
#include "core/error_numbers.h"
#include "core/error_state.h"

namespace {

struct RefusedInBoth {
    const char* source;
    int error;             // the error's number
    int line;              // 0: reported without a line
    const char* argument;  // the text's "%s", or nullptr
};

const RefusedInBoth refused[] = {
    {"q = 1e20\n", ERROR_NUMBER_TOO_BIG, 1, nullptr},
    {"r = Bool(1e20 = 1.0)\n", ERROR_NUMBER_TOO_BIG, 1, nullptr},
    {"If 1e20 = 1.0 : EndIf\n", ERROR_NUMBER_TOO_BIG, 1, nullptr},
    {"r = 1e20 * 0\n", ERROR_NUMBER_TOO_BIG, 1, nullptr},
    {"x = 2\nr = x - -9.3e18\n", ERROR_NUMBER_TOO_BIG, 2, nullptr},
    {"q.q = 1e20\n", ERROR_NUMBER_TOO_BIG, 1, nullptr},
    {"x = 1\nWhile 1e19 > x : Wend\n", ERROR_NUMBER_TOO_BIG, 2, nullptr},
    {"x = 1\nIf x = 1 And 1e20 > x : EndIf\n", ERROR_NUMBER_TOO_BIG, 2, nullptr},
    {"x = 1\nSelect x\n  Case 1e20\nEndSelect\n", ERROR_NUMBER_TOO_BIG, 3, nullptr},
    {"x.d = 1.5\ny = 1e20\n", ERROR_NUMBER_TOO_BIG, 2, nullptr},
    // Inside a procedure, a module, a macro's expansion, a With block, an
    // element's index, a Threaded variable's value, a call's argument read
    // before a call.
    {"Procedure P()\n  x = 2\n  y = x + 1e19\nEndProcedure\n", ERROR_NUMBER_TOO_BIG, 3, nullptr},
    {"DeclareModule M\nEndDeclareModule\nModule M\n  x = 1e20\nEndModule\n", ERROR_NUMBER_TOO_BIG, 4, nullptr},
    {"Structure Pt\n  a.i\nEndStructure\nDefine s.Pt\nWith s\n  \\a = 1e20\nEndWith\n", ERROR_NUMBER_TOO_BIG, 6,
     nullptr},
    {"Dim a(3)\na(1e19) = 1\n", ERROR_NUMBER_TOO_BIG, 2, nullptr},
    {"Threaded t\nt = -1e20\n", ERROR_NUMBER_TOO_BIG, 2, nullptr},
    {"Procedure F()\n  ProcedureReturn 1\nEndProcedure\nProcedure P(v, w)\nEndProcedure\nP(1e20, F())\n",
     ERROR_NUMBER_TOO_BIG, 6, nullptr},
    // The procedure's address keeps it, and it has no body.
    {"Declare Foo()\na = @Foo()\n", ERROR_PROCEDURE_DECLARED_NOT_DEFINED, 0, "Foo"},
    {"Declare Foo()\nProcedure P()\n  a = @Foo()\nEndProcedure\n", ERROR_PROCEDURE_DECLARED_NOT_DEFINED, 0, "Foo"},
    {"Declare Foo()\nDataSection\n  Data.i @Foo()\nEndDataSection\n", ERROR_PROCEDURE_DECLARED_NOT_DEFINED, 0, "Foo"},
};

// Float arithmetic takes such a literal (a comparison's right side is read
// first and turns its left side to floats), a constant keeps it, and a
// procedure whose address is never taken needs no body: these build.
const char* const accepted[] = {
    "x = 1\nWhile x < 1e19 : Wend\n",
    "x.d = 1e20\nr = Bool(x = 1e20)\n",
    "f.f = 2\nx = f + 1e20\n",
    "x.d = 1.0\nIf x = 1e20 : EndIf\n",
    "#C = 1e20\nx.d = #C\n",
    "x = 9.2e18\n",
    "Procedure.d F()\n  ProcedureReturn 1\nEndProcedure\nx = F() + 1e20\n",
    "Declare Foo()\n",
};

class CheckAgreesWithBuildCli : public CompilerFolderFixture<::testing::TestWithParam<const char*>> {};

std::string expected_report(const RefusedInBoth& refused)
{
    char text[512];
    std::snprintf(text, sizeof text, english_message_text(refused.error), refused.argument);
    if (refused.line == 0) return std::string("Error: ") + text + "\n";
    return "Error: Line " + std::to_string(refused.line) + " - " + text + "\n";
}

TEST_P(CheckAgreesWithBuildCli, RefusedAtTheSameLineWithTheSameText) {
    for (const char* switches : {"/CHECK /QUIET", "/CONSOLE /QUIET /OUTPUT p.exe"}) {
        for (const RefusedInBoth& source : refused) {
            CompilerRun r = compile_source(source.source, switches, GetParam());
            EXPECT_EQ(r.exit_code, 1) << switches << "\n" << source.source << r.output;
            EXPECT_EQ(r.output, expected_report(source)) << switches << "\n" << source.source;
        }
    }
}

TEST_P(CheckAgreesWithBuildCli, NeighboursPassInBoth) {
    for (const char* switches : {"/CHECK /QUIET", "/CONSOLE /QUIET /OUTPUT p.exe"}) {
        for (const char* source : accepted) {
            CompilerRun r = compile_source(source, switches, GetParam());
            EXPECT_EQ(r.exit_code, 0) << switches << "\n" << source << r.output;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Compilers, CheckAgreesWithBuildCli, ::testing::Values("zdcompiler", "zdcompilerc"));

}  // namespace
