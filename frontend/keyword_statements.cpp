// The statements that start with a keyword: a table from each keyword to the
// function that compiles its statement, and the statements whose whole work
// is a mode or a check of the dispatcher (modules, bodies, switches).
#include <string>

#include "core/backend_hooks.h"
#include "core/core_globals.h"
#include "core/error_numbers.h"
#include "core/error_state.h"
#include "frontend/blocks.h"
#include "frontend/call_arguments.h"
#include "frontend/constants.h"
#include "frontend/directives.h"
#include "frontend/enumerations.h"
#include "frontend/frontend_globals.h"
#include "frontend/imports.h"
#include "frontend/interfaces.h"
#include "frontend/lexer.h"
#include "frontend/lists_maps.h"
#include "frontend/macros.h"
#include "frontend/modules.h"
#include "frontend/other_statements.h"
#include "frontend/procedures.h"
#include "frontend/source_reader.h"
#include "frontend/statement_dispatcher.h"
#include "frontend/statement_parts.h"
#include "frontend/structures.h"
#include "frontend/symbols.h"
#include "frontend/variables.h"

namespace {

// The values of in_enumeration.
constexpr int32_t ENUMERATION_PLAIN = 1;
constexpr int32_t ENUMERATION_BINARY = 2;

void set_constant_value(ConstantRecord* record, int64_t value)
{
    if (record) {
        record->value.integer_value = value;
    }
}

// Whether the keyword just read stands alone: its reader has read the
// operator after it and met the statement's end there (the line's end, a ';'
// comment or a ':'). A reader that went on would take the comment or the
// next statement for the keyword's operand.
bool keyword_stands_alone()
{
    return token_code == TOKEN_END;
}

// For a keyword that needs an operand: error 1 when it stands alone.
bool refuse_lone_keyword()
{
    if (!keyword_stands_alone()) return false;
    set_error(ERROR_SYNTAX);
    return true;
}

// Reads the name after a keyword (the next word).
const char* read_name_after_keyword()
{
    // Nothing after the keyword, or a byte its reader took as its operator
    // (the digit of "1M", a "$") that cannot begin a name: the name is then
    // empty, which every caller refuses.
    if (keyword_stands_alone()) {
        clear_statement_word();
        return statement_word;
    }
    bool stray = token_code != TOKEN_NO_OPERATOR;
    read_token();
    refuse_word_operator();
    if (stray) clear_statement_word();
    return statement_word;
}

// ---------------------------------------------------------------------------
// Files

// include_statement: ("IncludeFile" | "XIncludeFile") literal_string
// `once` is 1 for XIncludeFile.
void compile_include_statement(int32_t once)
{
    find_include_statement_end();
    if (!read_literal_string_arg(once ? "XIncludeFile" : "IncludeFile")) {
        return;
    }
    std::string written = literal_text;
    std::string full = resolve_source_path(written.c_str());
    bool first_time = record_include_once(full);
    if (!once || first_time) {
        include_file(full.c_str(), written.c_str());
    }
}

// includepath_statement: "IncludePath" literal_string
void compile_includepath_statement(int32_t)
{
    find_statement_end();
    if (!read_literal_string_arg("IncludePath")) {
        return;
    }
    include_directory = literal_text;
}

// ---------------------------------------------------------------------------
// Procedures

// The kinds of procedure words: a definition opens a procedure's body, a
// declaration (Declare, Prototype) does not.
constexpr uint32_t PROCEDURE_DEFINITION = 0;
constexpr uint32_t PROCEDURE_DECLARATION = PROC_DECLARE_ONLY;
constexpr uint32_t PROCEDURE_PROTOTYPE = PROC_PROTOTYPE | PROC_DECLARE_ONLY;

// procedure_statement: procedure_keyword ["$"] ["." type] name "(" [parameter {"," parameter}] ")"
// procedure_keyword: "Procedure" | "ProcedureC" | "ProcedureDLL" | "ProcedureCDLL" | "Declare" | "DeclareC"
//                 | "DeclareDLL" | "DeclareCDLL" | "Prototype" | "PrototypeC"
// `flags` are the word's procedure flags (PROC_*).
void compile_procedure_word(int32_t word_flags)
{
    const uint32_t flags = static_cast<uint32_t>(word_flags);
    const bool definition = !(flags & PROC_DECLARE_ONLY);
    if (definition) {
        if (block_stack_depth() > 0) {
            set_error(ERROR_PROCEDURE_INSIDE_BLOCK);
            return;
        }
        if (module_section_state() == MODULE_SECTION_DECLARATION) {
            set_error(ERROR_PROCEDURE_IN_DECLAREMODULE);
            return;
        }
        if ((flags & PROC_DLL) && module_section_state() != MODULE_SECTION_NONE) {
            set_error(ERROR_DLL_PROCEDURE_IN_MODULE);
            return;
        }
    }
    if (in_procedure) {
        set_error(ERROR_PROCEDURE_INSIDE_PROCEDURE);
        return;
    }
    procedure_kind_flags = flags;
    if (definition) {
        in_procedure = 1;
    }
    compile_procedure_statement(flags);
}

// endprocedure_statement: "EndProcedure"
void compile_endprocedure_keyword(int32_t)
{
    if (!in_procedure) {
        set_error(ERROR_ENDPROCEDURE_WITHOUT_PROCEDURE);
        return;
    }
    report_open_block();
    if (error_number == 0) {
        compile_endprocedure_statement();
    }
    if (error_number == 0) {
        in_procedure = 0;
    }
}

// static_statement: "Static" ["$"] ["." type] variable_item {"," variable_item}
void compile_static_keyword(int32_t)
{
    if (!in_procedure) {
        set_error_format(ERROR_ONLY_INSIDE_PROCEDURE, "Static");
        return;
    }
    compile_variable_declaration(0);
}

// threaded_statement: "Threaded" ["$"] ["." type] variable_item {"," variable_item}
void compile_threaded_keyword(int32_t)
{
    if (in_procedure) {
        set_error_format(ERROR_ONLY_OUTSIDE_PROCEDURE, "Threaded");
        return;
    }
    compile_variable_declaration(1);
}

// ---------------------------------------------------------------------------
// Modules

// declaremodule_statement: "DeclareModule" name
void compile_declaremodule_statement(int32_t)
{
    if (module_section_state() != MODULE_SECTION_NONE) {
        set_error(ERROR_MODULES_NESTED);
        return;
    }
    const char* name = read_name_after_keyword();
    if (!identifier_chars[static_cast<unsigned char>(name[0])]) {
        set_error(ERROR_SYNTAX);
        return;
    }
    declare_module(name);
}

// enddeclaremodule_statement: "EndDeclareModule"
void compile_enddeclaremodule_statement(int32_t)
{
    if (module_section_state() != MODULE_SECTION_DECLARATION) {
        set_error(ERROR_ENDDECLAREMODULE_WITHOUT_DECLAREMODULE);
        return;
    }
    end_declare_module();
}

// module_statement: "Module" name
void compile_module_statement(int32_t)
{
    if (module_section_state() != MODULE_SECTION_NONE) {
        set_error(ERROR_MODULES_NESTED);
        return;
    }
    const char* name = read_name_after_keyword();
    if (!identifier_start_chars[static_cast<unsigned char>(name[0])]) {
        set_error(ERROR_SYNTAX);
        return;
    }
    begin_module(name);
}

// endmodule_statement: "EndModule"
void compile_endmodule_statement(int32_t)
{
    if (module_section_state() != MODULE_SECTION_BODY) {
        set_error(ERROR_ENDMODULE_WITHOUT_MODULE);
        return;
    }
    end_module();
}

// usemodule_statement: ("UseModule" | "UnuseModule") name
// `use` is 1 for UseModule.
void compile_usemodule_statement(int32_t use)
{
    const char* name = read_name_after_keyword();
    if (!identifier_start_chars[static_cast<unsigned char>(name[0])]) {
        set_error(ERROR_SYNTAX);
        return;
    }
    if (use) use_module(name);
    else unuse_module(name);
}

// ---------------------------------------------------------------------------
// Bodies: Structure, Interface, Enumeration, Import, DataSection, Macro

// structure_statement: "Structure" name ["Extends" name] ["Align" constant]
void compile_structure_keyword(int32_t)
{
    if (in_structure) {
        set_error(ERROR_STRUCTURE_IN_STRUCTURE);
        return;
    }
    begin_structure(0);
}

// endstructure_statement: "EndStructure"
void compile_endstructure_statement(int32_t)
{
    if (!in_structure) {
        set_error(ERROR_ENDSTRUCTURE_WITHOUT_STRUCTURE);
        return;
    }
    if (structure_union_open()) {
        set_error(ERROR_STRUCTUREUNION_NOT_CLOSED);
        return;
    }
    end_structure();
}

// structureunion_statement: "StructureUnion"
void compile_structureunion_statement(int32_t)
{
    if (!in_structure) {
        set_error(ERROR_STRUCTUREUNION_OUTSIDE_STRUCTURE);
        return;
    }
    if (structure_union_open()) {
        set_error_format(ERROR_CANNOT_BE_NESTED, "StructureUnion");
        return;
    }
    begin_structure_union();
}

// endstructureunion_statement: "EndStructureUnion"
void compile_endstructureunion_statement(int32_t)
{
    if (!structure_union_open()) {
        set_error(ERROR_ENDSTRUCTUREUNION_WITHOUT_STRUCTUREUNION);
        return;
    }
    end_structure_union();
}

// interface_statement: "Interface" name ["Extends" name]
void compile_interface_keyword(int32_t)
{
    if (in_interface) {
        set_error_format(ERROR_CANNOT_BE_NESTED, "Interface");
        return;
    }
    begin_structure(1);
}

// endinterface_statement: "EndInterface"
void compile_endinterface_statement(int32_t)
{
    if (!in_interface) {
        set_error(ERROR_ENDINTERFACE_WITHOUT_INTERFACE);
        return;
    }
    end_structure();
}

// enumeration_statement: ("Enumeration" | "EnumerationBinary") [name] [constant ["Step" constant]]
// `kind` is ENUMERATION_PLAIN or ENUMERATION_BINARY.
void compile_enumeration_keyword(int32_t kind)
{
    if (in_enumeration) {
        set_error(ERROR_ENUMERATION_INSIDE_ENUMERATION);
        return;
    }
    in_enumeration = kind;
    line_markers_suppressed++;
    parse_enumeration_header();
}

// endenumeration_statement: "EndEnumeration"
void compile_endenumeration_statement(int32_t)
{
    if (!in_enumeration) {
        set_error(ERROR_ENDENUMERATION_WITHOUT_ENUMERATION);
        return;
    }
    in_enumeration = 0;
    end_named_enumeration();
    if (line_markers_suppressed > 0) {
        line_markers_suppressed--;
    }
}

// import_statement: ("Import" | "ImportC") literal_string
// `c_convention` is 1 for ImportC.
void compile_import_keyword(int32_t c_convention)
{
    if (read_literal_string_arg("Import or ImportC")) {
        add_import_library();
        if (!error_number) begin_import_block(c_convention);
    }
}

// endimport_statement: "EndImport"
void compile_endimport_statement(int32_t)
{
    if (!in_import) {
        set_error(ERROR_ENDIMPORT_WITHOUT_IMPORT);
        return;
    }
    in_import = 0;
    end_import_block();
    if (line_markers_suppressed > 0) {
        line_markers_suppressed--;
    }
}

// datasection_statement: "DataSection"
void compile_datasection_statement(int32_t)
{
    in_datasection = 1;
}

// enddatasection_statement: "EndDataSection"
void compile_enddatasection_statement(int32_t)
{
    if (!in_datasection) {
        set_error(ERROR_ENDDATASECTION_WITHOUT_DATASECTION);
    }
    in_datasection = 0;
}

// macro_statement: "Macro" name ["(" parameters ")"] NEWLINE body "EndMacro"
// The body's lines are captured by the dispatcher until EndMacro.
void compile_macro_statement(int32_t)
{
    suppress_errors++;
    macro_capture_mode = 1;
    define_macro(read_name_after_keyword());
}

// endwith_statement: "EndWith"
void compile_endwith_keyword(int32_t)
{
    if (!in_with) {
        set_error(ERROR_ENDWITH_WITHOUT_WITH);
        return;
    }
    compile_endwith_statement();
}

// ---------------------------------------------------------------------------
// Switches: the debugger, inline assembly, explicit declarations

// enabledebugger_statement: "EnableDebugger"
void compile_enabledebugger_statement(int32_t)
{
    if (debugger_enabled) {
        debugger_code = 1;
    }
}

// disabledebugger_statement: "DisableDebugger"
void compile_disabledebugger_statement(int32_t)
{
    if (debugger_enabled) {
        // The debugger learns the line once more before its calls stop.
        if (debugger_code) backend->emit_debugger_set_line();
        debugger_code = 0;
    }
}

// asm_switch_statement: "EnableASM" | "DisableASM"
// `enable` is 1 for EnableASM.
void compile_asm_switch_statement(int32_t enable)
{
    if (backend->inline_lines_are_c) {
        set_error(ERROR_ENABLEASM_IN_C_BACKEND);
        return;
    }
    inline_asm_enabled = enable;
    set_constant_value(constant_compiler_inline_assembly, enable);
}

// explicit_switch_statement: "EnableExplicit" | "DisableExplicit"
// `enable` is 1 for EnableExplicit.
void compile_explicit_switch_statement(int32_t enable)
{
    explicit_enabled = enable;
    set_constant_value(constant_compiler_enable_explicit, enable);
}

// ---------------------------------------------------------------------------
// The keyword table

using enum KeywordKind;

// Every keyword of the language, upper case and sorted by byte value
// (find_keyword_statement stops at the first word past the one it seeks):
// the word, the function that compiles its statement with the row's
// argument, what the dispatcher does with it and its flags; the last three
// are written where they are not 0, STATEMENT and KEYWORD_RESERVED. A new
// keyword is one row here and one function.
const KeywordStatement KeywordStatements[] = {
    {"AND", nullptr, 0, WORD_ONLY},
    {"AS", nullptr, 0, WORD_ONLY},
    {"BREAK", compile_break_statement},
    {"CALLDEBUGGER", compile_calldebugger_statement},
    {"CASE", compile_case_statement},
    {"COMPILERCASE", compile_compilercase_statement, 0, DIRECTIVE},
    {"COMPILERDEFAULT", compile_compilerdefault_statement, 0, DIRECTIVE},
    {"COMPILERELSE", compile_compilerelse_statement, 0, DIRECTIVE},
    {"COMPILERELSEIF", compile_compilerelseif_statement, 0, DIRECTIVE},
    {"COMPILERENDIF", compile_compilerendif_statement, 0, DIRECTIVE},
    {"COMPILERENDSELECT", compile_compilerendselect_statement, 0, DIRECTIVE},
    {"COMPILERERROR", compile_compilererror_statement, 0, STATEMENT, KEYWORD_FREE},
    {"COMPILERIF", compile_compilerif_statement, 0, DIRECTIVE},
    {"COMPILERSELECT", compile_compilerselect_statement, 0, DIRECTIVE},
    {"COMPILERWARNING", compile_compilerwarning_statement, 0, STATEMENT, KEYWORD_FREE},
    {"CONTINUE", compile_continue_statement},
    {"DATA", compile_data_statement},
    {"DATA$", compile_data_statement, 1, STATEMENT, KEYWORD_FREE},
    {"DATASECTION", compile_datasection_statement},
    {"DEBUG", compile_debug_statement},
    {"DEBUGLEVEL", compile_debuglevel_statement},
    {"DECLARE", compile_procedure_word, PROCEDURE_DECLARATION},
    {"DECLARE$", compile_procedure_word, PROCEDURE_DECLARATION, STATEMENT, KEYWORD_FREE},
    {"DECLAREC", compile_procedure_word, PROCEDURE_DECLARATION | PROC_C_CALL},
    {"DECLAREC$", compile_procedure_word, PROCEDURE_DECLARATION | PROC_C_CALL, STATEMENT, KEYWORD_FREE},
    {"DECLARECDLL", compile_procedure_word, PROCEDURE_DECLARATION | PROC_C_CALL | PROC_DLL},
    {"DECLARECDLL$", compile_procedure_word, PROCEDURE_DECLARATION | PROC_C_CALL | PROC_DLL, STATEMENT, KEYWORD_FREE},
    {"DECLAREDLL", compile_procedure_word, PROCEDURE_DECLARATION | PROC_DLL},
    {"DECLAREDLL$", compile_procedure_word, PROCEDURE_DECLARATION | PROC_DLL, STATEMENT, KEYWORD_FREE},
    {"DECLAREMODULE", compile_declaremodule_statement},
    {"DEFAULT", compile_default_statement},
    {"DEFINE", compile_define_statement},
    {"DEFINE$", compile_define_statement, 0, STATEMENT, KEYWORD_FREE},
    {"DIM", compile_dim_statement},
    {"DISABLEASM", compile_asm_switch_statement, 0, STATEMENT, KEYWORD_FREE},
    {"DISABLEDEBUGGER", compile_disabledebugger_statement},
    {"DISABLEEXPLICIT", compile_explicit_switch_statement},
    {"ELSE", compile_else_statement},
    {"ELSEIF", compile_elseif_statement},
    {"ENABLEASM", compile_asm_switch_statement, 1, STATEMENT, KEYWORD_FREE},
    {"ENABLEDEBUGGER", compile_enabledebugger_statement},
    {"ENABLEEXPLICIT", compile_explicit_switch_statement, 1},
    {"END", compile_end_statement},
    {"ENDDATASECTION", compile_enddatasection_statement},
    {"ENDDECLAREMODULE", compile_enddeclaremodule_statement},
    {"ENDENUMERATION", compile_endenumeration_statement},
    {"ENDIF", compile_endif_statement},
    {"ENDIMPORT", compile_endimport_statement},
    {"ENDINTERFACE", compile_endinterface_statement, 0, STATEMENT, KEYWORD_FREE},
    {"ENDMACRO", nullptr, 0, WORD_ONLY},
    {"ENDMODULE", compile_endmodule_statement},
    {"ENDPROCEDURE", compile_endprocedure_keyword},
    {"ENDSELECT", compile_endselect_statement},
    {"ENDSTRUCTURE", compile_endstructure_statement},
    {"ENDSTRUCTUREUNION", compile_endstructureunion_statement},
    {"ENDWITH", compile_endwith_keyword},
    {"ENUMERATION", compile_enumeration_keyword, ENUMERATION_PLAIN},
    {"ENUMERATIONBINARY", compile_enumeration_keyword, ENUMERATION_BINARY},
    {"FAKERETURN", compile_fakereturn_statement},
    {"FOR", compile_for_statement},
    {"FOREACH", compile_foreach_statement, 0, STATEMENT, KEYWORD_FREE},
    {"FOREVER", compile_forever_statement},
    {"GLOBAL", compile_global_statement},
    {"GLOBAL$", compile_global_statement, 0, STATEMENT, KEYWORD_FREE},
    {"GOSUB", compile_gosub_statement, 0, STATEMENT, KEYWORD_RESERVED | KEYWORD_NEEDS_OPERAND},
    {"GOTO", compile_goto_statement, 0, STATEMENT, KEYWORD_RESERVED | KEYWORD_NEEDS_OPERAND},
    {"IF", compile_if_statement},
    {"IMPORT", compile_import_keyword},
    {"IMPORTC", compile_import_keyword, 1},
    {"INCLUDEBINARY", compile_includebinary_statement, 0, FILE_WORD},
    {"INCLUDEFILE", compile_include_statement, 0, FILE_WORD},
    {"INCLUDEPATH", compile_includepath_statement, 0, FILE_WORD},
    {"INTERFACE", compile_interface_keyword, 0, STATEMENT, KEYWORD_FREE},
    {"MACRO", compile_macro_statement},
    {"MACROEXPANDEDCOUNT", nullptr, 0, WORD_ONLY},
    {"MODULE", compile_module_statement},
    {"NEWLIST", compile_newlist_statement},
    {"NEWMAP", compile_newmap_statement, 0, STATEMENT, KEYWORD_FREE},
    {"NEXT", compile_next_statement},
    {"NOT", nullptr, 0, WORD_ONLY},
    {"OR", nullptr, 0, WORD_ONLY},
    {"PROCEDURE", compile_procedure_word, PROCEDURE_DEFINITION},
    {"PROCEDURE$", compile_procedure_word, PROCEDURE_DEFINITION, STATEMENT, KEYWORD_FREE},
    {"PROCEDUREC", compile_procedure_word, PROCEDURE_DEFINITION | PROC_C_CALL},
    {"PROCEDUREC$", compile_procedure_word, PROCEDURE_DEFINITION | PROC_C_CALL, STATEMENT, KEYWORD_FREE},
    {"PROCEDURECDLL", compile_procedure_word, PROCEDURE_DEFINITION | PROC_C_CALL | PROC_DLL},
    {"PROCEDURECDLL$", compile_procedure_word, PROCEDURE_DEFINITION | PROC_C_CALL | PROC_DLL, STATEMENT, KEYWORD_FREE},
    {"PROCEDUREDLL", compile_procedure_word, PROCEDURE_DEFINITION | PROC_DLL},
    {"PROCEDUREDLL$", compile_procedure_word, PROCEDURE_DEFINITION | PROC_DLL, STATEMENT, KEYWORD_FREE},
    {"PROCEDURERETURN", compile_procedurereturn_statement},
    {"PROTECTED", compile_protected_statement},
    {"PROTECTED$", compile_protected_statement, 0, STATEMENT, KEYWORD_FREE},
    {"PROTOTYPE", compile_procedure_word, PROCEDURE_PROTOTYPE},
    {"PROTOTYPE$", compile_procedure_word, PROCEDURE_PROTOTYPE, STATEMENT, KEYWORD_FREE},
    {"PROTOTYPEC", compile_procedure_word, PROCEDURE_PROTOTYPE | PROC_C_CALL, STATEMENT, KEYWORD_FREE},
    {"PROTOTYPEC$", compile_procedure_word, PROCEDURE_PROTOTYPE | PROC_C_CALL, STATEMENT, KEYWORD_FREE},
    {"READ", compile_read_statement},
    {"READ$", compile_read_statement, 1, STATEMENT, KEYWORD_FREE},
    {"REDIM", compile_dim_statement, 1},
    {"REPEAT", compile_repeat_statement},
    {"RESTORE", compile_restore_statement, 0, STATEMENT, KEYWORD_RESERVED | KEYWORD_NEEDS_OPERAND},
    {"RETURN", compile_return_statement},
    {"RUNTIME", compile_runtime_statement},
    {"SELECT", compile_select_statement},
    {"SHARED", compile_shared_statement},
    {"STATIC", compile_static_keyword},
    {"STEP", nullptr, 0, WORD_ONLY},
    {"STRUCTURE", compile_structure_keyword},
    {"STRUCTUREUNION", compile_structureunion_statement},
    {"SWAP", compile_swap_statement, 0, STATEMENT, KEYWORD_FREE},
    {"THREADED", compile_threaded_keyword},
    {"TO", nullptr, 0, WORD_ONLY},
    {"UNDEFINEMACRO", compile_undefinemacro_statement, 0, FILE_WORD, KEYWORD_NEEDS_OPERAND},
    {"UNTIL", compile_until_statement},
    {"UNUSEMODULE", compile_usemodule_statement},
    {"USEMODULE", compile_usemodule_statement, 1},
    {"WEND", compile_wend_statement},
    {"WHILE", compile_while_statement},
    {"WITH", compile_with_statement},
    {"XINCLUDEFILE", compile_include_statement, 1, FILE_WORD},
    {"XOR", nullptr, 0, WORD_ONLY},
};
constexpr int32_t keyword_statement_count = sizeof KeywordStatements / sizeof KeywordStatements[0];

// First-letter index over KeywordStatements: -1 where no keyword begins with
// the byte.
int32_t keyword_statement_first[256];

}  // namespace

void build_keyword_statement_index()
{
    for (int32_t& first : keyword_statement_first) {
        first = -1;
    }
    for (int32_t i = keyword_statement_count - 1; i >= 0; i--) {
        keyword_statement_first[static_cast<unsigned char>(KeywordStatements[i].word[0])] = i;
    }
}

bool keyword_statements_are_sorted()
{
    for (int32_t i = 1; i < keyword_statement_count; i++) {
        if (compare_upper(KeywordStatements[i].word, KeywordStatements[i - 1].word) <= 0) {
            return false;
        }
    }
    return true;
}

const KeywordStatement* find_keyword_statement(const char* word)
{
    const int32_t start = keyword_statement_first[upper(static_cast<unsigned char>(word[0]))];
    if (start < 0) {
        return nullptr;
    }
    for (int32_t i = start; i < keyword_statement_count; i++) {
        const int order = compare_upper(word, KeywordStatements[i].word);
        if (order == 0) {
            return &KeywordStatements[i];
        }
        if (order < 0) {
            return nullptr;
        }
    }
    return nullptr;
}

int is_keyword(const char* word)
{
    if (!word || !word[0]) {
        return 0;
    }
    const KeywordStatement* keyword = find_keyword_statement(word);
    return keyword && (keyword->flags & KEYWORD_RESERVED) ? 1 : 0;
}

// keyword_statement: keyword ... (each keyword's own rule above its function)
void compile_keyword_statement(const KeywordStatement* keyword)
{
    if ((keyword->flags & KEYWORD_NEEDS_OPERAND) && refuse_lone_keyword()) {
        return;
    }
    keyword->compile(keyword->argument);
}
