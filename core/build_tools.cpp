// The build of the final program by the external tools of the tools folder:
// assembler, resource compiler, linker and, for a DLL, librarian; then the
// launch of the program. Also the import library of /WINDOWSIMPORT.
#include "core/build_tools.h"

#include <cctype>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/core_globals.h"
#include "core/file_helpers.h"
#include "platform/platform.h"

// Libraries whose object data and system library names append_library_objects puts on the link
// line, in list order.
std::vector<LinkLibrary> link_library_list;
// Each entry is written quoted, and gets ".lib" when its file part has no dot.
std::vector<std::string> link_system_libraries;
// Each entry is written quoted as it stands. create_windows_import_library_from reads only the
// first entry.
std::vector<std::string> link_import_libraries;
// Written to Zandrel.def in the work folder for a DLL link, unless in reassemble mode.
std::string export_definition_text;

// Empties the three link lists but leaves export_definition_text as it is.
void reset_link_lists()
{
    link_library_list.clear();
    link_system_libraries.clear();
    link_import_libraries.clear();
}

namespace {

// Cap in characters on the quoted library part. build_library_list gives up at the first name that
// brings the part to this size.
constexpr size_t library_list_limit = 32000;

// Put on every link line and recorded in names_on_line, so a library's system name that matches
// one of these (case ignored) is not added twice.
const char* const fixed_libraries[] = {
    "Zandrel.obj", "SystemBase.lib", "StringUtility.lib", "UnicodeFunctions.lib", "libcmt.lib", "libcpmt.lib",
    "libucrt.lib", "libvcruntime.lib", "KERNEL32.lib", "USER32.lib", "GDI32.lib", "COMDLG32.lib",
    "ADVAPI32.lib", "COMCTL32.lib", "OLEAUT32.lib",
};

// With dll_protection, each of these gets a manifest file entry that loads it from the system32
// folder under %SystemRoot%.
const char* const protected_dlls[] = {
    "WINMMBASE.dll", "FONTSUB.dll", "USP10.dll", "PROPSYS.dll", "IPHLPAPI.dll", "URLMON.dll", "MSISO.dll",
    "MLANG.dll", "WININET.dll", "D3D10WARP.dll", "WINMM.dll", "MSIMG32.dll", "CRYPTBASE.dll", "SSPICLI.dll",
    "WLDP.dll", "PROFAPI.dll", "MPR.dll", "VERSION.dll", "NETAPI32.dll", "SRVCLI.dll", "TEXTSHAPING.dll",
    "WINDOWSCODECS.dll", "CRYPTSP.dll", "MSVCP110_WIN.dll", "WSOCK32.dll", "ATL.dll", "IMAGERES.dll",
    "MSFTEDIT.dll", "RICHED20.dll", "MSLS31.dll", "GLU32.dll", "OPENGL32.dll", "SECUR32.dll", "ODBC32.dll",
    "DPAPI.dll",
};

bool progress_enabled()
{
    // Progress lines are printed only in standby mode, and then only when report_progress is
    // nonzero.
    return standby_mode && report_progress != 0;
}

bool has_text(const char* text)
{
    // A null pointer and an empty string both count as no text.
    return text && text[0];
}

// Shows a failing tool's text, in protocol form in standby mode.
void show_tool_failure(const char* protocol_word, const char* console_title, const std::string& text)
{
    // Carriage returns are stripped so every protocol line ends with a bare line feed. The message
    // runs from the ERROR line to the closing OUTPUT COMPLETE line.
    if (standby_mode) {
        std::string clean;
        for (char c : text)
            if (c != '\r') clean += c;
        std::printf("ERROR\t%s\n", protocol_word);
        std::printf("%s", clean.c_str());
        std::printf("\n");
        std::printf("OUTPUT\tCOMPLETE\n");
        std::fflush(stdout);
    } else {
        std::printf("Error: %s\n%s", console_title, text.c_str());
        std::fflush(stdout);
    }
}

// Records an error whose text the build has shown itself.
void set_reported_error(int number)
{
    set_error(number);
    error_reported = 2;
}

// Appends the system library names of one library that the line does not
// hold yet: a name without extension gets ".LIB".
void append_library_names(std::string& line, std::vector<std::string>& names_on_line, const char* packed, int count)
{
    // The names lie end to end, each closed by a zero byte, and the pointer steps past each name
    // and its terminator. For example, "user32\0gdi32.lib\0" with count 2 adds "user32.LIB " and
    // "gdi32.lib ".
    const char* name = packed;
    for (int i = 0; i < count && name; i++) {
        std::string item = name;
        name += item.size() + 1;
        // An empty name is skipped but still counts toward count.
        if (item.empty()) continue;
        // Only the file part is searched for a dot, so a dot in a folder name is not taken for an
        // extension.
        bool has_extension = path_file_part(item.c_str()).find('.') != std::string::npos;
        std::string file = has_extension ? item : item + ".LIB";
        // The comparison ignores case, so "KERNEL32" becomes "KERNEL32.LIB", matches the fixed
        // "KERNEL32.lib" and is dropped.
        if (line_holds_name(names_on_line, file)) continue;
        names_on_line.push_back(file);
        line += file + " ";
    }
}

// Object files of the used libraries, written into the work folder under
// the names the line gives them, with their system libraries.
void append_library_objects(std::string& line, std::vector<std::string>& names_on_line)
{
    bool object_library = false;
    for (const LinkLibrary& library : link_library_list) {
        // Debug data is used only when the debugger is on and the library has some; otherwise the
        // plain object data is used.
        bool debug = debugger_enabled && library.debug_data;
        // The name depends only on debugger_enabled. With the debugger on, a library without debug
        // data still writes its plain object under a "_Debug.obj" name.
        std::string object = std::string(library.name) + (debugger_enabled ? "_Debug.obj" : ".obj");
        const void* data = debug ? library.debug_data : library.object_data;
        uint64_t size = debug ? library.debug_size : library.object_size;
        // A library without object data contributes only its system library names.
        if (data) {
            os_write_file(combine_path(work_folder.c_str(), object.c_str()).c_str(), data, size);
            line += object + " ";
            names_on_line.push_back(object);
        }
        append_library_names(line, names_on_line, library.system_names, library.system_name_count);
        if (library.uses_object_manager) object_library = true;
    }
    // The object manager library is added once, after all libraries, if any of them uses it.
    if (object_library) line += thread_safe ? "compilers/objectmanagerthread.lib " : "compilers/objectmanager.lib ";
}

// The import libraries: used system libraries and the files of Import
// blocks, each in double quotes. False once the part reaches the limit.
bool build_library_list(std::string& part)
{
    // For example, "winmm" is added as ` "winmm.lib"`, while "ole32.dll" keeps its own extension.
    for (const std::string& name : link_system_libraries) {
        bool has_extension = path_file_part(name.c_str()).find('.') != std::string::npos;
        part += " \"" + (has_extension ? name : name + ".lib") + "\"";
        // The check follows each append, so the part may already be past the limit when false
        // comes back. Callers then drop the whole part.
        if (part.size() >= library_list_limit) return false;
    }
    for (const std::string& name : link_import_libraries) {
        part += " \"" + name + "\"";
        if (part.size() >= library_list_limit) return false;
    }
    return true;
}

bool is_absolute_icon_path(const char* path)
{
    // A leading backslash or slash, or a colon in second place as in "C:icon.ico", counts as
    // absolute. The path[0] test keeps an empty string from being read past its end.
    return path[0] == '\\' || path[0] == '/' || (path[0] && path[1] == ':');
}

std::string double_backslashes(const std::string& text)
{
    // Backslashes must be doubled inside the resource script's quoted string, so C:\a\b.ico
    // becomes C:\\a\\b.ico.
    std::string result;
    for (char c : text) {
        result += c;
        if (c == '\\') result += '\\';
    }
    return result;
}

// Runs the resource compiler in the source folder; false after a failure.
bool compile_resources()
{
    // The resource compiler runs in the source folder so that relative paths in the user's
    // resource file resolve there. The work folder is restored before the result is checked,
    // because the link also runs there.
    os_set_current_folder(current_folder_short.c_str());
    std::string command = "\"" + tools_folder + "porc.exe\" \"" + work_folder + "Zandrel.rc\" /Fo\"" + work_folder + "Zandrel.res\"";
    char* output = nullptr;
    int ok = run_tool_capture_output(command.c_str(), &output);
    os_set_current_folder(work_folder.c_str());
    if (ok) return true;
    // Kind 1 makes tool_failure_text return the whole output.
    show_tool_failure("RESOURCE", "Resource", tool_failure_text(1, output));
    if (output) os_heap_free(permanent_heap, output);
    // The tool's text is the whole report.
    set_reported_error(ERROR_RESOURCE_FILE_NOT_CREATED);
    return false;
}

void launch_program(const std::string& launch_path)
{
    // A non-console program built with the debugger is started through zddebugger.exe, with its
    // quoted path as the parameter. Every other program is opened directly. Both run with the
    // tools folder as the working folder.
    if (debugger_enabled && std::strcmp(executable_subsystem_name, "Console") != 0) {
        std::string parameters = "\"" + launch_path + "\" ";
        os_shell_open("zddebugger.exe", parameters.c_str(), tools_folder.c_str());
    } else {
        os_shell_open(launch_path.c_str(), "", tools_folder.c_str());
    }
}

}  // namespace

bool line_holds_name(const std::vector<std::string>& names, const std::string& name)
{
    // A linear scan that ignores case through strcasecmp.
    for (const std::string& known : names)
        if (strcasecmp(known.c_str(), name.c_str()) == 0) return true;
    return false;
}

std::string build_assembler_command(const std::string& source_path)
{
    // The object is always named Zandrel.obj, the first entry of fixed_libraries, so the link
    // picks up what the assembler produced in the work folder.
    return "\"" + tools_folder + "FAsm.exe\" \"" + source_path + "\" Zandrel.obj";
}

std::string build_output_path(const char* name)
{
    // Output files land in the source folder, not in the work folder.
    return combine_path(current_folder_short.c_str(), name);
}

std::string build_link_head(const std::string& output_path, bool vc_linker)
{
    // A DLL always links with polink, whatever vc_linker says, and takes its exports from the
    // Zandrel.def that begin_link_line has placed in the work folder.
    if (dll_mode) return "\"" + tools_folder + "polink.exe\" /FORCE:MULTIPLE /DLL /DEF:Zandrel.def /OUT:\"" + output_path + "\"";
    std::string line;
    if (vc_linker) line = "\"" + tools_folder + "vc\\link.exe\" /NOLOGO /FORCE:MULTIPLE /OUT:\"";
    else line = "\"" + tools_folder + "polink\" /NOLOGO /FORCE:MULTIPLE /LARGEADDRESSAWARE /HIGHENTROPYVA /DYNAMICBASE /OUT:\"";
    line += output_path + "\" /SUBSYSTEM:" + executable_subsystem_name;
    // Only polink gets a subsystem version, for example "/SUBSYSTEM:Console,5.0".
    if (!vc_linker) line += ",5.0";
    return line;
}

void append_link_library_head(std::string& line, std::vector<std::string>& names_on_line)
{
    // The tools folder goes without its trailing backslash: "\"" would quote.
    std::string tools = tools_folder;
    if (!tools.empty() && (tools.back() == '\\' || tools.back() == '/')) tools.pop_back();
    line += " /LIBPATH:\"" + home_folder + "ZandLibraries\\Windows\\Libraries\"";
    line += " /NODEFAULTLIB /LIBPATH:\"" + tools + "\"";
    line += " ";
    for (const char* name : fixed_libraries) {
        line += std::string(name) + " ";
        names_on_line.push_back(name);
    }
}

// The line grows as library paths, fixed libraries, library objects with their system names, the
// string manager, Debugger.lib, then the quoted import list. On false,
// ERROR_TOO_MANY_LINKER_PARAMETERS is set and the line keeps its partial text.
bool append_link_libraries(std::string& line)
{
    std::vector<std::string> names_on_line;
    append_link_library_head(line, names_on_line);
    append_library_objects(line, names_on_line);
    // The variant name grows with the flags: thread_safe plus purifier_enabled gives
    // "stringmanagerthreadpurifier.lib".
    line += "\"" + tools_folder + "compilers/stringmanager" + (thread_safe ? "thread" : "") + (purifier_enabled ? "purifier" : "") +
            ".lib\"";
    if (debugger_enabled) line += " Debugger.lib ";
    std::string part;
    if (!build_library_list(part)) {
        set_error(ERROR_TOO_MANY_LINKER_PARAMETERS);
        return false;
    }
    line += part;
    return true;
}

std::string build_manifest()
{
    // Entries follow in this order: protected DLLs, identity, the optional common-controls
    // dependency, compatibility, execution level, then DPI awareness.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n";
    if (dll_protection) {
        for (const char* dll : protected_dlls) {
            text += "  <file name=\"";
            text += dll;
            text += "\" loadFrom=\"%SystemRoot%\\system32\\";
            text += dll;
            text += "\"/>\n";
        }
    }
    text += "  <assemblyIdentity version=\"1.0.0.0\" processorArchitecture=\"amd64\" name=\"CompanyName.ProductName.YourApp\" "
            "type=\"win32\"/>\n"
            "  <description></description>\n";
    if (xp_skin) {
        text += "  <dependency>\n"
                "    <dependentAssembly>\n"
                "      <assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\" "
                "processorArchitecture=\"amd64\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>\n"
                "    </dependentAssembly>\n"
                "  </dependency>\n";
    }
    text += "  <compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">\n"
            "    <application>\n"
            "      <supportedOS Id=\"{e2011457-1546-43c5-a5fe-008deee3d3f0}\"/>\n"
            "      <supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>\n"
            "      <supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>\n"
            "      <supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>\n"
            "      <supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>\n"
            "    </application>\n"
            "  </compatibility>\n";
    // A DLL gets no execution-level request.
    bool user = run_as_user && !dll_mode;
    bool administrator = run_as_administrator && !dll_mode;
    // When both flags are set, the administrator level wins.
    if (administrator || user) {
        text += "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v2\">\n"
                "    <security>\n"
                "      <requestedPrivileges>\n"
                "        <requestedExecutionLevel level=\"";
        text += administrator ? "requireAdministrator" : "asInvoker";
        text += "\" uiAccess=\"false\"/>\n"
                "      </requestedPrivileges>\n"
                "    </security>\n"
                "  </trustInfo>\n";
    }
    if (dpi_aware) {
        text += "  <asmv3:application xmlns:asmv3=\"urn:schemas-microsoft-com:asm.v3\">\n"
                "    <asmv3:windowsSettings xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">\n"
                "      <dpiAware>true</dpiAware>\n"
                "    </asmv3:windowsSettings>\n"
                "  </asmv3:application>\n";
    }
    text += "</assembly>\n";
    return text;
}

std::string build_resource_script(bool& with_manifest)
{
    // Cleared first so the caller sees false on the early empty return.
    with_manifest = false;
    bool icon = has_text(icon_file) && !dll_mode;
    bool user = run_as_user && !dll_mode;
    bool administrator = run_as_administrator && !dll_mode;
    // An empty script tells build_executable to skip the resource compiler and the .res file. For
    // a DLL the icon and execution-level flags are ignored.
    if (!(icon || xp_skin || dll_protection || dpi_aware || has_text(resource_file) || user || administrator)) return std::string();

    // The script opens with the UTF-8 byte order mark.
    std::string script = "\xEF\xBB\xBF";
    if (has_text(resource_file)) script += "#include \"" + std::string(resource_file) + "\"\n";
    if (icon) {
        std::string path = is_absolute_icon_path(icon_file) ? std::string(icon_file) : combine_path(current_folder_short.c_str(), icon_file);
        // A missing icon sets the error but the script is still returned. build_executable then
        // writes it, skips the compiler and stops before linking.
        if (!file_exists(path.c_str())) set_error(ERROR_ICON_FILE_NOT_FOUND);
        else script += "1 ICON \"" + double_backslashes(path) + "\"\n";
    }
    if (xp_skin || dll_protection || user || administrator || dpi_aware) {
        with_manifest = true;
        // build_executable writes the file this line names, "Manifest", into the work folder.
        script += "1 MANIFEST \"Manifest\"\n";
    }
    return script;
}

std::string import_library_path(const std::string& dll_path)
{
    size_t separator = os_last_separator(dll_path);
    size_t dot = dll_path.rfind('.');
    // The extension is replaced only when the last dot follows the last separator. For example,
    // "out\app.dll" gives "out\app.lib", while "my.dir\app" gives "my.dir\app.lib".
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) return dll_path.substr(0, dot) + ".lib";
    return dll_path + ".lib";
}

std::string tool_failure_text(int kind, const char* output)
{
    // A null or empty output gives "Unknown error\n" for every kind.
    if (!output || !output[0]) return "Unknown error\n";
    std::string text = output;
    // Kind 0 drops the first line and the line feeds, returns and spaces after it. A single-line
    // output comes back whole, and a first line followed only by blanks gives an empty string.
    if (kind == 0) {
        size_t line_feed = text.find('\n');
        if (line_feed == std::string::npos) return text;
        size_t start = text.find_first_not_of("\n\r ", line_feed);
        return start == std::string::npos ? std::string() : text.substr(start);
    }
    // Kind 2 starts the text at the first "error:". Without one, it returns the whole text, as
    // kind 1 does.
    if (kind == 2) {
        size_t error = text.find("error:");
        if (error != std::string::npos) return text.substr(error);
    }
    return text;
}

std::string begin_link_line(std::string& output_path, std::string& launch_path)
{
    if (dll_mode) {
        // A DLL is never launched, because launch_path stays empty on this path.
        const char* name = has_text(output_file) ? output_file : "Zandrel.dll";
        console_print("Creating DLL \"%s\"\n", name);
        output_path = build_output_path(name);
        if (!reassemble_mode)
            os_write_file((work_folder + "Zandrel.def").c_str(), export_definition_text.data(), export_definition_text.size());
        // In reassemble mode the definition file is copied from the source folder into the work
        // folder instead of being written. Otherwise commented_output copies the written file back
        // to the source folder.
        if (reassemble_mode) os_copy_file((current_folder_short + "Zandrel.def").c_str(), (work_folder + "Zandrel.def").c_str());
        else if (commented_output) os_copy_file((work_folder + "Zandrel.def").c_str(), (current_folder_short + "Zandrel.def").c_str());
        return build_link_head(output_path, false);
    }
    // The VC linker is chosen only for executables, and only when vc\link.exe exists in the tools
    // folder.
    bool vc_linker = file_exists((tools_folder + "vc\\link.exe").c_str());
    // Only an unnamed output becomes launch_path, so a named executable is built but not started.
    if (has_text(output_file)) {
        output_path = build_output_path(output_file);
        console_print("Creating executable \"%s\".\n", output_file);
    } else {
        output_path = build_output_path("Zandrel.exe");
        launch_path = output_path;
        console_print("Creating and launching executable.\n");
    }
    return build_link_head(output_path, vc_linker);
}

void build_executable()
{
    if (progress_enabled()) {
        std::printf("PROGRESS\tASSEMBLING\n");
        std::fflush(stdout);
    }
    os_set_current_folder(work_folder.c_str());

    // Assemble.
    std::string source = work_folder + "zandrel.asm";
    // Reassembly takes zandrel.asm from the source folder, with forward slashes turned into
    // backslashes.
    if (reassemble_mode) {
        source = current_folder_short + "zandrel.asm";
        for (char& c : source)
            if (c == '/') c = '\\';
    }
    char* output = nullptr;
    os_set_environment(assembler_percent_variable, "%");
    // On failure the output is freed, the error is marked as reported, and nothing else runs.
    if (!run_tool_capture_output(build_assembler_command(source).c_str(), &output)) {
        show_tool_failure("ASSEMBLER", "Assembler", tool_failure_text(0, output));
        if (output) os_heap_free(permanent_heap, output);
        set_reported_error(ERROR_ASSEMBLER_FAILED);
        return;
    }

    std::string output_path;
    std::string launch_path;
    std::string line = begin_link_line(output_path, launch_path);
    // append_link_libraries has already set the error.
    if (!append_link_libraries(line)) {
        return;
    }

    // Resources.
    bool with_manifest = false;
    std::string script = build_resource_script(with_manifest);
    if (!script.empty()) {
        os_write_file((work_folder + "Zandrel.rc").c_str(), script.data(), script.size());
        if (with_manifest) {
            std::string manifest = build_manifest();
            os_write_file((work_folder + "Manifest").c_str(), manifest.data(), manifest.size());
        }
        // After "Icon file not found." the resource compiler does not run.
        if (!error_number && !compile_resources()) return;
        // Zandrel.res goes on the line only after the resource compiler has succeeded.
        line += " Zandrel.res";
    }
    // The link runs in the work folder: a relative commands file is the
    // user's, next to where the compilation started.
    if (has_text(linker_file)) line += " @\"" + combine_path(current_folder_short.c_str(), linker_file) + "\"";
    // Stops before linking when any earlier step, such as a missing icon, has set an error.
    if (error_number) return;

    // Link.
    if (progress_enabled()) {
        std::printf("PROGRESS\tLINKING\n");
        std::fflush(stdout);
    }
    // The link runs in the work folder set before assembling, where Zandrel.obj, Zandrel.res and
    // Zandrel.def lie.
    if (!run_tool_capture_output(line.c_str(), &output)) {
        show_tool_failure("LINKER", "Linker", tool_failure_text(2, output));
        if (output) os_heap_free(permanent_heap, output);
        // The tool's text is the whole report.
        set_reported_error(ERROR_EXECUTABLE_NOT_CREATED);
        return;
    }

    if (dll_mode) {
        // The import library is placed next to the DLL under the same name with ".lib". A polib
        // failure is not reported.
        std::string command = "\"" + tools_folder + "polib.exe\" /MACHINE:X64 /DEF:Zandrel.def /OUT:\"" + import_library_path(output_path) + "\"";
        if (!run_tool_capture_output(command.c_str(), &output) && output) os_heap_free(permanent_heap, output);
        return;
    }
    // The program starts only when the output was unnamed and the compiler is not in standby mode.
    if (!launch_path.empty() && !standby_mode) launch_program(launch_path);
}

void create_windows_import_library_from(const std::vector<ImportedFunctionName>& functions)
{
    // The definition file is the import file name plus ".def", so "MyApi.lib" gives
    // "MyApi.lib.def". It is deleted at the end.
    std::string definition = std::string(windows_import_file ? windows_import_file : "") + ".def";
    FILE* file = create_file_utf8(definition.c_str());
    if (!file) {
        set_error_format(ERROR_DEF_FILE_NOT_CREATED, definition.c_str());
        return;
    }
    std::string library = link_import_libraries.empty() ? std::string() : link_import_libraries.front();
    // The first import library must end in ".lib" and have at least one character before it.
    // Otherwise the definition file is removed and the function returns without an error.
    if (library.size() < 5 || strcasecmp(library.c_str() + library.size() - 4, ".lib") != 0) {
        std::fclose(file);
        os_delete_file(definition.c_str());
        return;
    }
    // The DLL's own name: the file part of the (possibly resolved) entry.
    std::string dll = path_file_part(library.c_str());
    // For example, "C:\x\Foo.lib" becomes "Foo.dll" here and "FOO.DLL" after uppercasing.
    dll = dll.substr(0, dll.size() - 4) + ".dll";
    for (char& c : dll) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::fprintf(file, "LIBRARY \"%s\"\n", dll.c_str());
    std::fprintf(file, "EXPORTS\n");
    for (const ImportedFunctionName& function : functions) {
        std::string name = function.name;
        // A trailing underscore is dropped from names longer than one character, so "Sleep_" is
        // exported as "Sleep", mapped to its symbol.
        if (name.size() > 1 && name.back() == '_') name.pop_back();
        std::fprintf(file, "\"%s\"=%s\n", name.c_str(), function.symbol.c_str());
    }
    std::fclose(file);

    std::string command = "\"" + tools_folder + "polib.exe\" /MACHINE:X64 /DEF:\"" + definition + "\" /OUT:\"" + windows_import_file + "\"";
    char* output = nullptr;
    if (run_tool_capture_output(command.c_str(), &output)) {
        console_print("Windows import library '%s' created.\n", windows_import_file);
    } else {
        // The message buffer cuts a long tool text.
        set_error_format(ERROR_RESIDENT_FILE_NOT_CREATED, output ? output : "");
        if (output) os_heap_free(permanent_heap, output);
    }
    // The definition file is deleted whether polib succeeded or failed.
    os_delete_file(definition.c_str());
}

// ---------------------------------------------------------------------------
// Pieces of the build that the C back end's build shares.

void show_build_tool_failure(const char* protocol_word, const char* console_title, const std::string& text)
{
    // Gives the C back end's build the file-local failure display.
    show_tool_failure(protocol_word, console_title, text);
}

void set_build_error_reported(int number)
{
    // Gives the C back end's build the file-local error marking.
    set_reported_error(number);
}

void append_library_objects_and_imports(std::string& line, std::vector<std::string>& names_on_line)
{
    // Writes the library objects and their system names, but not the quoted import list.
    append_library_objects(line, names_on_line);
}

bool append_import_library_list(std::string& line)
{
    std::string part;
    // On false, line is left untouched and no error is set; the caller decides what to report.
    if (!build_library_list(part)) return false;
    line += part;
    return true;
}

bool run_resource_compiler()
{
    // Runs the resource compiler without writing the script or manifest, so the caller must write
    // them into the work folder first.
    return compile_resources();
}

void launch_built_program(const std::string& launch_path)
{
    // Gives the C back end's build the file-local launch.
    launch_program(launch_path);
}
