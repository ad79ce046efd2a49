// Syntax checks (/CHECK) of With through both compilers: a form inside With
// is refused or passed as the same form written out with the base, the
// statements after EndWith on its line get no base, and an error in a line
// the base went into is reported at its own physical line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cli_test_support.h"

namespace {

const char* const compilers[2] = {"zdcompiler", "zdcompilerc"};

// A structure with a field of each kind, a variable, a pointer and an array of them.
const std::string declarations =
    "Structure St\n  x.l\n  Array arr.i(2)\n  List items.i()\n  Map m.i()\nEndStructure\n"
    "Define s.St, *p.St\nDim rows.St(1)\n";

int declaration_lines() { return static_cast<int>(std::count(declarations.begin(), declarations.end(), '\n')); }

const std::string passed = "Syntax check finished without error";

// What a check's output tells: its error line, or that it passed.
std::string result_line(const std::string& output) {
    size_t at = output.find("Error: ");
    if (at != std::string::npos) return output.substr(at, output.find('\n', at) - at);
    return contains(output, passed) ? passed : output;
}

struct Form {
    const char* base;
    const char* with_form;     // the form inside "With base"
    const char* written_form;  // the same form written out, outside With
    const char* message;       // its error, or "" when it passes
};

class WithBaseCheckCli : public CompilerFolderTest {};

TEST_F(WithBaseCheckCli, FormsAnswerAsWrittenOut) {
    const Form forms[] = {
        // Accepted in both, with a variable and a pointer as the base.
        {"s", "Dim \\arr(3) : ReDim \\arr(4) : ForEach \\items() : Next \\items()",
         "Dim s\\arr(3) : ReDim s\\arr(4) : ForEach s\\items() : Next s\\items()", ""},
        {"*p", "n = @\\m() + @\\arr() + SizeOf(\\x) + TypeOf(\\x) : ForEach \\m() : Next",
         "n = @*p\\m() + @*p\\arr() + SizeOf(*p\\x) + TypeOf(*p\\x) : ForEach *p\\m() : Next", ""},
        // Refused with the same error in both.
        {"s", "NewList \\items()", "NewList s\\items()", "'NewList' syntax is: NewList Name()."},
        {"s", "NewMap \\m()", "NewMap s\\m()", "'NewMap' syntax is: NewMap Name([NbSlots])."},
        {"s", "n = OffsetOf(\\x)", "n = OffsetOf(s\\x)", "Structure not found: s."},
        {"s", "ForEach \\x", "ForEach s\\x", "A list or a map is expected after 'ForEach'."},
        {"rows(0)", "Dim \\arr(5)", "Dim rows(0)\\arr(5)", "Garbage at the end of the line."},
        {"rows(0)", "n = SizeOf(\\x)", "n = SizeOf(rows(0)\\x)",
         "A declared variable or structure is expected for SizeOf()."},
        // A "\" after a blank begins a field access, as after a keyword.
        {"s", "n = s \\x", "n = s s\\x", "'s' is not a valid operator."},
    };
    const std::string form_line = "Line " + std::to_string(declaration_lines() + 2) + " - ";
    for (const char* compiler : compilers) {
        for (const Form& form : forms) {
            std::string with_source =
                declarations + "With " + form.base + "\n" + form.with_form + "\nEndWith\n";
            std::string written_source = declarations + "\n" + form.written_form + "\n\n";
            std::string with_result = result_line(compile_source(with_source, "/CHECK", compiler).output);
            std::string written_result = result_line(compile_source(written_source, "/CHECK", compiler).output);
            std::string wanted = form.message[0] ? "Error: " + form_line + form.message
                                                 : passed;
            EXPECT_EQ(with_result, wanted) << compiler << "\n" << with_source;
            EXPECT_EQ(written_result, wanted) << compiler << "\n" << written_source;
        }
    }
}

TEST_F(WithBaseCheckCli, ErrorsAreReportedWhereTheyStand) {
    const int with_line = declaration_lines() + 1;
    struct Case {
        std::string source;
        std::string message;
    } cases[] = {
        // The statements after EndWith on its line are read without the base.
        {declarations + "With s\n\\x = 1 : EndWith : \\x = 2\n", "Line " + std::to_string(with_line + 1) + " - Syntax error."},
        // An error on the second physical line of a continued statement.
        {declarations + "With s\ny = \\x +\n    zz(3)\nEndWith\n",
         "Line " + std::to_string(with_line + 2) + " - zz() is not a function, array, list, map or macro."},
        // An error in the third statement of a macro expansion.
        {declarations + "Macro M(a)\n  a = 1 : \\x = 2 : qq(\nEndMacro\nWith s\nM(\\x)\nEndWith\n",
         "at line 3 of the expanded macro (Macro.out)"},
    };
    for (const char* compiler : compilers) {
        for (const Case& c : cases) {
            std::string output = compile_source(c.source, "/CHECK", compiler).output;
            EXPECT_TRUE(contains(output, c.message)) << compiler << "\n" << c.source << "\n" << output;
        }
    }
}

}  // namespace
