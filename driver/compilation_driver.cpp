// The compilation driver: one compilation of the loaded main source, the
// built-in constants and the /CONSTANT switch.
#include "driver/compilation_driver.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/backend_hooks.h"
#include "core/build_tools.h"
#include "core/core_globals.h"
#include "core/file_helpers.h"
#include "driver/compiler_main.h"
#include "frontend/blocks.h"
#include "frontend/constants.h"
#include "frontend/expressions.h"
#include "frontend/frontend_globals.h"
#include "frontend/imports.h"
#include "frontend/labels.h"
#include "frontend/lexer.h"
#include "frontend/procedures.h"
#include "frontend/residents.h"
#include "frontend/source_reader.h"
#include "frontend/statement_dispatcher.h"
#include "frontend/variables.h"
#include "frontend/arrays.h"
#include "frontend/lists_maps.h"
#include "platform/platform.h"

namespace {

// Names that /CONSTANT may not define: every built-in constant.
const char* const protected_constant_names[] = {
    "ZD_Compiler_OS",           "ZD_Compiler_Processor",     "ZD_Compiler_Backend",
    "ZD_Compiler_Date",         "ZD_Compiler_Debugger",      "ZD_Compiler_LineNumbering",
    "ZD_Compiler_Optimizer",    "ZD_Compiler_Line",          "ZD_Compiler_EnumerationValue",
    "ZD_Compiler_ExecutableFormat", "ZD_Compiler_InlineAssembly", "ZD_Compiler_Unicode",
    "ZD_Compiler_Thread",       "ZD_Compiler_DPIAware",      "ZD_Compiler_32Bit",
    "ZD_Compiler_64Bit",        "ZD_Compiler_Version",       "ZD_Compiler_File",
    "ZD_Compiler_FilePath",     "ZD_Compiler_Filename",      "ZD_Compiler_Home",
    "ZD_Compiler_Procedure",    "ZD_Compiler_Module",        "ZD_Compiler_EnableExplicit",
    "ZD_Compiler_IsMainFile",   "ZD_Compiler_IsIncludeFile", "Null$",
    "ZD_Compiler_InlineJavaScript",
};

// Both bytes go through lowercase_table, so the case folding is whatever that table maps. The end
// test comes after the compare, so two names are equal only when they end together.
bool equal_ignoring_case(const char* a, const char* b)
{
    for (;; a++, b++) {
        if (lowercase_table[static_cast<unsigned char>(*a)] != lowercase_table[static_cast<unsigned char>(*b)]) {
            return false;
        }
        if (*a == 0) {
            return true;
        }
    }
}

// A linear walk over every built-in name, ignoring case, so "zd_compiler_os" is refused as well as
// "ZD_Compiler_OS".
bool is_protected_constant(const char* name)
{
    for (const char* protected_name : protected_constant_names) {
        if (equal_ignoring_case(name, protected_name)) {
            return true;
        }
    }
    return false;
}

// The callers fill pending_constant just before calling this. A null record from declare_constant
// is passed on without setting the flag.
ConstantRecord* declare_predefined(const char* name)
{
    ConstantRecord* record = declare_constant(name);
    if (record) {
        record->flags |= predefined_constant_flag;
    }
    return record;
}

ConstantRecord* declare_integer(const char* name, int64_t value)
{
    pending_constant.kind = pending_kind_integer;
    pending_constant.integer_value = value;
    return declare_predefined(name);
}

ConstantRecord* declare_text(const char* name, const char* text)
{
    pending_constant.kind = pending_kind_string;
    // The text is cut to the size of pending_constant.text and always ends with a NUL.
    std::snprintf(pending_constant.text, sizeof pending_constant.text, "%s", text);
    return declare_predefined(name);
}

// The local date and time counted as if it were universal time, in 32 bits.
int64_t compiler_date()
{
    // os_local_time fills the local clock fields, and timegm reads them as universal time, so no
    // zone offset is applied. Only the low 32 bits are kept, read as signed: 0x80000000 becomes
    // -2147483648.
    std::tm local{};
    os_local_time(&local);
    int64_t seconds = static_cast<int64_t>(timegm(&local));
    return static_cast<int32_t>(static_cast<uint32_t>(seconds & 0xFFFFFFFF));
}

// Classifies the value of a /CONSTANT definition: 0 integer, 1 string, 2 float.
int classify_constant_value(const char* value)
{
    // An empty value, as in "Name=", is a string.
    if (*value == 0) {
        return 1;
    }
    const char* p = value;
    if (*p == '+' || *p == '-') {
        p++;
    }
    if (*p == 0) {
        return 1;  // a sign alone is a text
    }
    int kind = 0;
    // Digits keep the kind. The first '.' makes the value a float, and a second '.' or any other
    // character makes it a string. Examples: "42" gives 0, "-3.5" gives 2, "1.2.3" gives 1, "1e5"
    // gives 1.
    for (; *p; p++) {
        if (*p >= '0' && *p <= '9') {
            continue;
        }
        if (*p == '.' && kind == 0) {
            kind = 2;
            continue;
        }
        return 1;
    }
    return kind;
}

void print_option_message(const char* format, const char* argument)
{
    // Silent in standby mode. The format takes exactly one %s, which is filled with argument.
    if (!standby_mode) {
        std::printf(format, argument);
        std::fflush(stdout);
    }
}

// The main source as a block with two NULs after it (the lexer may step past
// the first one), for the caller to free. The block load_source_file read is
// handed over as it stands, so the source is not held twice.
char* take_main_source(int64_t* length)
{
    // The start and end globals are cleared, so the block belongs only to the caller;
    // compile_program frees it on compilation_heap. With no source loaded, a two-byte block of
    // NULs is made and the length is 0.
    char* block = source_text_start;
    int64_t size = block ? source_text_end - block : 0;
    source_text_start = nullptr;
    source_text_end = nullptr;
    if (!block) {
        block = static_cast<char*>(os_heap_alloc(compilation_heap, 2));
        block[0] = 0;
        block[1] = 0;
    }
    *length = size;
    return block;
}

// Finishing an executable: the back end's program output writes the
// start-up code, the end code, data and bss around the compiled code.
void finish_program()
{
    backend->finish_program(current_operand);
}

void write_and_build_program()
{
    console_print("%d lines processed.\n", total_lines);
    set_no_source_line();
    std::string work_folder = create_work_directory();
    // Stops on an earlier error or when no work folder could be made.
    if (error_number || work_folder.empty()) {
        return;
    }
    // When the compiler cannot move into the folder, it deletes the folder and reports it as an
    // executable that was not created, naming the folder.
    if (!os_set_current_folder(work_folder.c_str())) {
        delete_directory_tree(work_folder.c_str());
        set_error_format(ERROR_EXECUTABLE_NOT_CREATED, work_folder.c_str());
        return;
    }
    const char* file_name = backend->program_file_name;
    // The folder and the file name are joined with no separator added between them.
    std::string asm_path = work_folder + file_name;
    // A preprocessed file goes to the user's path, taken from the current folder, with flag 1.
    // Otherwise the program file is written into the work folder with flag 0 and then built.
    if (preprocess_file) {
        std::string target = combine_path(current_folder_short.c_str(), preprocess_file);
        backend->write_program_file(target.c_str(), 1);
        if (!error_number) console_print("Preprocessed file created (%s)\n", target.c_str());
    } else {
        backend->write_program_file(asm_path.c_str(), 0);
        // The scratch files of the streamed text are not needed by the build.
        end_output_streaming();
        // A commented build keeps a copy of the program text in the user's current folder, because
        // the work folder is deleted afterwards.
        if (commented_output) {
            std::string copy = combine_path(current_folder_short.c_str(), file_name);
            os_copy_file(asm_path.c_str(), copy.c_str());
        }
        if (!error_number) backend->build_program();
    }
    // The compiler leaves the work folder before deleting its tree. This runs on both branches,
    // errors included.
    os_set_current_folder(current_folder_short.c_str());
    delete_directory_tree(work_folder.c_str());
    if (error_number == 0) {
        console_print("\n- Feel the ..ZaNd.. Power -\n");
    }
}

// /WINDOWSIMPORT: the import library of the imported functions of the
// global procedure table.
void create_windows_import_library()
{
    std::vector<ImportedFunctionName> functions;
    collect_imported_functions(functions);
    create_windows_import_library_from(functions);
}

}  // namespace

void declare_builtin_constants()
{
    // A DLL build turns the debugger off, and without the debugger the purifier is turned off too.
    // Both happen before the constants below, so ZD_Compiler_Debugger shows the final value.
    if (dll_mode) {
        debugger_enabled = 0;
        purifier_enabled = 0;
    }
    if (!debugger_enabled) {
        purifier_enabled = 0;
    }
    init_constants();

    declare_integer("ZD_Compiler_OS", 1);
    declare_integer("ZD_Compiler_Processor", 4);
    declare_integer("ZD_Compiler_Backend", backend->backend_constant);
    declare_integer("ZD_Compiler_Date", compiler_date());
    declare_integer("ZD_Compiler_Debugger", debugger_enabled);
    declare_integer("ZD_Compiler_LineNumbering", line_numbering);
    declare_integer("ZD_Compiler_Optimizer", optimizer_enabled);
    // The records of the constants whose values change during compilation are kept in globals; the
    // others are only declared.
    constant_compiler_line = declare_integer("ZD_Compiler_Line", 1);
    constant_compiler_enumeration_value = declare_integer("ZD_Compiler_EnumerationValue", 0);
    // The format is 0 for an executable, 1 for a DLL and 2 for a console program, and DLL wins
    // when /CONSOLE is also given.
    int64_t format = 0;
    if (dll_mode) {
        format = 1;
    } else if (executable_subsystem_name && std::strcmp(executable_subsystem_name, "Console") == 0) {
        format = 2;
    }
    declare_integer("ZD_Compiler_ExecutableFormat", format);
    constant_compiler_inline_assembly = declare_integer("ZD_Compiler_InlineAssembly", 0);
    declare_integer("ZD_Compiler_Unicode", 1);
    declare_integer("ZD_Compiler_Thread", thread_safe);
    declare_integer("ZD_Compiler_DPIAware", dpi_aware);
    declare_integer("ZD_Compiler_32Bit", 0);
    declare_integer("ZD_Compiler_64Bit", 1);
    declare_integer("ZD_Compiler_Version", compiler_version_number());
    constant_compiler_file = declare_text("ZD_Compiler_File", "");
    constant_compiler_file_path = declare_text("ZD_Compiler_FilePath", "");
    constant_compiler_filename = declare_text("ZD_Compiler_Filename", "");
    constant_compiler_home = declare_text("ZD_Compiler_Home", "");
    constant_compiler_procedure = declare_text("ZD_Compiler_Procedure", "");
    constant_compiler_module = declare_text("ZD_Compiler_Module", "");
    constant_compiler_enable_explicit = declare_integer("ZD_Compiler_EnableExplicit", explicit_enabled);
    constant_compiler_is_main_file = declare_integer("ZD_Compiler_IsMainFile", 1);
    constant_compiler_is_include_file = declare_integer("ZD_Compiler_IsIncludeFile", 0);
    declare_text("Null$", "!_ZD_NullConstant_!");
}

int define_constant_option(const char* switch_text, const char* definition, int answer)
{
    // Example: "Size=10" gives the name "Size", the value "10" and kind 0. A null definition (no
    // value after /CONSTANT) or one without '=' prints an error and returns 0.
    const char* equals = definition ? std::strchr(definition, '=') : nullptr;
    if (!equals) {
        print_option_message("Error in constant definition: %s.\n", definition ? definition : "no value specified");
        return 0;
    }
    const char* value = equals + 1;
    int kind = classify_constant_value(value);
    // "=5" has '=' as its first character, so the name is empty.
    if (equals == definition) {
        print_option_message("A constant name must be specified after %s.\n", switch_text);
        return 0;
    }
    std::string name(definition, equals - definition);
    if (is_protected_constant(name.c_str())) {
        print_option_message("Can't define a value for a built-in constant: %s\n", name.c_str());
        return 0;
    }
    if (kind == 1) {
        pending_constant.kind = pending_kind_string;
        std::snprintf(pending_constant.text, sizeof pending_constant.text, "%s", value);
    } else if (kind == 2) {
        pending_constant.kind = pending_kind_float;
        pending_constant.float_value = std::strtod(value, nullptr);
    } else {
        // errno is cleared so that only this strtoll can set ERANGE. A value such as
        // "99999999999999999999" overflows and is refused.
        errno = 0;
        long long parsed = std::strtoll(value, nullptr, 10);
        if (errno == ERANGE) {
            print_option_message("Error in constant definition: %s.\n", definition);
            return 0;
        }
        pending_constant.kind = pending_kind_integer;
        pending_constant.integer_value = parsed;
    }
    init_constants();
    ConstantRecord* record = declare_constant(name.c_str());
    if (!record) {
        // The declaration refused the name or the value: say why, as every
        // other stop of the switch does.
        print_option_message("%s\n", error_message);
        return 0;
    }
    // Marked like the built-in constants, so the switch's constant carries the same predefined
    // flag.
    record->flags |= predefined_constant_flag;
    return answer;
}

void compile_program(const char* main_file_path)
{
    // Preprocessing and a syntax check each add one level of no output, so using both gives a
    // depth of 2. The debugger is turned off before the constants are declared.
    if (preprocess_file) {
        no_output_depth++;
        debugger_enabled = 0;
    }
    if (check_syntax_only) {
        console_print("Starting syntax check...\n");
        no_output_depth++;
    } else {
        console_print("Starting compilation...\n");
    }
    statement_output_depth = no_output_depth;
    current_folder_short = current_folder;

    // Every part of the compiler's state is reset before the built-in constants and the data
    // pointer variable are declared into it.
    reset_statement_state();
    create_label_lists();
    reset_expression_compiler();
    reset_block_state();
    init_variables();
    reset_procedures();
    reset_arrays();
    reset_lists_maps();
    backend->reset_expression_state();
    backend->reset_program_output();
    declare_data_pointer_variable();
    declare_builtin_constants();
    // The debugger instrumentation follows this compilation's options, after
    // a DLL build has switched the debugger off.
    debugger_code = debugger_enabled ? 1 : 0;
    // A program file is written: its text leaves memory as it grows, the
    // code only when no optimiser rewrites it as a whole afterwards.
    bool writes_program = !check_syntax_only && !preprocess_file && !resident_mode && !import_mode;
    // The optimiser runs only without the debugger, and then the code stays in memory until
    // optimize_code has rewritten it.
    const bool code_optimized = optimizer_enabled && !debugger_enabled;
    if (writes_program) begin_output_streaming(!code_optimized);

    // The source is compiled only when no earlier step, such as a refused constant, has set an
    // error.
    if (error_number == 0) {
        int64_t length = 0;
        char* text = take_main_source(&length);
        compile_source(text, length, main_file_path, 0);
        os_heap_free(compilation_heap, text);
        check_unclosed_blocks();
    }

    // In standby mode a tab-separated progress line reports the lines read, flushed at once.
    if (error_number == 0 && standby_mode && report_progress) {
        std::printf("PROGRESS\tLINES\t%d\n", total_lines);
        std::fflush(stdout);
    }

    // The modes are tried in order: a syntax check, a resident file, an import file (optionally
    // with the Windows import library), and otherwise the program.
    if (error_number == 0) {
        if (check_syntax_only) {
            console_print("Syntax check finished without error (%d lines).\n", total_lines);
        } else if (resident_mode) {
            write_resident_file(resident_file);
        } else if (import_mode) {
            write_import_file();
            if (error_number == 0 && windows_import_mode) create_windows_import_library();
        } else {
            finish_program();
            if (error_number == 0 && code_optimized) {
                backend->optimize_code();
            }
            if (error_number == 0) {
                write_and_build_program();
            }
        }
    }
    // Runs on every path, including after errors and after write_and_build_program has already
    // ended the streaming. The error report comes last.
    end_output_streaming();
    report_error();
}
