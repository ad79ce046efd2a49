// A statement keyword with nothing after it, and an empty "()", size or
// index: each is refused at its own line by both compilers, in the syntax
// check and in a full build alike. A keyword once read a ';' comment or the
// next statement as its operand, and an empty operand was compiled into
// text the assembler or the C compiler refused (or, as a whole array's
// target, into a store over the array's pointer). Likewise a whole
// structure read as a number, and an expression that needs more
// evaluation registers than a compiler has: the syntax check once passed
// what the build refused.
#include <gtest/gtest.h>

#include <string>

#include "cli_test_support.h"

namespace {

struct RefusedSource {
    const char* source;
    const char* message;
};

const RefusedSource missing_operands[] = {
    // Keywords whose operand is an expression or a list of items: at the
    // line's end, before a comment and before ':'.
    {"c = 7\nSelect ; c\nCase 7 : End 3\nEndSelect\n", "Line 2 - Syntax error."},
    {"Select\nCase 1\nEndSelect\n", "Line 1 - Syntax error."},
    {"Select : c = 1\nEndSelect\n", "Line 1 - Syntax error."},
    {"Select 1\nCase\nEndSelect\n", "Line 2 - Syntax error."},
    {"Select 1\nCase ; 1\nEndSelect\n", "Line 2 - Syntax error."},
    {"Select 1\nCase : x = 1\nEndSelect\n", "Line 2 - Syntax error."},
    {"For ;i = 1 To 3 : n + 1 : Next\n", "Line 1 - Syntax error."},
    {"For\ni = 1 To 3\nNext\n", "Line 1 - Syntax error."},
    {"Define ; zz\n", "Line 1 - Syntax error."},
    {"Define : zz = 5\n", "Line 1 - Syntax error."},
    {"Global : zz = 5\nEnd zz\n", "Line 1 - Syntax error."},
    {"Global ; zz\n", "Line 1 - Syntax error."},
    {"Procedure p()\n  Protected ; zz\nEndProcedure\n", "Line 2 - Syntax error."},
    {"Procedure p()\n  Protected\n  q = 4\nEndProcedure\n", "Line 2 - Syntax error."},
    {"Procedure p()\n  Shared ; zz\nEndProcedure\n", "Line 2 - Syntax error."},
    {"Procedure p()\n  Shared\nEndProcedure\n", "Line 2 - Syntax error."},
    {"Procedure p()\n  Static ; zz\nEndProcedure\n", "Line 2 - Syntax error."},
    {"Procedure p()\n  Static\nEndProcedure\n", "Line 2 - Syntax error."},
    {"Threaded ; zz\n", "Line 1 - Syntax error."},
    {"Threaded : zz = 1\n", "Line 1 - Syntax error."},
    // Keywords whose operand is a name: the refusal of an empty name.
    {"Dim ;a(3)\n", "Line 1 - A array name need to start with a character (a-z, _ or *)."},
    {"Dim : a(3)\n", "Line 1 - A array name need to start with a character (a-z, _ or *)."},
    {"Dim\na(3)\n", "Line 1 - A array name need to start with a character (a-z, _ or *)."},
    {"Dim a(3)\nReDim ; a(3)\n", "Line 2 - A array name need to start with a character (a-z, _ or *)."},
    {"NewList ; l()\n", "Line 1 - A list name needs to start with a character (a-z or _)."},
    {"NewList\nl()\n", "Line 1 - A list name needs to start with a character (a-z or _)."},
    {"NewMap : m()\n", "Line 1 - A map name needs to start with a character (a-z or _)."},
    {"NewList l()\nForEach ; l()\nNext\n", "Line 2 - A list or a map is expected after 'ForEach'."},
    {"NewList l()\nForEach : l()\nNext\n", "Line 2 - A list or a map is expected after 'ForEach'."},
    {"Gosub ; lab\nEnd\nlab:\nReturn\n", "Line 1 - Syntax error."},
    {"Gosub : lab:\nReturn\n", "Line 1 - Syntax error."},
    {"Goto ; lab\nlab:\n", "Line 1 - Syntax error."},
    {"Goto : lab:\n", "Line 1 - Syntax error."},
    {"Restore ; lab\nDataSection\nlab:\nEndDataSection\n", "Line 1 - Syntax error."},
    {"DeclareModule ; M\nEndDeclareModule\n", "Line 1 - Syntax error."},
    {"DeclareModule M\nEndDeclareModule\nModule : x = 1\n", "Line 3 - Syntax error."},
    {"DeclareModule M\nEndDeclareModule\nModule M\nEndModule\nUseModule ; M\n", "Line 5 - Syntax error."},
    {"DeclareModule M\nEndDeclareModule\nModule M\nEndModule\nUnuseModule\nM = 1\n", "Line 5 - Syntax error."},
    {"Macro ; M\nEndMacro\n", "Line 1 - A constant name needs to start with a character (a-z or _)."},
    {"Macro M\nEndMacro\nUndefineMacro ; M\n", "Line 3 - Syntax error."},
    // An empty size, index or value.
    {"Dim a.l()\n", "Line 1 - Syntax error."},
    {"Dim a.l(5,)\n", "Line 1 - Syntax error."},
    {"Dim a.l(,5)\n", "Line 1 - Syntax error."},
    {"Dim a(3)\nReDim a()\n", "Line 2 - Syntax error."},
    {"Dim a(3)\nReDim a(())\n", "Line 2 - Syntax error."},
    {"Global Dim g.l()\n", "Line 1 - Syntax error."},
    {"Procedure p()\n  Protected Dim b.q()\nEndProcedure\n", "Line 2 - Syntax error."},
    {"Dim a.l(3,3)\nx = a(1,)\n", "Line 2 - Syntax error."},
    {"Dim a.l(3)\nx = a(())\n", "Line 2 - Syntax error."},
    {"Dim a.l(3)\na(()) = 1\n", "Line 2 - Syntax error."},
    {"Dim a.l(3,3)\na((),1) = 1\n", "Line 2 - Syntax error."},
    {"Structure Rec\n  a.l[2]\nEndStructure\nDefine s.Rec\nx = s\\a[]\n", "Line 5 - Syntax error."},
    {"x = Bool()\n", "Line 1 - Syntax error."},
    {"Bool(())\n", "Line 1 - Syntax error."},
    {"NewMap m.i(())\n", "Line 1 - Syntax error."},
    {"End ()\n", "Line 1 - Garbage at the end of the line."},
    // The whole array is its pointer, which no statement may write.
    {"Dim a.l(3)\na( ) = 1\n", "Line 2 - Syntax error."},
    {"Dim a.l(3)\na() + 3\n", "Line 2 - Syntax error."},
    {"Structure Rec\n  Array b.l(2)\nEndStructure\nDefine s.Rec\ns\\b() = 1\n", "Line 5 - Syntax error."},
    {"Dim a.l(3)\nRead.l a()\n", "Line 2 - Syntax error."},
    {"Dim a.l(3)\nSwap a(), x\n",
     "Line 2 - 'Swap' only works with 2 elements of the same native type (not structured)."},
};

class MissingOperandsCheckCli : public CompilerFolderFixture<::testing::TestWithParam<const char*>> {};

TEST_P(MissingOperandsCheckCli, RefusedAtTheirLineInTheCheckAndTheBuild) {
    for (const char* switches : {"/CHECK", "/CONSOLE /QUIET /OUTPUT p.exe"}) {
        for (const RefusedSource& refused : missing_operands) {
            CompilerRun r = compile_source(refused.source, switches, GetParam());
            EXPECT_EQ(r.exit_code, 1) << switches << "\n" << refused.source << r.output;
            EXPECT_TRUE(contains(r.output, std::string("Error: ") + refused.message + "\n"))
                << switches << "\n" << refused.source << r.output;
        }
    }
    // Debug reads its value only with the debugger.
    CompilerRun r = compile_source("Debug ()\n", "/CHECK /DEBUGGER", GetParam());
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_TRUE(contains(r.output, "Error: Line 1 - Syntax error.\n")) << r.output;
}

// The lines before each statement below: a structured variable "s", a
// number "x" and an array "a".
constexpr const char* structure_head = "Structure Point\n x.l\n y.l\nEndStructure\nDefine s.Point\nx = 1\nDim a(3)\n";

// A whole structure where a number is read: an operand, a truth value, an
// index, a size, a selector, an exit code.
const char* const structure_as_number[] = {
    "x = 1 + s\n", "x = x * s\n", "x = (s) + 1\n", "If s : EndIf\n", "If x And s : EndIf\n",
    "If Not s : EndIf\n", "If x XOr s : EndIf\n", "If x < s : EndIf\n", "While s : Wend\n",
    "Repeat : Until s\n", "End s\n", "Dim b(s)\n", "ReDim a(s)\n", "x = a(s)\n", "a(s) = 1\n",
    "Select s : EndSelect\n", "Select x : Case s : EndSelect\n", "Select x : Case 1 To s : EndSelect\n",
    "x = Bool(s)\n", "For i = 1 To s : Next\n",
};

TEST_P(MissingOperandsCheckCli, StructureAsNumberRefusedInTheCheckAndTheBuild) {
    for (const char* switches : {"/CHECK", "/CONSOLE /QUIET /OUTPUT p.exe"}) {
        for (const char* statement : structure_as_number) {
            CompilerRun r = compile_source(std::string(structure_head) + statement, switches, GetParam());
            EXPECT_EQ(r.exit_code, 1) << switches << "\n" << statement << r.output;
            EXPECT_TRUE(contains(r.output, "Error: Line 8 - Syntax error.\n")) << switches << "\n" << statement << r.output;
        }
    }
}

// An expression and what each compiler says of it (nullptr: it builds).
struct RegisterDemand {
    const char* statement;
    const char* x64_error;
    const char* c_error;
};

constexpr const char* out_of_cpu_registers = "Error: Line 2 - Too complex expression (out of CPU registers). Please split it.\n";
constexpr const char* out_of_fpu_registers = "Error: Line 2 - Too complex expression (out of FPU registers). Please split it.\n";

// Right-nested operators keep every left value waiting: x64 has four
// evaluation registers and eight x87 ones, the C file seven slots.
const RegisterDemand register_demands[] = {
    {"x = a-(b-(c-(d-(e-f))))\n", out_of_cpu_registers, nullptr},
    {"x = a-(b-(c-(d-(e-(f-(g-(h-(i-j))))))))\n", out_of_cpu_registers, out_of_cpu_registers},
    {"y.d = a-(b-(c-(d-(e-(f-(g-(h-(i-j))))))))\n", out_of_fpu_registers, out_of_cpu_registers},
    {"x = a-(b-(c-d))\n", nullptr, nullptr},
    // With no slot counted in the check, the left values shared one C slot
    // and the text grew with each operator until it passed the operand's
    // room: the check said "Too long expression" where the build runs out
    // of registers.
    {"x = a+(a+(a+(a+(a+(a+(a+(a+(a+(a+(a+(a+(a+(a+a)))))))))))))\n", out_of_cpu_registers, out_of_cpu_registers},
    // An address goes where a call leaves its result, which holds the
    // fourth value; a map lookup keeps that value across its call.
    {"x = a+(a+(a+(a+@b-@c)))\n", out_of_cpu_registers, nullptr},
    {"l: x = a+(a+(a+(a+?l)))\n", out_of_cpu_registers, nullptr},
    {"x = a+(a+(a+@b-@c))\n", nullptr, nullptr},
    {"NewMap m() : x = a+(a+(a+(a+m(Str(b)))))\n", nullptr, nullptr},
};

TEST_P(MissingOperandsCheckCli, RegisterDemandAgreesInTheCheckAndTheBuild) {
    const bool x64 = std::string(GetParam()) == "zdcompiler";
    for (const RegisterDemand& demand : register_demands) {
        std::string source = "a = 1 : b = 2 : c = 3 : d = 4 : e = 5 : f = 6 : g = 7 : h = 8 : i = 9 : j = 10\n";
        source += demand.statement;
        const char* expected = x64 ? demand.x64_error : demand.c_error;
        for (const char* switches : {"/CHECK", "/CONSOLE /QUIET /OUTPUT p.exe"}) {
            CompilerRun r = compile_source(source, switches, GetParam());
            EXPECT_EQ(r.exit_code, expected ? 1 : 0) << switches << "\n" << demand.statement << r.output;
            if (expected) {
                EXPECT_TRUE(contains(r.output, expected)) << switches << "\n" << demand.statement << r.output;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Compilers, MissingOperandsCheckCli, ::testing::Values("zdcompiler", "zdcompilerc"));

}  // namespace
