// Golden C text of the debugger support and of the data statements in the
// C back end: line markers and the two line tables, Debug printers,
// CallDebugger, the debugger's head, variables, support code and banks;
// Data values in zd_data, data labels, Read, Restore, Swap. Whole files are
// written by the C file writer and compiled by clang as the gcc stand-in
// runs it.
#include <cstring>
#include <string>

#include "backend_c/c_compile_program.h"
#include "backend_c/c_data_statements.h"
#include "backend_c/c_debugger.h"
#include "backend_c/c_program_file.h"
#include "c_test_support.h"
#include "frontend/expressions.h"
#include "frontend/labels.h"

namespace {

class CDebuggerTest : public CBackendTest {
protected:
    // SetUp calls fresh_compilation with no argument, so every test starts with the debugger off
    // and must call fresh_compilation(1) itself to turn it on.
    void SetUp() override
    {
        CBackendTest::SetUp();
        fresh_compilation();
    }
    void TearDown() override
    {
        // The option and position globals are shared by the whole compiler, so they are zeroed
        // here; a test that left line_numbering or a file index set would change every marker the
        // next test expects.
        debugger_enabled = 0;
        debugger_code = 0;
        line_numbering = 0;
        console_mode = 0;
        output_file = nullptr;
        current_line = 0;
        current_file_index = 0;
        continuation_count = 0;
        CBackendTest::TearDown();
        // Program output is reset after the base class's TearDown, which empties the line tables
        // and banks the finished test filled.
        c_reset_program_output();
    }

    void fresh_compilation(int with_debugger = 0)
    {
        // Compiler, statement, expression and program output state are all cleared, so labels,
        // constants and tables from an earlier compile in the same test do not carry into the next
        // one.
        compiler_reset();
        reset_statement_state();
        c_reset_expression_state();
        c_reset_program_output();
        clear_error_state();
        clear_output();
        // Both the debugger option and the debugger code flag follow the argument; tests that want
        // other combinations change debugger_code or line_numbering afterwards.
        debugger_enabled = uint8_t(with_debugger);
        debugger_code = uint8_t(with_debugger);
        console_mode = 1;
        // output_file is a plain char pointer, so the literal's const is cast away.
        output_file = const_cast<char*>("prog.exe");
        current_line = 0;
        current_file_index = 0;
        continuation_count = 0;
    }

    // Compiles each statement (one per line, its number as the line) and
    // returns all the code written, or "error <n>".
    std::string compile(const std::string& statements)
    {
        clear_error_state();
        std::string code;
        int64_t before = 0;
        std::string failure = compile_each_line(
            statements,
            [&](int32_t line) {
                // Before each line the current output offset is saved and the line's number made
                // current, so only text written for that line is appended afterwards and output
                // written before this call stays out of the result.
                before = output_write_pointer - output_buffer_start;
                current_line = line;
            },
            [&] { code.append(output_buffer_start + before, output_write_pointer); });
        // A non-empty failure from compile_each_line replaces the code; statements are numbered
        // from 0, as the expected DBG_Check(0) lines show.
        return failure.empty() ? code : failure;
    }

    // The data buffer holds the zd_data initializer as written so far, still without its closing
    // brace.
    std::string data_text() const { return std::string(data_buffer_start, data_write_pointer); }

    // The whole C file as the writer writes it, after the main code.
    std::string finished_file()
    {
        // The program must be finished before the file is written so that the closing parts of the
        // tables and banks are in the text read back.
        c_finish_program(current_operand);
        TemporaryFolder folder;
        // An empty path means no temporary folder could be made; returning "" makes the later
        // content checks fail.
        if (folder.path().empty()) return "";
        std::string path = folder.path() + "/zandrel.c";
        c_write_output_file(path.c_str(), 0);
        return read_whole_file(path);
    }

    // clang with the gcc stand-in's target on a whole file; "" when it
    // compiles, else its messages.
    static std::string compile_with_clang(const std::string& file) { return clang_messages(file); }

    static bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

// ---------------------------------------------------------------------------
// Line markers and line tables

TEST_F(CDebuggerTest, LineMarkersByOption)
{
    fresh_compilation(1);
    line_numbering = 1;
    current_line = 12;
    c_emit_line_marker("DBL");
    EXPECT_EQ(output(), "ZD_DEBUGGER_LineNumber=13;\nDBG_Check(12);\n");

    // Line 5 of the first included file.
    clear_output();
    // The file index sits in the bits from 20 up: (1 << 20) + 5 = 1048581 for the check, plus one
    // for the stored line number.
    current_file_index = 1;
    current_line = 5;
    c_emit_line_marker("DBL");
    EXPECT_EQ(output(), "ZD_DEBUGGER_LineNumber=1048582;\nDBG_Check(1048581);\n");

    // Continuation lines count into the code.
    clear_output();
    current_file_index = 0;
    current_line = 7;
    continuation_count = 2;
    line_numbering = 0;
    c_emit_line_marker("DBL");
    EXPECT_EQ(output(), "DBG_Check(9);\n");

    // Nothing without either option; nothing while output is off.
    clear_output();
    debugger_code = 0;
    c_emit_line_marker("DBL");
    EXPECT_EQ(output(), "");
    debugger_code = 1;
    // A no_output_depth above zero suppresses the marker even with debugger code on; it is set
    // back at once so the fixture's later output is not lost.
    no_output_depth = 1;
    c_emit_line_marker("DBL");
    no_output_depth = 0;
    EXPECT_EQ(output(), "");
}

TEST_F(CDebuggerTest, ListAndMapElementsAreCheckedAndThePurifierLooksAfterThem)
{
    fresh_compilation(1);
    // The purifier flag is turned off right after compiling because TearDown does not reset it.
    purifier_enabled = 1;
    std::string code = compile("NewList l.l()\nl() = 4\nx = 1\nNewMap m.l()\nm(\"a\") = x");
    purifier_enabled = 0;
    // Each element store is followed by a purifier check before the next line's marker, while the
    // plain assignment x = 1 gets none.
    EXPECT_TRUE(contains(code, "(*(int*)&t_l.b->c)=4;\nZD_PURIFIER_Check(0,0,0);\nDBG_Check(2);\nv_x=1;\nDBG_Check(3);\n"))
        << code;
    // A keyed access first checks that the map was created.
    EXPECT_TRUE(contains(code, "SYS_CheckMap(m_m.a);\nint* r0=(int*)ZD_GetMapElement(m_m.a,_S1);\n(*r0)=v_x;\n"
                               "ZD_PURIFIER_Check(0,0,0);\n"))
        << code;
}

TEST_F(CDebuggerTest, DisableDebuggerKeepsTheLineStoreOnly)
{
    fresh_compilation(1);
    line_numbering = 1;
    std::string code = compile("a.i = 1\nDisableDebugger\na = 2\nEnableDebugger\na = 3");
    EXPECT_EQ(code,
              "ZD_DEBUGGER_LineNumber=1;\nDBG_Check(0);\nv_a=1;\n"
              "ZD_DEBUGGER_SetLine(1);\n"
              "ZD_DEBUGGER_LineNumber=3;\nv_a=2;\n"
              "ZD_DEBUGGER_LineNumber=5;\nDBG_Check(4);\nv_a=3;\n");
}

TEST_F(CDebuggerTest, ValidLinesRowsAndTableHead)
{
    fresh_compilation(1);
    // With the row count started at -1, the first row holds entries 0 to 65 and each later row 65
    // entries, so the second ends at 130.
    c_valid_lines_row_count = -1;
    for (int32_t line = 0; line < 140; line++) {
        current_line = line;
        c_add_debugger_line_entry();
    }
    std::string table(valid_lines_buffer->start, valid_lines_buffer->write);
    ASSERT_EQ(table.rfind("\nint ZD_DEBUGGER_ValidLines[]={0,1,2,", 0), 0u);
    // The first row holds 66 entries, the next ones 65.
    size_t first_feed = table.find('\n', 1);
    ASSERT_NE(first_feed, std::string::npos);
    // The seven characters ending at the first line feed show 65 as the first row's last entry.
    EXPECT_EQ(table.substr(first_feed - 6, 7), "64,65,\n");
    size_t second_feed = table.find('\n', first_feed + 1);
    EXPECT_EQ(table.substr(first_feed + 1, 4), "66,6");
    EXPECT_EQ(table.substr(second_feed - 4, 5), "130,\n");

    // A new compilation starts the table again; the row count goes on.
    c_reset_program_output();
    // After the reset only the table's opening text is left in the buffer.
    std::string head(valid_lines_buffer->start, valid_lines_buffer->write);
    EXPECT_EQ(head, "\nint ZD_DEBUGGER_ValidLines[]={");
}

TEST_F(CDebuggerTest, CodeContextRecords)
{
    fresh_compilation(1);
    current_line = 3;
    c_add_code_context_entry(1, "Main");
    current_file_index = 2;
    current_line = 0x1234;
    c_add_code_context_entry(6, "");
    std::string table(code_context_buffer->start, code_context_buffer->write);
    EXPECT_EQ(table,
              "\nunsigned char ZD_DEBUGGER_CodeContextBank[]={"
              "3,0,0,0,1,77,97,105,110,0,"
              "52,18,32,0,6,0,");
    // Bytes above 127 are written unsigned.
    c_reset_program_output();
    current_file_index = 0;
    current_line = 0;
    // A two-byte UTF-8 name must come out as 195,169, not as negative char values.
    c_add_code_context_entry(3, "\xC3\xA9");
    table.assign(code_context_buffer->start, code_context_buffer->write);
    EXPECT_TRUE(contains(table, "0,0,0,0,3,195,169,0,")) << table;
}

// ---------------------------------------------------------------------------
// Debug, DebugLevel, CallDebugger

TEST_F(CDebuggerTest, DebugPrintersByValueKind)
{
    fresh_compilation(1);
    // Each compile call numbers its lines from 0 again, so every snippet starts with DBG_Check(0);
    // the float and double assignments show integer literals written as 1.0 and 2.0.
    EXPECT_EQ(compile("a.i = 2\nf.f = 1\nd.d = 2"), "DBG_Check(0);\nv_a=2;\nDBG_Check(1);\nv_f=1.0;\nDBG_Check(2);\nv_d=2.0;\n");
    // Each Debug wraps its printer in a push and pop of the string base position and casts the
    // value to the printer's type.
    EXPECT_EQ(compile("Debug a"), "DBG_Check(0);\nSYS_PushStringBasePosition();\nZD_DEBUGGER_PrintQuad((quad)v_a);\n"
                                  "SYS_PopStringBasePositionUpdate();\n");
    EXPECT_EQ(compile("Debug f"), "DBG_Check(0);\nSYS_PushStringBasePosition();\nZD_DEBUGGER_PrintFloat((float)v_f);\n"
                                  "SYS_PopStringBasePositionUpdate();\n");
    EXPECT_EQ(compile("Debug d"), "DBG_Check(0);\nSYS_PushStringBasePosition();\nZD_DEBUGGER_PrintDouble((double)v_d);\n"
                                  "SYS_PopStringBasePositionUpdate();\n");
    // A constant expression is folded before printing: 7 * 6 is written as 42.
    EXPECT_EQ(compile("Debug 7 * 6"), "DBG_Check(0);\nSYS_PushStringBasePosition();\nZD_DEBUGGER_PrintQuad((quad)42);\n"
                                      "SYS_PopStringBasePositionUpdate();\n");
    // A decimal literal goes to the double printer.
    EXPECT_EQ(compile("Debug 2.5"), "DBG_Check(0);\nSYS_PushStringBasePosition();\nZD_DEBUGGER_PrintDouble((double)2.5);\n"
                                    "SYS_PopStringBasePositionUpdate();\n");
    std::string literal = compile("Debug \"text\"");
    EXPECT_TRUE(contains(literal, "ZD_DEBUGGER_PrintString(_S")) << literal;
}

TEST_F(CDebuggerTest, DebugFloatConstantsInTheirPrinterForm)
{
    fresh_compilation(1);
    // The operand is set by hand to a float constant: the float printer writes the exact decimal
    // value of 0.1 rounded to single precision, the double printer writes 0.1 as it is.
    current_operand.kind = OPERAND_CONSTANT;
    current_operand.flags = OP_FLOAT;
    current_operand.constant_float = 0.1;
    c_emit_debug_print_float(current_operand, expression_mode);
    c_emit_debug_print_double(current_operand, expression_mode);
    // Clearing the flags makes the same operand an integer constant, so the quad printer writes
    // constant, not constant_float.
    current_operand.flags = 0;
    current_operand.constant = -5;
    c_emit_debug_print_quad(current_operand, expression_mode);
    EXPECT_EQ(output(),
              "ZD_DEBUGGER_PrintFloat((float)0.100000001490116119384765625);\n"
              "ZD_DEBUGGER_PrintDouble((double)0.1);\n"
              "ZD_DEBUGGER_PrintQuad((quad)-5);\n");
}

TEST_F(CDebuggerTest, DebugAboveTheLevelLeavesNoTrace)
{
    fresh_compilation(1);
    // DebugLevel itself writes no code; it stays set across the following compile calls in this
    // test.
    EXPECT_EQ(compile("a.i = 1\nDebugLevel 1"), "DBG_Check(0);\nv_a=1;\n");
    // A Debug whose level 2 is above the set level 1 writes nothing at all, not even its line
    // marker.
    EXPECT_EQ(compile("Debug a, 2"), "");
    EXPECT_EQ(compile("Debug a, 1"), "DBG_Check(0);\nSYS_PushStringBasePosition();\nZD_DEBUGGER_PrintQuad((quad)v_a);\n"
                                     "SYS_PopStringBasePositionUpdate();\n");
}

TEST_F(CDebuggerTest, DebugWithoutTheDebuggerWritesAndReportsNothing)
{
    fresh_compilation(0);
    // Without the debugger the Debug expression is not compiled, so the undefined name in it sets
    // no error number.
    EXPECT_EQ(compile("Debug undefined_name + \"x\""), "");
    EXPECT_EQ(error_number, 0);
}

TEST_F(CDebuggerTest, CallDebugger)
{
    fresh_compilation(1);
    // CallDebugger becomes a Break call only with the debugger; without it the line writes
    // nothing.
    EXPECT_EQ(compile("CallDebugger"), "DBG_Check(0);\nZD_DEBUGGER_Break(0);\n");
    fresh_compilation(0);
    EXPECT_EQ(compile("CallDebugger"), "");
}

// ---------------------------------------------------------------------------
// Head, variables, support code

TEST_F(CDebuggerTest, DefinesOnlyWithTheDebugger)
{
    fresh_compilation(0);
    c_emit_debugger_defines();
    EXPECT_EQ(output(), "");
    fresh_compilation(1);
    c_emit_debugger_defines();
    std::string head = output();
    // The head starts with the error codes, numbered from 1, and goes on to the integer typedef,
    // the runtime declarations and a DBG_Check wrapper that passes 0 as the second argument.
    EXPECT_EQ(head.rfind("#define DBG_ZeroDivideError 1\n", 0), 0u);
    EXPECT_TRUE(contains(head, "#define DBG_StructureArrayOufOfBoundError 6\n#define DBG_NegativeArraySizeError 7\n"));
    EXPECT_TRUE(contains(head, "#define DBG_MapUninitializedError 12\ntypedef integer unsigned_integer;\n"
                               "void ZD_DEBUGGER_Start(unsigned_integer StackPosition, int Flags);\n"));
    EXPECT_TRUE(contains(head, "void ZD_DEBUGGER_SetLine(int LineNumber);\n"
                               "M_SYSFUNCTION(void) SYS_CheckArray(integer *ArrayAddress, integer Index);\n"));
    EXPECT_TRUE(contains(head, "void ZD_PURIFIER_Check(int **GlobalMap, int *LocalOffsetMap, const char *Stack);\n"
                               "void DBG_Check(int Line) { ZD_DEBUGGER_Check(Line, 0); }\n"));
}

TEST_F(CDebuggerTest, VariablesByOption)
{
    fresh_compilation(0);
    // With no option the variables are placeholders: LineNumber starts at -1, IncludedFiles is a
    // plain int and FileName a null pointer.
    c_emit_debugger_variables();
    EXPECT_EQ(output(),
              "volatile int ZD_DEBUGGER_LineNumber=-1;\nvolatile int ZD_DEBUGGER_IncludedFiles=0;\n"
              "char *ZD_DEBUGGER_FileName=0;\n");

    // Line numbering alone: file parts only.
    clear_output();
    line_numbering = 1;
    source_file = const_cast<char*>("C:\\work\\game.zd");
    // Line numbering alone keeps only the name after the last backslash, and the included-files
    // list holds just its closing 0.
    c_emit_debugger_variables();
    EXPECT_EQ(output(),
              "volatile int ZD_DEBUGGER_LineNumber=0;\nvolatile int ZD_DEBUGGER_NbIncludedFiles=0;\n"
              "const char ZD_DEBUGGER_FileName[]=\"game.zd\";\nchar *ZD_DEBUGGER_IncludedFiles[]={\n0};\n");

    // The debugger: full paths with doubled backslashes, every one in the
    // Windows form ("Z:" for a path rooted in this machine).
    fresh_compilation(1);
    line_numbering = 0;
    source_file = const_cast<char*>("C:\\work\\game.zd");
    // The folder globals are saved and restored around the call since TearDown does not reset
    // them.
    std::string saved_source_folder = main_source_folder;
    std::string saved_home = home_folder;
    // Unix-style paths, even with a trailing backslash, come out with backslashes under the Z:
    // drive.
    main_source_folder = "/home/user/project\\";
    home_folder = "/opt/zandrel/";
    c_emit_debugger_variables();
    main_source_folder = saved_source_folder;
    home_folder = saved_home;
    std::string lines = output();
    EXPECT_EQ(lines.rfind("int ZD_DEBUGGER_Control=0;\nint ZD_DEBUGGER_CurrentLine=0;\n", 0), 0u);
    EXPECT_TRUE(contains(lines, "int ZD_DEBUGGER_Unicode=1;\nint ZD_DEBUGGER_Thread=0;\nint ZD_DEBUGGER_Purifier=0;\n"
                                "int ZD_DEBUGGER_Version=610;\n"));
    EXPECT_TRUE(contains(lines, "const char ZD_DEBUGGER_FileName[]=\"C:\\\\work\\\\game.zd\";\n")) << lines;
    EXPECT_TRUE(contains(lines, "const char ZD_DEBUGGER_SourcePath[]=\"Z:\\\\home\\\\user\\\\project\\\\\";\n"
                                "const char ZD_DEBUGGER_ZandrelPath[]=\"Z:\\\\opt\\\\zandrel\\\\\";\n"))
        << lines;
    // source_file is cleared here because TearDown leaves it pointing at the literal.
    source_file = nullptr;
}

TEST_F(CDebuggerTest, SupportCodeChecksTheDataSectionEvenWithoutData)
{
    fresh_compilation(1);
    c_emit_debugger_support_code();
    std::string lines = output();
    // With no Data statement the section size is defined as 0 and DBG_CheckDataSection reports the
    // read error with no test, so any Read stops in the debugger.
    EXPECT_TRUE(contains(lines, "void DBG_FatalMessage(int ErrorCode) { ZD_DEBUGGER_ErrorCode(6, ErrorCode); "
                                "ZD_DEBUGGER_Check(-1, 0); } \n#define ZD_DATASECTION_SIZE 0\n"));
    EXPECT_TRUE(contains(lines, "void DBG_CheckDataSection() { DBG_FatalMessage(DBG_ReadDataError); }\n")) << lines;

    fresh_compilation(0);
    c_emit_debugger_support_code();
    EXPECT_EQ(output(), "");
}

// ---------------------------------------------------------------------------
// Data statements

TEST_F(CDebuggerTest, DataValuesBecomeBytesOfOneArray)
{
    fresh_compilation(0);
    // Data statements write nothing to the code; their bytes go to the data buffer little-endian:
    // byte -3 is 253, word -1000 is 0xFC18, written 24,252.
    EXPECT_EQ(compile("DataSection\nnumbers:\nData.b -3, 200\nData.w -1000\nEndDataSection"), "");
    // Each Data statement's values end with a line feed.
    EXPECT_EQ(data_text(), "unsigned char zd_data[] = {253,200\n,24,252\n");
    // data_offset counts the bytes written: 1 + 1 + 2 = 4 after the first section.
    EXPECT_EQ(data_offset, 4);
    // A second DataSection continues the array.
    EXPECT_EQ(compile("DataSection\nmore:\nData.l -70000\nData.q 5000000000\nData.f 2.5\nData.d 0.25\nEndDataSection"), "");
    // Long -70000 is 144,238,254,255, quad 5000000000 is 0x12A05F200, and float 2.5 and double
    // 0.25 appear as their IEEE bit patterns, low byte first.
    EXPECT_EQ(data_text(),
              "unsigned char zd_data[] = {253,200\n,24,252\n,144,238,254,255\n,0,242,5,42,1,0,0,0\n,0,0,32,64\n"
              ",0,0,0,0,0,0,208,63\n");
    LabelRecord* numbers = find_label("numbers");
    LabelRecord* more = find_label("more");
    ASSERT_TRUE(numbers && more);
    // Each label records the data offset at its place: numbers at 0, more at 4 where the second
    // section began.
    EXPECT_EQ(numbers->data_offset, 0);
    EXPECT_EQ(more->data_offset, 4);
}

TEST_F(CDebuggerTest, DataLiteralsAndRangeErrors)
{
    fresh_compilation(0);
    EXPECT_EQ(compile("DataSection\nData$ \"Hi\", 65\nData.a \"ok\"\nEndDataSection"), "");
    // Data$ strings are written as 16-bit characters in hex with a 0 pair after them, while Data.a
    // writes one byte per character and a 0.
    EXPECT_EQ(data_text(), "unsigned char zd_data[] = {0x48,0x0,0x69,0x0,0,0,65,0\n,111,107,0\n");
    // Each snippet stops at its first error: 256 does not fit a byte, a string is not a word
    // value, and Data after EndDataSection is outside any section.
    EXPECT_EQ(compile("DataSection\nData.b 256"), "error " + std::to_string(ERROR_BYTE_OVERFLOW));
    EXPECT_EQ(compile("DataSection\nData.w \"x\""), "error " + std::to_string(ERROR_SYNTAX));
    EXPECT_EQ(compile("EndDataSection\nData.l 1"), "error " + std::to_string(ERROR_DATA_OUTSIDE_DATASECTION));
}

TEST_F(CDebuggerTest, LabelsAfterTheLastValueGetTheFinalOffset)
{
    fresh_compilation(0);
    // A label after the last value gets the offset past it, 2 * 4 = 8, and Restore points the data
    // pointer at that offset through the label's define.
    EXPECT_EQ(compile("DataSection\nfirst:\nData.l 1, 2\nlast:\nEndDataSection\nRestore last"),
              "zd_datapointer=&zd_data[l_last];\n");
    std::string file = finished_file();
    EXPECT_TRUE(contains(file, "#define l_first 0\n#define la_l_first (&zd_data[0])\n"
                               "#define l_last 8\n#define la_l_last (&zd_data[8])\n")) << file;
    EXPECT_TRUE(contains(file, "unsigned char zd_data[] = {1,0,0,0,2,0,0,0\n};")) << file;
    // Data labels become defines, not C labels.
    EXPECT_FALSE(contains(file, "l_last:"));
    EXPECT_EQ(compile_with_clang(file), "");
}

TEST_F(CDebuggerTest, ReadLinesByTypeAndRounding)
{
    fresh_compilation(0);
    // Define's output is discarded; the variables only need to exist for the Read lines.
    compile("Define b.b, l.l, f.f, s.s");
    EXPECT_EQ(compile("Read.b b"), "v_b=*(char *)zd_datapointer; zd_datapointer++;\n");
    // A float or double read into an integer variable goes through SYS_BankerRound, and the
    // pointer moves by the size read, not by the target's size.
    EXPECT_EQ(compile("Read.f l"), "v_l=SYS_BankerRound(*(float *)zd_datapointer); zd_datapointer+=4;\n");
    EXPECT_EQ(compile("Read.d b"), "v_b=SYS_BankerRound(*(double *)zd_datapointer); zd_datapointer+=8;\n");
    // A word read into a float variable is a plain conversion by assignment.
    EXPECT_EQ(compile("Read.w f"), "v_f=*(short *)zd_datapointer; zd_datapointer+=2;\n");
    // A string read copies the string at the pointer and advances by the count the runtime call
    // returns.
    EXPECT_EQ(compile("Read$ s"), "zd_datapointer+=SYS_FastAllocateStringFree4(&v_s,zd_datapointer);\n");
    EXPECT_EQ(compile("Read.l s"), "error " + std::to_string(ERROR_READ_NUMBER_INTO_STRING));

    // With the debugger every Read checks the data pointer first.
    fresh_compilation(1);
    compile("Define q.q");
    // The data-section check comes between the line marker and the read itself.
    EXPECT_EQ(compile("Read.q q"),
              "DBG_Check(0);\nDBG_CheckDataSection();\nv_q=*(quad *)zd_datapointer; zd_datapointer+=8;\n");
}

TEST_F(CDebuggerTest, SwapNamesBothLvalues)
{
    fresh_compilation(0);
    compile("Define a.l, b.l, d.d, e.d, f.f, g.f, q.q, r.q");
    // The temporary's type follows the variables, with .l using integer; the braces keep zds_swap
    // local so several Swaps can follow one another in one scope.
    EXPECT_EQ(compile("Swap a, b"), "{ integer zds_swap=v_a; v_a=v_b; v_b=zds_swap; }\n");
    EXPECT_EQ(compile("Swap d, e"), "{ double zds_swap=v_d; v_d=v_e; v_e=zds_swap; }\n");
    EXPECT_EQ(compile("Swap f, g"), "{ float zds_swap=v_f; v_f=v_g; v_g=zds_swap; }\n");
    EXPECT_EQ(compile("Swap q, r"), "{ quad zds_swap=v_q; v_q=v_r; v_r=zds_swap; }\n");
}

// ---------------------------------------------------------------------------
// Whole files with the debugger

TEST_F(CDebuggerTest, DebuggerProgramCompiles)
{
    fresh_compilation(1);
    line_numbering = 1;
    // One program uses every debugger statement plus constants, a Read and a data section, and the
    // finished file must compile with clang.
    std::string code = compile("a.i = 2\nf.f = 1.5\nCallDebugger\nDebug a\nDebug f * 2\nDebug \"text\"\n"
                               "DebugLevel 1\nDebug a, 2\nDisableDebugger\nEnableDebugger\n"
                               "#Answer = 40\n#Ratio = 2.5\nDefine q.q\nRead.q q\n"
                               "DataSection\nvalues:\nData.q 1, 2\nEndDataSection\nRestore values\nEnd a");
    ASSERT_EQ(code.rfind("error", 0), std::string::npos) << code;
    // Four line entries, 0 to 3, are added by hand; the finished table ends with -1 after the last
    // of them.
    for (int32_t line = 0; line < 4; line++) {
        current_line = line;
        c_add_debugger_line_entry();
    }
    c_add_code_context_entry(1, "Main");
    std::string file = finished_file();
    EXPECT_TRUE(contains(file, "\nint ZD_DEBUGGER_ValidLines[]={")) << file;
    EXPECT_TRUE(contains(file, "3,-1};\n")) << file;
    EXPECT_TRUE(contains(file, "\nunsigned char ZD_DEBUGGER_CodeContextBank[]={")) << file;
    EXPECT_TRUE(contains(file, "unsigned char ZD_DEBUGGER_ConstantBank[] __attribute__((aligned(4)))={")) << file;
    // The two quads give a section size of 16, so the check compares the pointer's offset into
    // zd_data against it.
    EXPECT_TRUE(contains(file, "#define ZD_DATASECTION_SIZE 16\n")) << file;
    EXPECT_TRUE(contains(file, "void DBG_CheckDataSection() {  if (((integer)zd_datapointer-(integer)zd_data) >= "
                               "ZD_DATASECTION_SIZE)")) << file;
    EXPECT_EQ(compile_with_clang(file), "");
    line_numbering = 0;
}

TEST_F(CDebuggerTest, ProgramWithoutVariablesHasAnEmptyVariableBank)
{
    fresh_compilation(1);
    compile("End 3");
    std::string file = finished_file();
    // With no variables the variable bank still holds a four-byte count of 0 and a closing 0, and
    // the label bank just its count, so neither array is empty in C.
    EXPECT_TRUE(contains(file, "unsigned char ZD_DEBUGGER_VariableBank[] __attribute__((aligned(4)))={0,0,0,0,\n0};\n"))
        << file;
    EXPECT_TRUE(contains(file, "unsigned char ZD_DEBUGGER_LabelBank[] __attribute__((aligned(4)))={0,0,0,0,\n};\n"));
    EXPECT_EQ(compile_with_clang(file), "");
}

TEST_F(CDebuggerTest, ConstantBankEntries)
{
    fresh_compilation(1);
    compile("#Minus = -2");
    clear_output();
    c_emit_debugger_constant_bank();
    std::string bank = output();
    // Each constant entry is framed by 0s around the name's bytes, then a type byte and the value
    // as eight little-endian bytes: -2 is 254 followed by seven 255s.
    EXPECT_TRUE(contains(bank, "0,\n77,105,110,117,115,0,\n0,\n3,\n254,255,255,255,\n255,255,255,255,\n")) << bank;
}

// The constants come module by module in the module table's order, as in
// the assembly bank: M's bucket comes before ".Main"'s, Zz's after it.
TEST_F(CDebuggerTest, ConstantBankFollowsTheModuleTable)
{
    fresh_compilation(1);
    // The program must compile without error before the bank is read.
    ASSERT_EQ(compile("#Top = 1\nDeclareModule M\n#Inner = 2\nEndDeclareModule\nModule M\nEndModule\n"
                      "DeclareModule Zz\n#Outer = 3\nEndDeclareModule\nModule Zz\nEndModule")
                  .rfind("error", 0),
              std::string::npos);
    clear_output();
    c_emit_debugger_constant_bank();
    std::string bank = output();
    // Each name is searched with line feeds around its bytes so that one name cannot match inside
    // another entry.
    size_t inner = bank.find("\n73,110,110,101,114,0,\n");
    size_t top = bank.find("\n84,111,112,0,\n");
    size_t outer = bank.find("\n79,117,116,101,114,0,\n");
    ASSERT_NE(inner, std::string::npos) << bank;
    ASSERT_NE(top, std::string::npos) << bank;
    ASSERT_NE(outer, std::string::npos) << bank;
    EXPECT_LT(inner, top) << bank;
    EXPECT_LT(top, outer) << bank;
}

// A procedure's bank entry names its function and its four local tables,
// whose slots the start-up code fills; the tables are declared ahead of the
// code and their locals' slots are filled at the start of the body. Arrays,
// lists and maps get their entries; the whole file compiles.
TEST_F(CDebuggerTest, ProcedureArrayListAndMapBanks)
{
    // Only the finished file is checked, so the per-line callback just sets the line and the
    // output callback does nothing.
    fresh_compilation(1);
    // The procedure's lines go to its own buffer: only the file is read.
    std::string failure = compile_each_line(
        "Dim grid.w(3, 4)\nNewList items.i()\nNewMap table.l()\n"
        "Procedure Work(n)\nProtected k.i\nk = n + 1\nProcedureReturn k\nEndProcedure\nx = Work(2)\nx = x / n",
        [&](int32_t line) { current_line = line; }, [] {});
    ASSERT_EQ(failure, "");
    std::string file = finished_file();
    EXPECT_TRUE(contains(file, "ZD_DEBUGGER_EnterProcedure(0,0);")) << file;
    EXPECT_TRUE(contains(file, "ZD_DEBUGGER_SetLine(8);")) << file;
    // An integer divisor that may be 0 is checked.
    EXPECT_TRUE(contains(file, "SYS_CheckDivisor(v_n,DBG_ZeroDivideError)")) << file;
    EXPECT_TRUE(contains(file, "static unsigned char lmv_0[];\n")) << file;
    // The bank starts with its entry count, 1 as four bytes, before the procedure's own entry.
    EXPECT_TRUE(contains(file, "unsigned char ZD_DEBUGGER_ProcedureBank[] __attribute__((aligned(4)))={1,0,0,0,\n1,0,\n"
                               "1,\n21,\n0,0,0,0,\n21,\n0,\n87,111,114,107,0,\n0,\n"))
        << file;
    // The function's and local table's addresses are stored into the bank at start-up, at byte
    // offsets 20 and 28.
    EXPECT_TRUE(contains(file, "*(integer *)(&ZD_DEBUGGER_ProcedureBank[20])=(integer)&f_work;")) << file;
    EXPECT_TRUE(contains(file, "*(integer *)(&ZD_DEBUGGER_ProcedureBank[28])=(integer)&lmv_0;")) << file;
    EXPECT_TRUE(contains(file, "static unsigned char lmv_0[]={\n")) << file;
    EXPECT_TRUE(contains(file, "*(integer *)(&lmv_0[")) << file;
    EXPECT_TRUE(contains(file, "unsigned char ZD_DEBUGGER_ArrayBank[] __attribute__((aligned(4)))={1,0,0,0,\n3,\n0,\n0,\n"
                               "103,114,105,100,0,\n0,\n0,0,0,0,0,0,0,0,\n2,\n0,0,0,0,0,0,0,0,\n0,0,0,0,0,0,0,0,\n};"))
        << file;
    EXPECT_TRUE(contains(file, "unsigned char ZD_DEBUGGER_LinkedListBank[] __attribute__((aligned(4)))={1,0,0,0,\n21,\n"))
        << file;
    EXPECT_TRUE(contains(file, "unsigned char ZD_DEBUGGER_MapBank[] __attribute__((aligned(4)))={1,0,0,0,\n5,\n")) << file;
    EXPECT_EQ(compile_with_clang(file), "");
}

}  // namespace

TEST_F(CDebuggerTest, StructureFieldChecks)
{
    fresh_compilation(1);
    // Node has a four-element array field, a pointer to another Node and a plain field; s is a
    // structure variable and p a pointer to one.
    std::string failure = compile_each_line(
        "Structure Node\nv.i[4]\n*next.Node\nw.i\nEndStructure\nDefine s.Node\nDefine *p.Node\nk = 2\n"
        "s\\v[k] = 1\ns\\v[3] = 2\n*p\\next\\w = 3\nx = s\\w",
        [&](int32_t line) { current_line = line; }, [] {});
    ASSERT_EQ(failure, "");
    std::string file = finished_file();
    // A computed index is checked against the field's count, a constant one
    // was checked by the compiler.
    EXPECT_TRUE(contains(file, "SYS_CheckStructureArrayIndex(4,v_k);")) << file;
    EXPECT_FALSE(contains(file, "SYS_CheckStructureArrayIndex(4,3)")) << file;
    // Each pointer of a chain is checked before it is followed; a structure
    // variable needs no check.
    EXPECT_TRUE(contains(file, "({__auto_type zd_checked=(({__auto_type zd_checked=(p_p);SYS_CheckPointer(zd_checked);"
                               "zd_checked;})->f_next);SYS_CheckPointer(zd_checked);zd_checked;})->f_w=3;"))
        << file;
    // Reading a field of a structure variable is a plain member access with no check.
    EXPECT_TRUE(contains(file, "v_x=v_s.f_w;")) << file;
    EXPECT_EQ(compile_with_clang(file), "");
}

TEST_F(CDebuggerTest, StructureFieldsUncheckedWithoutTheDebugger)
{
    fresh_compilation(0);
    // Without the debugger a computed index and a pointer chain are written as plain C member
    // access with no check calls.
    std::string code = compile("Structure Node\nv.i[4]\n*next.Node\nEndStructure\nDefine *p.Node\nk = 2\n*p\\next\\v[k] = 1");
    EXPECT_FALSE(contains(code, "SYS_Check")) << code;
    EXPECT_TRUE(contains(code, "p_p->f_next->f_v[v_k]=1;")) << code;
}
