// The statement dispatcher: one statement per call, dispatched on its first
// word. Words are kept as written and compared without regard to case. The
// keywords' statements are in keyword_statements.cpp, inline assembly in
// inline_assembly.cpp, the /PREPROCESS text in preprocessed_text.cpp.
#include "frontend/statement_dispatcher.h"

#include <string>

#include "core/backend_hooks.h"
#include "core/core_globals.h"
#include "core/output_buffers.h"
#include "frontend/blocks.h"
#include "frontend/call_arguments.h"
#include "frontend/directives.h"
#include "frontend/enumerations.h"
#include "frontend/expressions.h"
#include "frontend/frontend_globals.h"
#include "frontend/imports.h"
#include "frontend/interfaces.h"
#include "frontend/labels.h"
#include "frontend/lexer.h"
#include "frontend/macros.h"
#include "frontend/modules.h"
#include "frontend/procedures.h"
#include "frontend/source_reader.h"
#include "frontend/statement_parts.h"
#include "frontend/structures.h"

// ---------------------------------------------------------------------------
// Statement state (declared in frontend/frontend_globals.h).
char* statement_start = nullptr;
int32_t expansion_pending = 0;
int32_t macro_capture_mode = 0;
int32_t in_structure = 0;
int32_t in_interface = 0;
int32_t in_datasection = 0;
int32_t in_enumeration = 0;
int32_t in_import = 0;
int32_t in_with = 0;
int32_t in_procedure = 0;
int32_t inline_asm_enabled = 0;
int32_t explicit_enabled = 0;
int32_t line_markers_suppressed = 0;
uint32_t procedure_kind_flags = 0;

void build_first_index(const char* const* table, int32_t* index)
{
    for (int i = 0; i < 256; i++) {
        index[i] = -1;
    }
    unsigned char last = 'A';
    index[last] = 0;
    for (int i = 1; table[i]; i++) {
        unsigned char first = static_cast<unsigned char>(table[i][0]);
        if (first > last) {
            index[first] = i;
            last = first;
        }
    }
}

int find_in_sorted_table(const char* const* table, const int32_t* index, const char* word)
{
    int32_t start = index[upper(static_cast<unsigned char>(word[0]))];
    if (start < 0) {
        return 0;
    }
    for (int i = start; table[i]; i++) {
        int order = compare_upper(word, table[i]);
        if (order == 0) {
            return 1;
        }
        if (order < 0) {
            return 0;
        }
    }
    return 0;
}

void emit_marker(const char* routine)
{
    if (!line_markers_suppressed) {
        backend->emit_line_marker(routine);
    }
}

void build_keyword_index()
{
    build_keyword_statement_index();
    build_mnemonic_index();
}

int is_native_type_letter(const char* word)
{
    static const char* const NativeTypeLetters[] = {"a", "b", "c", "d", "f", "i", "l", "q", "s", "u", "w"};
    if (!word || !word[0] || word[1]) {
        return 0;
    }
    unsigned char c = lowercase_table[static_cast<unsigned char>(word[0])];
    for (const char* letter : NativeTypeLetters) {
        if (c == static_cast<unsigned char>(letter[0])) {
            return 1;
        }
    }
    return 0;
}

void reset_statement_state()
{
    statement_start = nullptr;
    expansion_pending = 0;
    macro_capture_mode = 0;
    in_structure = 0;
    in_interface = 0;
    in_datasection = 0;
    in_enumeration = 0;
    in_import = 0;
    in_with = 0;
    in_procedure = 0;
    inline_asm_enabled = 0;
    explicit_enabled = 0;
    line_markers_suppressed = 0;
    procedure_kind_flags = 0;
    debugger_code = debugger_enabled ? 1 : 0;
    more_statements = 0;
    token_code = TOKEN_END;
    token_precedence = PRECEDENCE_NONE;
    clear_statement_word();
    escape_mode = 0;
    reset_literal_text();
    reset_include_registry();
}

void skip_statement()
{
    suppress_errors++;
    while (token_code != TOKEN_END && *parse_pointer) {
        read_token();
        refuse_word_operator();
    }
    if (token_code != TOKEN_END) {
        read_token();
        refuse_word_operator();
    }
    suppress_errors--;
}

int read_literal_string_arg(const char* display_name)
{
    if (token_code == TOKEN_END) {
        set_error_format(ERROR_LITERAL_STRING_EXPECTED_AFTER, display_name);
        return 0;
    }
    if (parse_pointer > statement_start) {
        parse_pointer--;
    }
    skip_blanks();
    if (parse_pointer[0] == '~' && parse_pointer[1] == '"') {
        escape_mode = 1;
        parse_pointer++;
    }
    reset_literal_text();
    read_token();
    refuse_word_operator();
    if (error_number) {
        return 0;
    }
    if (literal_length < 0 || statement_word[0]) {
        set_error_format(ERROR_LITERAL_STRING_EXPECTED_AFTER, display_name);
        return 0;
    }
    return error_number == 0;
}

namespace {

// ---------------------------------------------------------------------------
// The plain path: a statement that starts with no keyword

// The kinds of plain lines: an expression statement, a line of a body
// (Enumeration, Structure, Interface, Import), an x86 mnemonic under
// EnableASM.
enum class PlainLine { EXPRESSION, BODY_LINE, ASSEMBLY };

// Inside a body whose lines its own reader reads.
bool in_body()
{
    return in_enumeration || in_structure || in_interface || in_import;
}

// Inside Structure and Interface every line but the closing words is a
// member, inside DataSection every line but Data and the close a plain
// statement: neither goes to the keywords.
bool line_skips_keywords()
{
    if (in_structure) {
        return !(word_is("ENDSTRUCTURE") || word_is("ENDSTRUCTUREUNION") || word_is("STRUCTUREUNION"));
    }
    if (in_interface) {
        return !word_is("ENDINTERFACE");
    }
    if (in_datasection) {
        return !(word_is("ENDDATASECTION") || word_is("DATA") || word_is("DATA$"));
    }
    return false;
}

// body_line: enumeration_constant | structure_field | interface_method | import_function
// A line inside a body, read by that body's own reader from `text`.
void compile_body_line(char* text)
{
    if (in_enumeration) {
        parse_pointer = text;
        compile_enumeration_constant_line();
        return;
    }
    if (in_structure) {
        compile_structure_field_line(text);
        return;
    }
    if (in_interface) {
        parse_pointer = text;
        compile_interface_method_line();
        return;
    }
    parse_pointer = text;
    compile_import_function_line();
}

// Whether the line read so far can be an expression statement: a word
// followed by what an operand or an assignment takes, or "#", "*" or a With
// field's "\". A module prefix before the word is resolved here.
bool line_starts_expression(const char* text, bool* first_step_held)
{
    bool word_read = statement_word[0] != 0;
    // Whether the lexer holds the step read at `text` (no module prefix read since).
    *first_step_held = word_read && literal_length < 0;
    if (word_read && token_code == TOKEN_MODULE_SEPARATOR) {
        *first_step_held = false;
        std::string module_name = statement_word;
        resolve_module_prefix(module_name.c_str());
        refuse_word_operator();
        if (error_number) {
            return false;
        }
        word_read = statement_word[0] != 0;
    }
    if (!word_read) {
        return *text == '#' || *text == '*';
    }
    switch (token_code) {
    case '(': case '.': case '=': case '\\': case '{':
        return true;
    default:
        break;
    }
    if (token_code == TOKEN_END && more_statements && parse_pointer[-1] == ':' &&
        identifier_chars[static_cast<unsigned char>(parse_pointer[-2])]) {
        return true;
    }
    return token_precedence > PRECEDENCE_COMPARISON;
}

// expression_line: expression_statement
// The statement from `text`, its first step read.
void compile_expression_line(char* text)
{
    bool first_step_held = false;
    if (!line_starts_expression(text, &first_step_held)) {
        if (!error_number) set_error(ERROR_SYNTAX);
        return;
    }
    if (first_step_held) {
        // The expression compiler reads the statement from its start again.
        hold_word_step(text);
    }
    compile_expression_statement(text);
    let_go_held_word_step();
}

// plain_line: asm_statement | body_line | expression_line
// One plain line from `text`. `step_held` tells that the lexer still holds
// the step read at `text` (a word, read by compile_statement), which is then
// not read again.
void compile_plain_line(char* text, PlainLine kind, bool step_held)
{
    if (kind == PlainLine::ASSEMBLY) {
        compile_asm_line(text);
        return;
    }
    emit_marker("DBL");
    if (step_held) {
        // What read_token leaves after a word; the rest of the step is still there.
        current_operand.kind = 0;
        current_operand.flags = 0;
    } else {
        parse_pointer = text;
        read_token();
    }
    if (error_number) {
        return;
    }
    if (kind == PlainLine::BODY_LINE) {
        compile_body_line(text);
        return;
    }
    compile_expression_line(text);
}

// A constant definition ("#name = value") writes no code and gives the
// debugger no line.
void compile_plain_line_without_code(char* text, PlainLine kind)
{
    no_output_depth++;
    uint8_t saved_debugger_code = debugger_code;
    debugger_code = 0;
    line_markers_suppressed++;
    compile_plain_line(text, kind, false);
    line_markers_suppressed--;
    debugger_code = saved_debugger_code;
    no_output_depth--;
}

// The purifier looks at the guards after a statement that did something, in
// procedures whose entry set the guards up. After an assembly line the check
// keeps every register and the flags, which the next line may read.
void compile_plain_line_checked(char* text, PlainLine kind, bool step_held)
{
    int64_t start = output_write_pointer && output_buffer_start ? output_write_pointer - output_buffer_start : 0;
    compile_plain_line(text, kind, step_held);
    int64_t end = output_write_pointer && output_buffer_start ? output_write_pointer - output_buffer_start : 0;
    if (end != start && !error_number && debugger_code && purifier_enabled) {
        ProcedureRecord* procedure = open_procedure();
        bool entered = !procedure || (procedure->second_flags & PROC_SECOND_DEBUGGER_ENTRY);
        if (entered) backend->emit_purifier_check(kind == PlainLine::ASSEMBLY);
    }
}

// plain_statement: label | body_line | asm_line | expression_line
// `first_step_at` is where compile_statement read the statement's first step.
void compile_plain_statement(PlainLine kind, const char* first_step_at)
{
    const bool word_read = statement_word[0] != 0;
    if (word_read && more_statements == 1 && token_code == TOKEN_END && !in_structure && !in_interface &&
        !in_enumeration) {
        compile_label_name(statement_word);
        return;
    }
    char* text = statement_start;
    while (is_blank(*text)) {
        text++;
    }
    if ((in_structure || in_interface || in_enumeration) && *text == ':') {
        text++;
        while (is_blank(*text)) {
            text++;
        }
    }
    if (*text == '#' && !in_enumeration) {
        compile_plain_line_without_code(text, kind);
    } else {
        // The lexer still holds the first step when nothing read since and it
        // began here; a string literal is read again (its text is gathered anew).
        compile_plain_line_checked(text, kind, word_read && text == first_step_at && literal_length < 0);
    }
    if (error_number == 0 && (current_operand.flags & OP_COMPARISON)) {
        set_error(ERROR_SYNTAX);
    }
}

// ---------------------------------------------------------------------------
// One statement

// The state of one statement. The literal text of the statement before (an
// IncludeFile's file name, say) is not this statement's.
void begin_statement()
{
    current_operand.flags = 0;
    reset_literal_text();
    forget_kept_prescans();
    if (current_output_buffer()) {
        sync_output_buffer();
    }
}

// True when the text begins with the upper-case word (any case in the text).
bool starts_with_upper(const char* text, const char* upper_text)
{
    for (; *upper_text; text++, upper_text++) {
        if (upper(static_cast<unsigned char>(*text)) != static_cast<unsigned char>(*upper_text)) {
            return false;
        }
    }
    return true;
}

// A statement inside a macro's body, captured as it is.
void capture_statement()
{
    skip_blanks();
    statement_start = parse_pointer;
    capture_macro_body();
    find_statement_end();
}

// The macros of the statement expanded: the expansion is read from here on.
// False when an error is set.
bool expand_macros()
{
    skip_blanks();
    const char* p = parse_pointer;
    bool definition = (starts_with_upper(p, "MACRO") && is_blank(p[5])) ||
                      (starts_with_upper(p, "UNDEFINEMACRO") && is_blank(p[13]));
    if (*p == '!' || definition) {
        return true;
    }
    suppress_errors++;
    char* expanded = expand_statement_macros(parse_pointer);
    suppress_errors--;
    if (error_number) {
        return false;
    }
    if (expanded) {
        parse_pointer = expanded;
        statement_start = expanded;
        expansion_pending = 1;
    }
    return true;
}

// Reads the statement's first step into the lexer; `*first_step_at` is where
// it began. False when the statement is over: an error, an inline assembly
// line after '!', or an empty statement, which does nothing (at the end of a
// line as in front of more statements: ": x = 2", or ": Case 1" after Select).
bool read_first_step(char** first_step_at)
{
    skip_blanks();
    // Inside a Structure a field line may begin with a digit, which the
    // field's name check refuses.
    const unsigned char first = static_cast<unsigned char>(*parse_pointer);
    if (!skipping_compiler_branch() && !statement_start_chars[first] && !(in_structure && identifier_chars[first])) {
        set_error(ERROR_SYNTAX);
        return false;
    }
    *first_step_at = parse_pointer;
    read_token();
    if (error_number) {
        return false;
    }
    if (statement_word[0] == 0) {
        if (token_code == '!' && literal_length < 0) {
            compile_inline_asm_line();
            return false;
        }
        if (token_code == TOKEN_END) {
            return false;
        }
    }
    return true;
}

// word_statement: file_statement | keyword_statement | plain_statement
// `keyword` is the row of the statement's first word (null for no keyword).
// The file statements come before the body modes and block checks. False
// when the statement is refused before any of them is read (no end check
// follows).
bool compile_word_statement(char* first_step_at, const KeywordStatement* keyword)
{
    if (keyword && keyword->kind == KeywordKind::FILE_WORD) {
        compile_keyword_statement(keyword);
        return true;
    }
    const bool body_member = line_skips_keywords();
    const bool assembly = !body_member && inline_asm_enabled && !word_has_dollar && statement_word[0] &&
                          is_asm_mnemonic(statement_word);
    find_statement_end();
    if (!body_member && !assembly) {
        if (innermost_block_kind() == BLOCK_SELECT &&
            !(word_is("CASE") || word_is("DEFAULT") || word_is("ENDSELECT"))) {
            set_error(ERROR_CASE_EXPECTED_AFTER_SELECT);
            return false;
        }
        if (keyword && keyword->kind == KeywordKind::STATEMENT) {
            compile_keyword_statement(keyword);
            return true;
        }
    }
    const PlainLine kind = assembly ? PlainLine::ASSEMBLY : in_body() ? PlainLine::BODY_LINE : PlainLine::EXPRESSION;
    compile_plain_statement(kind, first_step_at);
    return true;
}

// A statement must end where its reader stopped.
void check_statement_end()
{
    if (error_number == 0 && token_code != TOKEN_END) {
        set_error(ERROR_GARBAGE_AT_END_OF_LINE);
    }
}

// In a skipped branch, the rest of a macro expansion's statement is passed
// over to the next statement of the expansion.
void pass_skipped_expansion()
{
    if (!(suppress_errors && expansion_pending && !more_statements)) {
        return;
    }
    while (*parse_pointer && *parse_pointer != STATEMENT_SEPARATOR) {
        parse_pointer++;
    }
    if (*parse_pointer == STATEMENT_SEPARATOR) {
        parse_pointer++;
        more_statements = 1;
        token_code = TOKEN_END;
    }
}

// statement: macro_body_line | [macros] [with_base] (asm_line | directive
//            | skipped_statement | file_statement | keyword_statement | plain_statement)
void compile_statement_steps()
{
    begin_statement();
    if (error_number) {
        return;
    }
    statement_start = parse_pointer;
    if (macro_capture_mode) {
        capture_statement();
        return;
    }
    if (!expansion_pending && !skipping_compiler_branch() && !expand_macros()) {
        return;
    }
    if (in_with && insert_with_base()) {
        statement_start = parse_pointer;
    }
    char* first_step_at = nullptr;
    if (!read_first_step(&first_step_at)) {
        return;
    }
    const KeywordStatement* keyword = find_keyword_statement(statement_word);
    // The directives are read also inside skipped branches.
    if (keyword && keyword->kind == KeywordKind::DIRECTIVE) {
        compile_keyword_statement(keyword);
        pass_skipped_expansion();
        return;
    }
    if (skipping_compiler_branch()) {
        skip_statement();
        pass_skipped_expansion();
        return;
    }
    if (!compile_word_statement(first_step_at, keyword)) {
        return;
    }
    check_statement_end();
    pass_skipped_expansion();
}

}  // namespace

void compile_statement()
{
    compile_statement_steps();
    // An error in a text the With base went into is placed in the text it
    // was made from: its physical line, its line of Macro.out.
    if (error_number) error_position = locate_in_original_text(error_position);
}
