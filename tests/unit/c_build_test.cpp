// The build of the C-back-end compiler: the gcc and link command lines, the
// failure texts, the resource condition, the /REASM head reader, PATH, and
// whole builds with recording stand-in tools.
#include "backend_c/c_build.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "backend_c/c_backend.h"
#include "core/build_tools.h"
#include "core/core_globals.h"
#include "core/file_helpers.h"
#include "frontend/frontend_globals.h"
#include "frontend/imports.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& path)
{
    std::string text;
    os_read_file(path.string().c_str(), text);
    return text;
}

class CBuild : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The heaps and memory pools are global and outlive a single test, so each is created only
        // when no earlier test in the process has made it.
        if (!permanent_heap) permanent_heap = os_heap_create(4096);
        if (!compilation_heap) compilation_heap = os_heap_create(4096);
        if (!compilation_pool.blocks) init_memory_pools();
        clear_error_state();
        saved_folder = os_current_folder();
        // getenv gives null when PATH is unset, so that case is saved as an empty string for
        // TearDown to put back.
        const char* path = std::getenv("PATH");
        saved_path = path ? path : "";
        // The command-line tests expect these exact backslash-ended folders, and c_fixed_part is
        // written against them.
        home_folder = "C:\\Zandrel\\";
        tools_folder = "C:\\Zandrel\\Compilers\\";
        current_folder = current_folder_short = "C:\\Project\\";
        executable_subsystem_name = "Windows";
        // Every build option starts off, so each test begins from a plain executable build and
        // turns on only what it checks.
        dll_mode = debugger_enabled = thread_safe = standby_mode = commented_output = optimizer_enabled = 0;
        purifier_enabled = reassemble_mode = 0;
        xp_skin = dll_protection = dpi_aware = run_as_user = run_as_administrator = 0;
        icon_file = resource_file = linker_file = output_file = nullptr;
        quiet_mode = 1;
        reset_link_lists();
        // The folder name carries the process id, so separate runs of the test binary get separate
        // folders; anything left by an earlier run is removed first.
        root = fs::temp_directory_path() / ("zandrel_c_build_test_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override
    {
        // The current folder is put back before the work folder is deleted.
        os_set_current_folder(saved_folder.c_str());
        if (!work_folder.empty()) delete_directory_tree(work_folder.c_str());
        work_folder.clear();
        fs::remove_all(root);
        // Puts back the PATH that c_extend_tool_path changed in use_fake_tools or in
        // ToolPathPrependedInNativeForm.
        setenv("PATH", saved_path.c_str(), 1);
        reset_link_lists();
        clear_error_state();
        quiet_mode = 0;
        reassemble_mode = 0;
        dll_mode = 0;
        dpi_aware = 0;
        output_file = nullptr;
        icon_file = nullptr;
    }
    // A tool that records its arguments in "<name>.args" and runs the body.
    void make_tool(const fs::path& path, const std::string& body)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << (root / (path.filename().string() + ".args")).string()
                            << "\"\n"
                            << body;
        // owner_all includes execute permission, which the build needs to run the script.
        fs::permissions(path, fs::perms::owner_all);
    }
    // Recording tools in an installation under root; gcc found through PATH
    // as c_main puts it.
    void use_fake_tools(const std::string& gcc_body)
    {
        // These folders use the same backslash endings as the fixed ones in SetUp, but point into
        // root.
        home_folder = root.string() + "\\";
        tools_folder = (root / "Compilers").string() + "\\";
        current_folder = current_folder_short = (root / "project").string() + "\\";
        fs::create_directories(root / "project");
        make_tool(root / "Compilers" / "gcc" / "gcc", gcc_body);
        // Both polink and polink.exe are made because the executable test reads polink.args while
        // the DLL test reads polink.exe.args.
        make_tool(root / "Compilers" / "polink", "exit 0\n");
        make_tool(root / "Compilers" / "polink.exe", "exit 0\n");
        make_tool(root / "Compilers" / "polib.exe", "exit 0\n");
        make_tool(root / "Compilers" / "porc.exe", "exit 0\n");
        // Puts Compilers/gcc at the front of PATH, so the build finds the fake gcc by name.
        c_extend_tool_path(tools_folder);
        work_folder = create_work_directory();
        // An empty name means create_work_directory failed, and the rest of the test would have
        // nowhere to build.
        ASSERT_FALSE(work_folder.empty());
    }
    std::string saved_folder;
    std::string saved_path;
    fs::path root;
};

// This is the part of the link line between /SUBSYSTEM and the string manager library. It uses the
// home and tools folders set in SetUp.
const char* const c_fixed_part =
    " /LIBPATH:\"C:\\Zandrel\\ZandLibraries\\Windows\\Libraries\" /NODEFAULTLIB /LIBPATH:\"C:\\Zandrel\\Compilers\" Zandrel.obj "
    "SystemBase.lib StringUtility.lib UnicodeFunctions.lib libcmt.lib libcpmt.lib libucrt.lib libvcruntime.lib KERNEL32.lib "
    "USER32.lib GDI32.lib COMDLG32.lib ADVAPI32.lib COMCTL32.lib OLEAUT32.lib \"C:\\Zandrel\\Compilers\\gcc\\libgcc.a\" ";

}  // namespace

TEST_F(CBuild, GccCommandByOptions)
{
    const char* tail = " -fsigned-char -Wno-discarded-qualifiers -Wno-incompatible-pointer-types -Wno-overflow -Wno-int-conversion -c -o "
                       "Zandrel.obj \"zandrel.c\"";
    // With no options the line starts with -O0, and the shared tail names Zandrel.obj as output
    // and quotes the source.
    EXPECT_EQ(c_build_gcc_command("zandrel.c"), std::string("gcc -O0") + tail);
    debugger_enabled = 1;
    EXPECT_EQ(c_build_gcc_command("zandrel.c"), std::string("gcc -O0 -g") + tail);
    optimizer_enabled = 1;
    // With both flags set, the optimizer's -O2 list replaces -O0 and no -g appears, even though
    // debugger_enabled is still 1.
    EXPECT_EQ(c_build_gcc_command("zandrel.c"),
              std::string("gcc -O2 -fno-tree-vrp -freorder-blocks-algorithm=simple -fno-schedule-insns -fno-schedule-insns2 "
                          "-fno-strict-aliasing -frounding-math") +
                  tail);
    debugger_enabled = 0;
    optimizer_enabled = 0;
}

TEST_F(CBuild, LinkLinesWithLibgccAndTheCStringManager)
{
    // The first line holds the head and the libraries. The second starts empty, so it holds only
    // what c_append_link_libraries adds.
    std::string line = build_link_head(build_output_path("Zandrel.exe"), false);
    ASSERT_TRUE(c_append_link_libraries(line));
    EXPECT_EQ(line, std::string("\"C:\\Zandrel\\Compilers\\polink\" /NOLOGO /FORCE:MULTIPLE /LARGEADDRESSAWARE /HIGHENTROPYVA "
                                "/DYNAMICBASE /OUT:\"C:\\Project\\Zandrel.exe\" /SUBSYSTEM:Windows,5.0") +
                        c_fixed_part + " \"C:\\Zandrel\\compilers/stringmanagerc.lib\" ");

    thread_safe = 1;
    purifier_enabled = 1;
    debugger_enabled = 1;
    // System libraries are written quoted with ".lib" added. Import libraries are quoted as given,
    // so the space in "my lib" survives.
    link_system_libraries.push_back("ole32");
    link_import_libraries.push_back("C:\\Project\\my lib.lib");
    line.clear();
    ASSERT_TRUE(c_append_link_libraries(line));
    // The flags are reset before the comparison, so a mismatch does not leave them set.
    thread_safe = 0;
    purifier_enabled = 0;
    debugger_enabled = 0;
    // Thread safety and the purifier together choose the stringmanagercthreadpurifier library, and
    // the debugger adds Debugger.lib.
    EXPECT_EQ(line, std::string(c_fixed_part) +
                        " \"C:\\Zandrel\\compilers/stringmanagercthreadpurifier.lib\"  Debugger.lib  \"ole32.lib\" "
                        "\"C:\\Project\\my lib.lib\"");
}

TEST_F(CBuild, TooManyImportLibrariesIsError270)
{
    // 2000 paths of about 45 characters make a line of roughly 90000 characters. This is enough
    // for c_append_link_libraries to refuse with false and set the error.
    for (int i = 0; i < 2000; i++) link_import_libraries.push_back("C:\\Some\\Rather\\Long\\Folder\\library" + std::to_string(i) + ".lib");
    std::string line;
    EXPECT_FALSE(c_append_link_libraries(line));
    EXPECT_EQ(error_number, ERROR_TOO_MANY_LINKER_PARAMETERS);
}

TEST_F(CBuild, GccFailureText)
{
    // A null or empty message both become "Unknown error\n", so the user is never shown a blank
    // failure.
    EXPECT_EQ(c_gcc_failure_text(nullptr, 0), "Unknown error\n");
    EXPECT_EQ(c_gcc_failure_text("", 0), "Unknown error\n");
    EXPECT_EQ(c_gcc_failure_text("warning only\n", 0), "warning only\n");
    std::string long_message = "zandrel.c:3:1: error: " + std::string(400, 'x');
    // The "zandrel.c:3:1: " position is cut from the front, and what remains is cut to 256
    // characters.
    std::string shown = c_gcc_failure_text(long_message.c_str(), 0);
    EXPECT_EQ(shown.size(), 256u);
    EXPECT_EQ(shown.rfind("error: xxx", 0), 0u);
}

TEST_F(CBuild, ReassemblyHeaderReader)
{
    dll_mode = 0;
    std::string text = "// \r\n// Zandrel 6.10 LTS - C Backend (Windows - x64) generated code\r\n//\r\n// :DLL\r\n// :System\r\n"
                       "// :Import\r\n// C:\\libs\\mine.lib\r\n// \r\n#pragma warning(disable: 4024)\r\n// :Import\r\n// late.lib\r\n";
    c_read_reassembly_header(text);
    EXPECT_EQ(dll_mode, 1);
    ASSERT_EQ(link_import_libraries.size(), 1u);
    EXPECT_EQ(link_import_libraries[0], "C:\\libs\\mine.lib");

    // A file without a head marks nothing.
    dll_mode = 0;
    reset_link_lists();
    // The text does not open with the head's comment lines, so the ":DLL" after code is ignored.
    c_read_reassembly_header("int x;\n// :DLL\n");
    EXPECT_EQ(dll_mode, 0);
    EXPECT_TRUE(link_import_libraries.empty());
}

TEST_F(CBuild, ReassembleWithoutCFileFailsWithTheMessageAlone)
{
    // root is empty at this point, so no zandrel.c exists in the current folder.
    current_folder = current_folder_short = root.string() + "\\";
    testing::internal::CaptureStdout();
    c_reassemble_program();
    // The captured output is only the not-found line, with no "Error:" heading, and both error
    // values are still set.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "The file 'zandrel.c' isn't found or can't be opened !\n");
    EXPECT_NE(error_number, 0);
    EXPECT_NE(error_reported, 0);
}

TEST_F(CBuild, ToolPathPrependedInNativeForm)
{
    setenv("PATH", "/usr/bin:/bin", 1);
    // The backslash ending becomes "/", "gcc" is added, and the result goes before the old PATH
    // with a ':' separator.
    c_extend_tool_path("/opt/zandrel/Compilers\\");
    EXPECT_STREQ(std::getenv("PATH"), "/opt/zandrel/Compilers/gcc:/usr/bin:/bin");
    unsetenv("PATH");
    c_extend_tool_path("/opt/zandrel/Compilers\\");
    // An unset PATH stays unset rather than becoming just the tool folder.
    EXPECT_EQ(std::getenv("PATH"), nullptr);
}

TEST_F(CBuild, WholeBuildRunsGccAndTheLinker)
{
    // The fake gcc creates Zandrel.obj as a real compile would, so the build goes on to the link
    // step.
    use_fake_tools("touch Zandrel.obj\n");
    executable_subsystem_name = "Console";
    output_file = const_cast<char*>("out.exe");
    c_build_program();
    EXPECT_EQ(error_number, 0) << error_message;
    // Each argument of the gcc call is one line, so the quotes seen in c_build_gcc_command are not
    // part of the arguments themselves.
    EXPECT_EQ(read_all(root / "gcc.args"),
              "-O0\n-fsigned-char\n-Wno-discarded-qualifiers\n-Wno-incompatible-pointer-types\n-Wno-overflow\n-Wno-int-conversion\n"
              "-c\n-o\nZandrel.obj\nzandrel.c\n");
    std::string link = read_all(root / "polink.args");
    // The output name is resolved against the project folder, and the Console subsystem replaces
    // Windows.
    EXPECT_NE(link.find("/OUT:" + (root / "project" / "out.exe").string() + "\n/SUBSYSTEM:Console,5.0\n"), std::string::npos) << link;
    EXPECT_NE(link.find((root / "Compilers" / "gcc" / "libgcc.a").string() + "\n"), std::string::npos) << link;
    // The string manager path keeps the lower-case "compilers" of the link line, joined to root
    // with "/".
    EXPECT_NE(link.find(root.string() + "/compilers/stringmanagerc.lib\n"), std::string::npos) << link;
    // /DPIAWARE alone writes no resource script.
    EXPECT_FALSE(fs::exists(root / "porc.exe.args"));
}

TEST_F(CBuild, DpiAwareAloneWritesNoResourceScript)
{
    use_fake_tools("touch Zandrel.obj\n");
    output_file = const_cast<char*>("out.exe");
    dpi_aware = 1;
    // With dpi_aware alone, no Zandrel.rc appears in the work folder and the resource compiler
    // records no arguments.
    c_build_program();
    EXPECT_EQ(error_number, 0);
    EXPECT_FALSE(fs::exists(fs::path(work_folder) / "Zandrel.rc"));
    // With the skin the manifest also carries the DPI setting.
    xp_skin = 1;
    // Adding the skin makes a manifest, so porc runs, and the manifest also carries the DPI
    // setting.
    c_build_program();
    xp_skin = 0;
    EXPECT_TRUE(fs::exists(root / "porc.exe.args"));
    EXPECT_NE(read_all(fs::path(work_folder) / "Manifest").find("<dpiAware>true</dpiAware>"), std::string::npos);
}

TEST_F(CBuild, GccFailureIsShownAndRecordedAsError33)
{
    // The fake compiler prints one error line and exits with 1.
    use_fake_tools("echo 'zandrel.c:1:1: error: unknown type name'\nexit 1\n");
    output_file = const_cast<char*>("out.exe");
    testing::internal::CaptureStdout();
    c_build_program();
    std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_EQ(error_number, ERROR_ASSEMBLER_FAILED);
    EXPECT_EQ(error_reported, 2);
    // The "Error: Assembler" heading comes first, then the message with its "zandrel.c:1:1: "
    // position removed; error_reported is 2.
    EXPECT_EQ(shown, "Error: Assembler\nerror: unknown type name\n");
    // No polink.args file means the linker never ran after the failed compile.
    EXPECT_FALSE(fs::exists(root / "polink.args"));
}

TEST_F(CBuild, GccKilledByASignalIsToldFromAnExitCode)
{
    // A crash says so after whatever the compiler printed before it.
    use_fake_tools("printf 'zandrel.c: in function main'\nkill -SEGV $$\n");
    output_file = const_cast<char*>("out.exe");
    testing::internal::CaptureStdout();
    c_build_program();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: Assembler\nzandrel.c: in function main\nThe C compiler was killed by signal 11 (Segmentation fault).\n");
    EXPECT_EQ(error_number, ERROR_ASSEMBLER_FAILED);
    EXPECT_EQ(error_reported, 2);

    // Each rerun starts from a cleared error state, and make_tool replaces the gcc script in
    // place.
    clear_error_state();
    make_tool(root / "Compilers" / "gcc" / "gcc", "kill -ABRT $$\n");
    testing::internal::CaptureStdout();
    c_build_program();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Assembler\nThe C compiler was killed by signal 6 (Aborted).\n");

    // The same number as an exit code is an ordinary failure.
    clear_error_state();
    // 139 is 128 + 11, the value a shell reports for SIGSEGV. As a plain exit code with no output,
    // it still gives "Unknown error".
    make_tool(root / "Compilers" / "gcc" / "gcc", "exit 139\n");
    testing::internal::CaptureStdout();
    c_build_program();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Assembler\nUnknown error\n");
    EXPECT_FALSE(fs::exists(root / "polink.args"));
}

TEST_F(CBuild, DllBuildMakesTheImportLibrary)
{
    use_fake_tools("touch Zandrel.obj\n");
    dll_mode = 1;
    // The icon file does not exist; the DLL build clears icon_file, so no missing-icon failure
    // occurs.
    icon_file = const_cast<char*>("missing.ico");
    output_file = const_cast<char*>("My.Lib.dll");
    c_build_program();
    EXPECT_EQ(error_number, 0) << error_message;
    // A DLL gets no icon (no "Icon file not found.").
    EXPECT_EQ(icon_file, nullptr);
    std::string link = read_all(root / "polink.exe.args");
    EXPECT_NE(link.find("/DLL\n/DEF:Zandrel.def\n"), std::string::npos) << link;
    // polib names the import library by replacing only the last extension, so "My.Lib.dll" becomes
    // "My.Lib.lib".
    EXPECT_NE(read_all(root / "polib.exe.args").find("/OUT:" + (root / "project" / "My.Lib.lib").string()), std::string::npos);
}
