// The operands of the expression compiler: a number, a constant, a literal,
// an address ("@", "?"), a name in parentheses or not, and the name
// reference that finds a call, an element, a variable or its field.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/backend_hooks.h"
#include "core/core_globals.h"
#include "core/error_numbers.h"
#include "core/error_state.h"
#include "core/text_format.h"
#include "core/token_codes.h"
#include "frontend/arrays.h"
#include "frontend/blocks.h"
#include "frontend/call_arguments.h"
#include "frontend/compile_time_functions.h"
#include "frontend/constants.h"
#include "frontend/expression_parts.h"
#include "frontend/expressions.h"
#include "frontend/frontend_globals.h"
#include "frontend/labels.h"
#include "frontend/lexer.h"
#include "frontend/libraries.h"
#include "frontend/lists_maps.h"
#include "frontend/literal_strings.h"
#include "frontend/modules.h"
#include "frontend/number_literals.h"
#include "frontend/operand_state.h"
#include "frontend/procedures.h"
#include "frontend/strings.h"
#include "frontend/structures.h"
#include "frontend/variables.h"

namespace {

StatementTarget compile_marked_operand(bool starts_statement);
StatementTarget compile_call_or_element(const char* name, const MeasuredKey& measured, bool pointer,
                                        bool module_prefixed, bool starts_statement);

// Reads a number word (and the fraction and exponent after it) into the
// current operand, in `radix` (16 after "$", 2 after "%", else 10).
void compile_number(int radix) {
    if (!parse_number_literal(radix) && !error_number) set_error(ERROR_SYNTAX);
}

// constant: "#" name | "#" name "=" expression (at a statement's start: its declaration)
void compile_constant(bool starts_statement) {
    read_token();
    if (error_number) return;
    char name[STATEMENT_WORD_SIZE];
    copy_text(name, sizeof name, statement_word);
    if (!name[0] || !identifier_start_chars[(unsigned char)name[0]]) {
        set_error(ERROR_CONSTANT_NAME_START);
        return;
    }
    if (token_code == '.') {
        set_error(ERROR_CONSTANT_WITH_TYPE);
        return;
    }
    if (token_code == '(') {
        set_error(ERROR_SYNTAX);
        return;
    }
    if (starts_statement && token_code == '=') {
        // The value's literal text starts empty, whatever earlier statements gathered.
        reset_literal_text();
        constant_declaration_open++;
        compile_expression(EXPR_RESET_REGISTERS | EXPR_CONSTANT, MODE_PRESCAN);
        constant_declaration_open--;
        if (error_number) return;
        if (current_operand.kind == OPERAND_CONSTANT) {
            if (current_operand.flags & OP_FLOAT) {
                pending_constant.kind = pending_kind_float;
                pending_constant.float_value = current_operand.constant_float;
            } else {
                pending_constant.kind = pending_kind_integer;
                pending_constant.integer_value = current_operand.constant;
            }
        } else if (current_operand.kind == OPERAND_STRING && (current_operand.flags & OP_LITERAL)) {
            pending_constant.kind = pending_kind_string;
            copy_text(pending_constant.text, sizeof pending_constant.text, literal_text);
        } else {
            set_error(ERROR_CONSTANT_FROM_VARIABLE_OR_FUNCTION);
            return;
        }
        declare_constant(name);
        expression_finished = 1;
        current_operand.kind = OPERAND_NONE;
        current_operand.flags = 0;
        return;
    }
    ConstantRecord* record = find_constant(name);
    if (!record) {
        set_error_format(ERROR_CONSTANT_NOT_FOUND, name);
        return;
    }
    current_operand.flags = 0;
    if (record->flags & constant_flag_string) {
        load_string_constant_operand(record->value.text);
        return;
    }
    if (record->flags & constant_flag_float) set_operand_float_constant(record->value.float_value, true);
    else set_operand_integer_constant(record->value.integer_value);
}

// The operand after "@" is an address, loaded by the back end into a
// register.
void check_address_of_operand() {
    if (error_number) return;
    if (current_operand.kind == OPERAND_CONSTANT) {
        set_error(ERROR_ADDRESS_OF_LITERAL_NUMBER);
        return;
    }
    if (constant_declaration_open) {
        set_error(ERROR_DYNAMIC_ADDRESS_IN_CONSTANT);
        return;
    }
    if (current_operand.kind == OPERAND_NONE) {
        set_error(ERROR_SYNTAX);
        return;
    }
    if (current_operand.flags & OP_ADDRESS) return;  // a method's address, loaded already
    if (current_operand.kind == OPERAND_REGISTER || (current_operand.flags & (OP_STRING_STACK | OP_COMPUTED))) {
        set_error(ERROR_SYNTAX);  // a computed value has no address
        return;
    }
    uint32_t structure = 0;
    if (current_operand.flags & OP_STRUCTURE) structure = OP_STRUCTURE_ADDRESS;
    backend->load_operand_address(current_operand);
    current_operand.kind = OPERAND_REGISTER;
    current_operand.size = 8;
    current_operand.flags = OP_ADDRESS | structure;
}

// literal_address: "@" literal | "@" "#" name
// "@" followed by a literal ("text", ~"text") or a string constant: the
// literal is interned apart from any literal text still gathered.
void compile_literal_address(bool constant) {
    std::string gathered = hold_literal_text();
    if (constant) {
        compile_constant(false);
    } else {
        if (*parse_pointer == '~') {
            escape_mode = 1;
            parse_pointer++;
        }
        read_token();
        refuse_word_operator();
        if (!error_number) mark_literal_operand();
    }
    if (!error_number && current_operand.kind == OPERAND_STRING && (current_operand.flags & OP_LITERAL) &&
        current_operand.constant == 0)
        current_operand.constant = intern_gathered_literal();
    give_back_literal_text(gathered);
    check_address_of_operand();
}

// An address is loaded where a call leaves its result: while a live value
// lies there, the address is refused as the call is.
bool refuse_address_over_live_value() {
    if (!backend->call_overwrites_value()) return false;
    set_error(ERROR_OUT_OF_CPU_REGISTERS);
    return true;
}

// address: "@" (literal | "#" name | name "()" | ["*"] name_reference)
// "@" and what follows: a literal or a string constant, a procedure
// ("name()"), or a variable, field, element, container or method.
void compile_address_operand() {
    if (refuse_address_over_live_value()) return;
    skip_blanks();
    const char c = *parse_pointer;
    if (c == '"' || (c == '~' && parse_pointer[1] == '"')) {
        compile_literal_address(false);
        return;
    }
    if (c == '#') {
        parse_pointer++;
        compile_literal_address(true);
        return;
    }
    bool pointer = c == '*';
    if (pointer) parse_pointer++;
    read_token();
    if (error_number) return;
    if (resolve_word_module_prefix()) refuse_word_operator();
    if (error_number) return;
    if (!identifier_start_chars[(unsigned char)statement_word[0]]) {
        if (statement_word[0] >= '0' && statement_word[0] <= '9') set_error(ERROR_ADDRESS_OF_LITERAL_NUMBER);
        else set_error(ERROR_SYNTAX);
        return;
    }
    char name[STATEMENT_WORD_SIZE];
    snprintf(name, sizeof name, "%s", statement_word);
    if (token_code == '(' && !pointer) {
        if (ProcedureRecord* procedure = find_procedure(name)) {
            // "()" at once: no arguments for an address.
            if (!read_closing_parenthesis()) return;
            if (constant_declaration_open) {
                set_error(ERROR_DYNAMIC_ADDRESS_IN_CONSTANT);
                return;
            }
            // Used through its address: its code is kept. Counted where the
            // statement is read, also in the syntax check, which then finds
            // a declared procedure without a body as the compilation does.
            if (!is_reading_ahead()) procedure->use_count++;
            backend->load_procedure_address(current_operand, procedure);
            current_operand.kind = OPERAND_REGISTER;
            current_operand.size = 8;
            current_operand.flags = OP_ADDRESS;
            return;
        }
        if (error_number) return;
        // A probe: the module prefix stays for the element's own lookup.
        ModuleRecord* prefix = explicit_module;
        bool container = find_array(name) || find_list(name) || find_map(name);
        explicit_module = prefix;
        if (!container) {
            if (!error_number) set_error_format(ERROR_NOT_DECLARED, name);
            return;
        }
    }
    address_of_depth++;
    compile_call_or_index(statement_word, 0, pointer, explicit_module, false);
    address_of_depth--;
    check_address_of_operand();
}

// label_address: "?" label
// The address of a label of the current scope.
void compile_label_address() {
    if (refuse_address_over_live_value()) return;
    read_token();
    if (error_number) return;
    if (!statement_word[0]) {
        set_error(ERROR_SYNTAX);
        return;
    }
    if (constant_declaration_open) {
        set_error(ERROR_DYNAMIC_ADDRESS_IN_CONSTANT);
        return;
    }
    // A look-ahead reads the operand again later: the reference is recorded
    // once, when the statement itself is read.
    std::string target = resolve_label_reference(no_output_depth == statement_output_depth);
    if (error_number) return;
    backend->load_label_address(current_operand, target.c_str());
    current_operand.kind = OPERAND_REGISTER;
    current_operand.size = 8;
    current_operand.flags = OP_ADDRESS;
}

}  // namespace

// ---------------------------------------------------------------------------
// Numeric literals

// A decimal word of digits only, no longer than this, cannot overflow and is
// read at once by parse_number_literal.
constexpr int SHORT_INTEGER_DIGITS = 18;
// The largest magnitude a float literal may have in integer arithmetic,
// a little below 2^63.
constexpr double integer_literal_limit = 9.2234e18;

namespace {

// parse_number_literal past its common case: the number's whole text (the
// fraction and exponent words after the current one) parsed in `radix`.
[[gnu::noinline]] int parse_number_literal_text(int radix) {
    char text[160];
    copy_text(text, sizeof text, statement_word);
    if (radix == 10 && token_code == '.') {
        // The lexer stops a word at ".": the fraction is the next word.
        char* point = parse_pointer - 1;
        if (point[-1] == ' ' || point[-1] == '\t' || *parse_pointer == ' ' || *parse_pointer == '\t') {
            set_error(ERROR_SYNTAX);
            return 0;
        }
        // A second "." joined right after the fraction ("1.2.3") makes the
        // number invalid: it is read with the word so that the check sees it.
        for (;;) {
            size_t used = strlen(text);
            format_to_buffer(text + used, sizeof text - used, ".");
            if (identifier_chars[(unsigned char)*parse_pointer]) {
                read_token();
                used = strlen(text);
                copy_text(text + used, sizeof text - used, statement_word);
            } else {
                read_operator();
            }
            if (token_code != '.' || !identifier_chars[(unsigned char)*parse_pointer]) break;
        }
    }
    size_t used = strlen(text);
    if (radix == 10 && used > 0 && (text[used - 1] == 'e' || text[used - 1] == 'E') &&
        (token_code == '-' || token_code == '+') && identifier_chars[(unsigned char)*parse_pointer]) {
        text[used++] = (char)token_code;
        text[used] = 0;
        read_token();
        copy_text(text + used, sizeof text - used, statement_word);
    }
    if (error_number) return 0;
    NumberValue value;
    int error = parse_number_text(text, radix, &value);
    if (error) {
        set_error(error);
        return 0;
    }
    current_operand.flags = 0;
    if (value.has_fraction) {
        // In integer arithmetic the literal must fit 64 bits. Checked where
        // the statement itself is read, with output on or off, so that the
        // syntax check refuses it as the compilation does; a look-ahead
        // reads before the statement's mode is settled and checks nothing.
        if (!is_reading_ahead() && !(expression_mode & (MODE_PRESCAN | MODE_FLOAT | MODE_DOUBLE_BIT)) &&
            (value.real > integer_literal_limit || value.real < -integer_literal_limit)) {
            set_error(ERROR_NUMBER_TOO_BIG);
            return 0;
        }
        set_operand_float_constant(value.real, true);
    } else {
        set_operand_integer_constant(value.integer);
    }
    return 1;
}

}  // namespace

int parse_number_literal(int radix) {
    if (radix == DECIMAL_RADIX) {
        if (!(statement_word[0] >= '0' && statement_word[0] <= '9')) return 0;
        if (token_code != '.' && statement_word_length <= SHORT_INTEGER_DIGITS) {
            // The common case: a short integer. Without a leading zero the
            // word is already the value's decimal text.
            const int length = statement_word_length;
            uint64_t magnitude = 0;
            int digits = 0;
            for (; digits < length; digits++) {
                const unsigned digit = unsigned((unsigned char)statement_word[digits]) - '0';
                if (digit > 9) break;
                magnitude = magnitude * 10 + digit;
            }
            if (digits == length) {
                if (error_number) return 0;
                current_operand.flags = 0;
                int64_t value = int64_t(magnitude);
                if (statement_word[0] != '0' || length == 1) {
                    set_operand_integer_constant_text(value, statement_word, length);
                } else {
                    set_operand_integer_constant(value);
                }
                return 1;
            }
        }
    }
    return parse_number_literal_text(radix);
}

namespace {

// Whether a word starting with this byte may be And, Not, Or or XOr: the
// lexer is asked about a logical word only then.
bool may_start_logical_word(unsigned char c) {
    constexpr uint32_t first_letters =
        (1u << ('a' - 'a')) | (1u << ('n' - 'a')) | (1u << ('o' - 'a')) | (1u << ('x' - 'a'));
    const uint32_t letter = uint32_t(c | 0x20) - 'a';
    return letter < 26 && ((first_letters >> letter) & 1);
}

}  // namespace

namespace {

// operand: "(" expression ")" | logical_word | literal | "#" constant | "$" name | "%" name
//        | "*" name | "?" label | "@" address | number | name_reference
// Reads one operand into the current operand. At a statement's start it
// reports what it read as the statement's possible target.
[[gnu::always_inline]] inline StatementTarget compile_operand_at(bool starts_statement) {
    skip_blanks();
    if (*parse_pointer == '(') {
        if (current_operand.flags & OP_STRING_STACK) {
            set_error(ERROR_PARENTHESIS_IN_STRING_OPERATION);
            return {};
        }
        parse_pointer++;
        parentheses_depth++;
        int32_t outer_precedence = token_precedence;
        token_code = '(';
        token_precedence = PRECEDENCE_NONE;
        if (!compile_not_prefix()) {
            compile_expression_level(EXPRESSION_LEVEL_OPERAND);
            compile_expression_level(EXPRESSION_LEVEL_CHAIN);
        }
        if (error_number) return {};
        // "()" holds no value: an index, a size or an argument of it would be
        // taken as one.
        if (operand_is_empty()) {
            set_error(ERROR_SYNTAX);
            return {};
        }
        if (token_code != ')') {
            set_error(ERROR_CLOSE_PARENTHESIS_EXPECTED);
            return {};
        }
        parentheses_depth--;
        read_operator();
        refuse_word_operator();
        if (error_number) return {};
        if (token_precedence > outer_precedence) {
            if (current_operand.kind == OPERAND_STRING) compile_string_expression();
            else compile_numeric_expression(token_precedence);
        }
        return {};
    }
    if (!starts_statement && may_start_logical_word((unsigned char)*parse_pointer) &&
        read_logical_word_token_at(parse_pointer)) {
        // A logical word where an operand belongs ("x = Not a", "1 + And 2")
        // is read as the operator it is, whose own rules then refuse it (at
        // the start of a statement it is a name, refused as a keyword).
        clear_statement_word();
        word_has_dollar = 0;
        literal_length = -1;
        current_operand.kind = 0;
        current_operand.flags = 0;
        read_operator();
        refuse_word_operator();
        return {};
    }
    read_token();
    if (token_code == TOKEN_NO_OPERATOR) refuse_word_operator();
    if (error_number) return {};
    // The lookups of arrays, lists and maps read the pointer mark; a name
    // without "*" must not see the one of an earlier operand.
    pointer_flag = 0;
    // A module prefix belongs to one operand.
    explicit_module = nullptr;
    if (token_code == TOKEN_MODULE_SEPARATOR) {
        if (resolve_word_module_prefix()) refuse_word_operator();
        if (error_number) return {};
    }
    if (literal_length >= 0) {  // a string literal, gathered in the literal buffer
        mark_literal_operand();
        return {};
    }
    if (statement_word[0] == 0) return compile_marked_operand(starts_statement);
    // A number word is read here, as compile_call_or_index would read it.
    if (statement_word[0] >= '0' && statement_word[0] <= '9') {
        compile_number(DECIMAL_RADIX);
        return {};
    }
    return compile_call_or_index(statement_word, 0, false, explicit_module, starts_statement);
}

}  // namespace

void compile_operand() {
    compile_operand_at(false);
}

StatementTarget compile_statement_operand() {
    return compile_operand_at(true);
}

namespace {

// marked_operand: "#" constant | "$" name | "%" name | "*" name | "?" label
//               | "@" address | "~" literal
// An operand that starts with a mark rather than a word.
StatementTarget compile_marked_operand(bool starts_statement) {
    char* after = parse_pointer;
    switch (token_code) {
    case '#':
        compile_constant(starts_statement);
        return {};
    case '$':
    case '%':
        read_token();
        if (error_number) return {};
        if (!statement_word[0]) {
            set_error(ERROR_SYNTAX);
            return {};
        }
        compile_call_or_index(statement_word, after[-1] == '$' ? HEXADECIMAL_RADIX : BINARY_RADIX, false,
                              explicit_module, false);
        return {};
    case '*':
        if (!identifier_start_chars[(unsigned char)*after]) {
            set_error(ERROR_SYNTAX);
            return {};
        }
        read_token();
        if (error_number) return {};
        return compile_call_or_index(statement_word, 0, true, explicit_module, starts_statement);
    case '?':
        compile_label_address();
        return {};
    case '@':
        compile_address_operand();
        return {};
    case '~':
        if (*after == '"') {
            // An escaped literal: "\n", "\t", "\"" and the other escapes.
            escape_mode = 1;
            read_token();
            refuse_word_operator();
            if (error_number) return {};
            mark_literal_operand();
        }
        return {};
    default:
        return {};
    }
}

}  // namespace

// name_reference: name [type] ["(" arguments ")"] [field_chain]
StatementTarget compile_call_or_index(const char* word, int radix, bool pointer, const ModuleRecord* module,
                                      bool starts_statement) {
    if (error_number) return {};
    const bool is_number = radix || (word[0] >= '0' && word[0] <= '9');
    if (is_number) {
        compile_number(radix ? radix : DECIMAL_RADIX);
        return {};
    }
    if (expression_mode == MODE_STRUCTURE_NAME) {
        set_error_format(ERROR_NOT_STRUCTURE, word);
        return {};
    }
    // The lookups of arrays, lists and maps take the pointer mark from here.
    pointer_flag = pointer ? 1 : 0;
    // The name is measured once. A type suffix is read into statement_word,
    // and so is all that a call or an index reads: the name is copied out
    // then; otherwise it stays there.
    MeasuredKey measured = measure_key(word);
    char name_copy[STATEMENT_WORD_SIZE];
    const bool module_prefixed = module != nullptr;
    const bool suffix_read = token_code == '.';
    if (suffix_read || token_code == '(') {
        memcpy(name_copy, word, measured.length + 1);
        measured.text = name_copy;
    }
    const char* name = measured.text;
    parse_word_field_type(TYPE_SUFFIX_PLAIN, measured.length);
    if (error_number) return {};
    // A typed name alone as a statement ("p.Pair", "x.l") declares it.
    const bool typed = current_type.given != 0;
    if (token_code == '(') return compile_call_or_element(name, measured, pointer, module_prefixed, starts_statement);
    // A library command's name stands for its call, which needs "(".
    if (!module_prefixed && !pointer) {
        const LibraryCommand* command = find_measured_library_command(measured);
        bool command_name =
            (command && !(command->flags & command_hidden_flags)) || find_measured_compiler_function(measured);
        if (command_name && !find_variable_scoped(name, false)) {
            set_error(ERROR_OPEN_PARENTHESIS_MISSING_AFTER_CALL);
            return {};
        }
    }
    if (suffix_read) {
        memcpy(statement_word, name_copy, measured.length + 1);
        measured.text = statement_word;
        statement_word_length = static_cast<int32_t>(measured.length);
    }
    // A "\" after the name reaches a field through the variable's base.
    const bool field = token_code == '\\';
    VariableRecord* variable = resolve_measured_variable(measured, VARIABLE_FIND_OR_CREATE, declaration_mode, pointer);
    if (error_number) return {};
    if (!variable) {
        set_error(ERROR_OBJECT_TYPE_NOT_DETECTED);
        return {};
    }
    if (!starts_statement) return {};
    // An interface's method is called, not reached as a field.
    const bool field_target = field && !(variable->structure->flags & STRUCT_INTERFACE);
    return {field_target ? TARGET_FIELD : TARGET_VARIABLE, typed};
}

namespace {

// An element read at a statement's start is its target.
StatementTarget element_target(TargetKind kind, bool starts_statement) {
    if (error_number || !starts_statement) return {};
    return {kind, false};
}

// call_or_element: name "(" ... ")": a compile-time function, a procedure or
// library command, or an element of an array, a list or a map.
StatementTarget compile_call_or_element(const char* name, const MeasuredKey& measured, bool pointer,
                                        bool module_prefixed, bool starts_statement) {
    // SizeOf, OffsetOf, TypeOf, Defined, Subsystem and Bool fold here.
    if (!pointer) {
        if (const LibraryCommand* function = find_measured_compiler_function(measured)) {
            eval_compiler_function(function);
            return {};
        }
    }
    // Procedures and library commands.
    if (!pointer && compile_named_call(name)) return {};
    if (error_number) return {};
    // An element of an array, a list or a map.
    if (compile_array_reference(name)) return element_target(TARGET_ARRAY_ELEMENT, starts_statement);
    if (error_number) return {};
    if (compile_list_map_reference(name)) return element_target(TARGET_LIST_MAP_ELEMENT, starts_statement);
    if (error_number) return {};
    // No call, array, list or map of that name.
    const int not_found = module_prefixed ? ERROR_MODULE_ITEM_NOT_FOUND : ERROR_NOT_FUNCTION_ARRAY_LIST_MAP_OR_MACRO;
    if (pointer) {
        char quoted[STATEMENT_WORD_SIZE + 1];
        format_to_buffer(quoted, sizeof quoted, "*%s", name);
        set_error_format(not_found, quoted);
    } else {
        set_error_format(not_found, name);
    }
    return {};
}

}  // namespace
