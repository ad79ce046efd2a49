// Syntax checks (/CHECK) by the laid-out zdcompiler on small programs made
// of the statements the front end reads today, and /CONSTANT definitions.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cli_test_support.h"

namespace {

// run quotes every argument, runs the laid-out zdcompiler in the test folder with no input, and
// captures standard output and standard error together.
class CheckCli : public CompilerFolderTest {
protected:
    CompilerRun run(const std::vector<std::string>& arguments)
    {
        std::string command = "cd " + shell_quoted(folder) + " && " + shell_quoted(laid_out_compiler("zdcompiler"));
        for (const std::string& a : arguments) command += " " + shell_quoted(a);
        command += " </dev/null 2>&1";
        CompilerRun result{"", -1};
        result.output = run_shell(command, &result.exit_code);
        return result;
    }
};

TEST_F(CheckCli, CleanProgramPrintsTheLineCount)
{
    // All four lines count, the comment line included.
    CompilerRun r = check("; a comment\nEnableExplicit : DisableExplicit\nEnableASM\nDisableASM");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(ends_with(r.output, "Starting syntax check...\nSyntax check finished without error (4 lines).\n"))
        << r.output;
    // Nothing is written by a syntax check.
    EXPECT_FALSE(std::ifstream(folder + "/zandrel.asm").good());
}

TEST_F(CheckCli, ErrorIsReportedOnceWithItsLine)
{
    CompilerRun r = check("; x\n\n= 5\n= 6\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(ends_with(r.output, "Error: Line 3 - Syntax error.\n")) << r.output;
    // find and rfind meet only when "Error:" occurs once. The ends_with check above ensures it
    // occurs at all.
    EXPECT_EQ(r.output.find("Error:"), r.output.rfind("Error:"));
}

TEST_F(CheckCli, ErrorInAContinuedLineNamesItsPhysicalLine)
{
    CompilerRun r = check("EnableASM\nx$ = \"abc +\n  def\"\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(ends_with(r.output, "Error: Line 2 - Unfinished double quote.\n")) << r.output;
}

TEST_F(CheckCli, StatementsMustStartWithANameOrSymbol)
{
    CompilerRun r = check("5 + 3\n");
    EXPECT_TRUE(ends_with(r.output, "Error: Line 1 - Syntax error.\n")) << r.output;
    r = check("EnableASM 1\n");
    EXPECT_TRUE(ends_with(r.output, "Error: Line 1 - Garbage at the end of the line.\n")) << r.output;
}

TEST_F(CheckCli, IncludeFilesAndTheirErrors)
{
    write("inc.zd", "; included\nEnableASM\n");
    write("sub/other.zd", "");
    std::system(("mkdir -p " + shell_quoted(folder + "/sub")).c_str());
    // The sub folder exists before this write, so other.zd is found through IncludePath.
    write("sub/other.zd", "; in a sub folder\n");
    CompilerRun r = check("IncludeFile \"inc.zd\"\nXIncludeFile \"inc.zd\"\nIncludePath \"sub\"\n"
                       "IncludeFile \"other.zd\"\n");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    // XIncludeFile skips a file that was included already.
    size_t first = r.output.find("Including source: inc.zd\n");
    EXPECT_NE(first, std::string::npos) << r.output;
    // Searching again from just past the first match finds any second report of the same file.
    EXPECT_EQ(r.output.find("Including source: inc.zd\n", first + 1), std::string::npos);
    EXPECT_NE(r.output.find("Including source: other.zd\n"), std::string::npos);
    EXPECT_NE(r.output.find("Syntax check finished without error (10 lines).\n"), std::string::npos) << r.output;

    write("bad.zd", "; fine\n\n=\n");
    r = check("IncludeFile \"bad.zd\"\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("Error: in included file '"), std::string::npos) << r.output;
    EXPECT_TRUE(ends_with(r.output, "bad.zd'\nLine 3 - Syntax error.\n")) << r.output;

    r = check("\nIncludeFile \"missing.zd\"\n");
    EXPECT_NE(r.output.find("Error: Line 2 - File not found ("), std::string::npos) << r.output;
    r = check("IncludeFile \"\"\n");
    EXPECT_NE(r.output.find("File not found ("), std::string::npos) << r.output;
    r = check("IncludeFile\n");
    EXPECT_TRUE(ends_with(r.output, "Only a literal string can be put after 'IncludeFile'.\n")) << r.output;
}

// A report that would not fit keeps its line and message whole and shows
// the end of the include file's name.
TEST_F(CheckCli, ErrorInAnIncludeFileWithALongPathKeepsItsLine)
{
    std::string folders;
    // Twelve folders of 60 characters plus a slash make a path of 732 characters before "x.zdi".
    for (int i = 0; i < 12; i++) folders += std::string(60, 'f') + "/";
    ASSERT_EQ(std::system(("mkdir -p " + shell_quoted(path(folders))).c_str()), 0);
    write(folders + "x.zdi", "x = )\n");
    CompilerRun r = check("IncludeFile \"" + folders + "x.zdi\"\n");
    EXPECT_EQ(r.exit_code, 1);
    // The shortened name keeps its last folder and file name, shown with a backslash separator,
    // and the line and message stay whole.
    EXPECT_TRUE(ends_with(r.output, std::string(60, 'f') + "\\x.zdi'\nLine 1 - Syntax error.\n")) << r.output;
    EXPECT_TRUE(contains(r.output, "Error: in included file '...")) << r.output;
}

TEST_F(CheckCli, ByteOrderMarkAndEditorOptionsTail)
{
    // The byte order mark is skipped, and the "; IDE Options" tail is not counted, so only the two
    // lines before it count.
    CompilerRun r = check("\xEF\xBB\xBF; text\r\nEnableASM\r\n; IDE Options = x\r\n; Folding");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("(2 lines)"), std::string::npos) << r.output;
}

TEST_F(CheckCli, ConstantOptions)
{
    write("main.zd", "; nothing\n");
    CompilerRun r = run({"/CHECK", "main.zd", "/CONSTANT", "ZD_Compiler_OS=3"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("Can't define a value for a built-in constant: ZD_Compiler_OS\n"), std::string::npos)
        << r.output;
    r = run({"/CHECK", "main.zd", "/CONSTANT", "zd_compiler_file=x"});
    // The lower-case spelling is refused too, so built-in names are matched without regard to
    // case.
    EXPECT_NE(r.output.find("Can't define a value for a built-in constant: zd_compiler_file\n"), std::string::npos);
    r = run({"/CHECK", "main.zd", "/CONSTANT", "=5"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("A constant name must be specified after "), std::string::npos) << r.output;
    r = run({"/CHECK", "main.zd", "/CONSTANT", "NAME"});
    EXPECT_NE(r.output.find("Error in constant definition: NAME.\n"), std::string::npos) << r.output;
    // Twenty nines exceed the 64-bit range (about 1.8e19), so the definition is refused. Below,
    // 5000000000 is accepted even though it exceeds 32 bits.
    r = run({"/CHECK", "main.zd", "/CONSTANT", "BIG=99999999999999999999"});
    EXPECT_NE(r.output.find("Error in constant definition: BIG=99999999999999999999.\n"), std::string::npos)
        << r.output;
    // An empty value, a lone "-", and text that is not a number are all accepted as definitions.
    for (const char* good : {"A=12", "B=1.5", "C=1.5.2", "D=abc", "E=", "F=-7", "G=-", "H=5000000000"}) {
        r = run({"/CHECK", "main.zd", "/CONSTANT", good});
        EXPECT_EQ(r.exit_code, 0) << good << "\n" << r.output;
    }
    // The short switch -co accepts the same definition twice when the value is the same.
    r = run({"/CHECK", "main.zd", "-co", "A=1", "-co", "A=1"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

// A definition the constant table refuses stops the run with the table's
// reason, in both compilers, before anything is compiled.
TEST_F(CheckCli, RefusedConstantDefinitionsSayWhy)
{
    write("main.zd", "; nothing\n");
    struct Case {
        std::vector<std::string> definitions;
        const char* message;
    };
    // A definition that differs in value, a name starting with a digit, and a numeric value for a
    // string name are each refused with the table's own text.
    const Case cases[] = {
        {{"A=1", "A=2"}, "Constant already declared with a different value: #A.\n"},
        {{"1A=1"}, "A constant name needs to start with a character (a-z or _).\n"},
        {{"B$=5"}, "A numeric value can't be assigned to a string constant.\n"},
    };
    for (const char* compiler : {"zdcompiler", "zdcompilerc"}) {
        for (const Case& c : cases) {
            std::string command = "cd " + shell_quoted(folder) + " && " + shell_quoted(laid_out_compiler(compiler)) +
                                  " main.zd /CONSOLE";
            for (const std::string& definition : c.definitions) command += " -co " + shell_quoted(definition);
            CompilerRun r{"", -1};
            r.output = run_shell(command + " </dev/null 2>&1", &r.exit_code);
            EXPECT_EQ(r.exit_code, 1) << compiler << " " << c.message;
            // The output is compared whole, so nothing may be printed besides the reason.
            EXPECT_EQ(r.output, c.message) << compiler;
        }
    }
}

}  // namespace
