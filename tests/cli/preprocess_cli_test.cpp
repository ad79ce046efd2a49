// Syntax checks (/CHECK) by the laid-out zdcompiler of programs built from
// compiler directives, macros, constants and modules.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "cli_test_support.h"

namespace {

// Fixture that adds helpers to run a compiler's /PREPROCESS pass and read back the file it writes;
// the check, write, path and compile_source calls come from CompilerFolderTest.
class PreprocessCli : public CompilerFolderTest {
protected:
    // Runs "<compiler> main.zd /PREPROCESS out.zd <switches>" and returns out.zd.
    std::string preprocess(const std::string& program, const std::string& source, const std::string& switches = "")
    {
        write("main.zd", source);
        // Deleting any earlier out.zd means a run that writes nothing gives read() an empty
        // string, not the previous test's output.
        std::remove((folder + "/out.zd").c_str());
        // Compiler output is thrown away, so a failure shows only as the exit status below.
        std::string command = "cd '" + folder + "' && '" + program + "' main.zd /PREPROCESS out.zd " + switches +
                              " </dev/null >/dev/null 2>&1";
        // EXPECT rather than ASSERT, so the file is still read and compared after a failed run.
        EXPECT_EQ(std::system(command.c_str()), 0) << program;
        return read("out.zd");
    }

    std::string read(const std::string& name)
    {
        // Binary mode keeps every byte, so a byte-order mark or a '\r' reaches the comparisons as
        // written.
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(PreprocessCli, DirectivesMacrosAndModulesPassTogether)
{
    // The source has 18 lines, each ending in a line break, yet the report below says 19: the
    // count runs one past the last line break.
    CompilerRun r = check("DeclareModule Config\n"
                  "  #Level = 2\n"
                  "  Macro Define(name, value = 1) : #name#_Set = value : EndMacro\n"
                  "EndDeclareModule\n"
                  "Module Config\n"
                  "EndModule\n"
                  "UseModule Config\n"
                  "CompilerSelect #Level\n"
                  "  CompilerCase 1\n"
                  "    CompilerError \"wrong case\"\n"
                  "  CompilerCase 2\n"
                  "    Define(Two, 2)\n"
                  "  CompilerDefault\n"
                  "    CompilerError \"no case\"\n"
                  "CompilerEndSelect\n"
                  "CompilerIf #Two_Set <> 2\n"
                  "  CompilerError \"macro lost its argument\"\n"
                  "CompilerEndIf\n");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(ends_with(r.output, "Syntax check finished without error (19 lines).\n")) << r.output;
}

TEST_F(PreprocessCli, CompilerErrorStopsWithItsText)
{
    CompilerRun r = check("#Version = 3\n\nCompilerIf #Version < 4\n  CompilerError \"Version 4 needed\"\nCompilerEndIf\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(ends_with(r.output, "Error: Line 4 - Version 4 needed\n")) << r.output;
}

TEST_F(PreprocessCli, ErrorInsideAnExpansionWritesMacroOut)
{
    CompilerRun r = check("Macro Pair(a, b)\n  #First = a\n  #Second = a / b\nEndMacro\nPair(1, 0)\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(ends_with(r.output, "Error: Line 5 - Division by 0 forbidden.\n"
                                    "at line 2 of the expanded macro (Macro.out)\n"))
        << r.output;
    EXPECT_EQ(read("Macro.out"), "#First = 1\n#Second = 1 / 0");
}

TEST_F(PreprocessCli, UnclosedSectionsAreReported)
{
    // Only the message text is searched for, since the test fixes no line prefix or position for
    // it.
    CompilerRun r = check("CompilerIf 1\n#A = 1\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("'CompilerIf' without 'CompilerEndIf'."), std::string::npos) << r.output;

    r = check("DeclareModule Half\nEndDeclareModule\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(ends_with(r.output, "Error: Module 'Half' has been only declared (Module/EndModule part missing).\n"))
        << r.output;
}

TEST_F(PreprocessCli, PreprocessedSourceKeepsProcedureBodiesInPlace)
{
    const std::string source = "Macro Twice(v) : (v) * 2 : EndMacro\n"
                               "Procedure.l F(a)\n  b = Twice(a)\n  ProcedureReturn b\nEndProcedure\n"
                               "Procedure Unused()\n  c = 1\nEndProcedure\nx = F(3)\n";
    // The macro's body vanishes from its definition, colon-separated statements and indentation
    // are split into plain lines, Twice(a) is expanded in place, and the unused procedure stays.
    const std::string expected = "Macro Twice(v) \nEndMacro\n"
                                 "Procedure.l F(a)\nb = (a) * 2\nProcedureReturn b\nEndProcedure\n"
                                 "Procedure Unused()\nc = 1\nEndProcedure\nx = F(3)\n";
    // The whole file is the source: no generated line may come along. It
    // starts with a byte-order mark, so that its literals are read back as
    // the UTF-8 they are.
    for (const char* program : {"zdcompiler", "zdcompilerc"}) {
        std::string path = std::string(ZANDREL_HOME) + "/Compilers/" + program;
        EXPECT_EQ(preprocess(path, source), "\xEF\xBB\xBF" + expected) << program;
        // A source that already starts with a byte-order mark gets exactly one, and the UTF-8
        // bytes of the literal pass through unchanged.
        EXPECT_EQ(preprocess(path, "\xEF\xBB\xBFs$ = \"caf\xC3\xA9\"\n"), "\xEF\xBB\xBFs$ = \"caf\xC3\xA9\"\n") << program;
    }
}

TEST_F(PreprocessCli, PreprocessedSourceStandsAloneWithoutItsIncludeFiles)
{
    // inc2.zdi is named twice through XIncludeFile, so Tri must be defined only once in the
    // output.
    const std::string source = "IncludeFile \"inc1.zdi\"\n"
                               "XIncludeFile \"inc2.zdi\" : x = 1\n"
                               "XIncludeFile \"inc2.zdi\"\n"
                               "End Dbl(3) + Tri(x)\n";
    for (const char* program : {"zdcompiler", "zdcompilerc"}) {
        for (const char* switches : {"", "/COMMENTED"}) {
            // Both include files are written again on each pass, because each pass deletes them
            // before compiling back.
            write("inc1.zdi", "Procedure.l Dbl(v)\n  ProcedureReturn v * 2\nEndProcedure\n");
            write("inc2.zdi", "Procedure.l Tri(v)\n  ProcedureReturn v * 3\nEndProcedure\n");
            std::string text = preprocess(laid_out_compiler(program), source, switches);
            // The include lines stay as comments beside the lines they brought.
            EXPECT_NE(text.find("; IncludeFile \"inc1.zdi\"\n"), std::string::npos) << program << switches << text;
            EXPECT_NE(text.find("Procedure.l Dbl(v)\n"), std::string::npos) << program << switches << text;
            // Written as it stands in both compilers, commented or not.
            EXPECT_EQ(text.find('\r'), std::string::npos) << program << switches;
            // Compiled back with the include files gone: each procedure once.
            std::remove(path("inc1.zdi").c_str());
            std::remove(path("inc2.zdi").c_str());
            // With the includes gone, this check passes only if the preprocessed text carries Dbl
            // and Tri itself.
            CompilerRun r = compile_source(text, "/CHECK", program);
            EXPECT_EQ(r.exit_code, 0) << program << switches << r.output << text;
            EXPECT_TRUE(contains(r.output, "Syntax check finished without error")) << program << switches << r.output;
        }
    }
}

TEST_F(PreprocessCli, LabelsKeepTheirColonAndTheFileCompilesBack)
{
    const std::string source = "Top:\nProcedure P()\n  Inner: x = 1\nEndProcedure\nIf 0 : Goto Top : EndIf\n";
    // "Inner: x = 1" is split after the label's colon. The If line becomes three lines, each
    // keeping the space that stood before its ':'.
    const std::string expected = "Top:\nProcedure P()\nInner:\nx = 1\nEndProcedure\nIf 0 \nGoto Top \nEndIf\n";
    for (const char* program : {"zdcompiler", "zdcompilerc"}) {
        std::string text = preprocess(laid_out_compiler(program), source);
        EXPECT_EQ(text, "\xEF\xBB\xBF" + expected) << program;
        CompilerRun r = compile_source(text, "/CHECK", program);
        EXPECT_EQ(r.exit_code, 0) << program << r.output;
    }
}

TEST_F(PreprocessCli, AFileThatCannotBeCreatedIsNamed)
{
    for (const char* program : {"zdcompiler", "zdcompilerc"}) {
        write("main.zd", "x = 1\n");
        // Standard output is kept this time, so the error text is captured along with the exit
        // status.
        std::string command = "cd " + shell_quoted(folder) + " && " + shell_quoted(laid_out_compiler(program)) +
                              " main.zd /QUIET /PREPROCESS /nonexistent-folder/x.zd </dev/null 2>&1";
        CompilerRun r{"", -1};
        r.output = run_shell(command, &r.exit_code);
        EXPECT_EQ(r.exit_code, 1) << program;
        // The path appears in the message with its '/' separators shown as '\'.
        EXPECT_EQ(r.output, "Error: Can't create file '\\nonexistent-folder\\x.zd'.\n") << program;
    }
}

}  // namespace
