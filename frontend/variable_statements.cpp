// The variable statements: Define, Global, Protected and Shared items (a
// container keyword among them declares an array, list or map), and Static
// and Threaded items with their constant initial values.
#include "frontend/variables.h"

#include <cstdint>
#include <cstring>

#include "core/core_globals.h"
#include "core/error_state.h"
#include "core/text_format.h"
#include "frontend/arrays.h"
#include "frontend/expressions.h"
#include "frontend/frontend_globals.h"
#include "frontend/lexer.h"
#include "frontend/lists_maps.h"
#include "frontend/literal_strings.h"
#include "frontend/operand_state.h"
#include "frontend/other_statements.h"
#include "frontend/statement_dispatcher.h"
#include "frontend/strings.h"

namespace {

bool word_equals_upper(const char* word, const char* upper) {
    for (; *word && *upper; word++, upper++) {
        char c = *word;
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
        if (c != *upper) return false;
    }
    return *word == 0 && *upper == 0;
}

// The item's word is Dim, NewList or NewMap and what follows is none of a
// variable's "=", type, "," or end (nor, with `bracket_ends_name`, a "(").
bool container_item_follows(bool bracket_ends_name) {
    if (!word_equals_upper(statement_word, "DIM") && !word_equals_upper(statement_word, "NEWLIST") &&
        !word_equals_upper(statement_word, "NEWMAP"))
        return false;
    return token_code != '=' && token_code != '.' && token_code != ',' && token_code != TOKEN_END &&
           !(bracket_ends_name && token_code == '(');
}

// A Dim, NewList or NewMap item: declared by its own statement in the
// declaration mode in force, which leaves the token after the item (","
// or the end). The keyword's reader has taken the byte after it as its
// operator. True when another item follows.
bool compile_container_item() {
    if (word_equals_upper(statement_word, "DIM")) compile_dim_statement(0);
    else if (word_equals_upper(statement_word, "NEWLIST")) compile_newlist_statement(0);
    else compile_newmap_statement(0);
    return !error_number && token_code == ',';
}

// The variable an item names, found or created with output off; null after
// an error.
VariableRecord* resolve_item_variable() {
    no_output_depth++;
    VariableRecord* variable = resolve_variable(VARIABLE_FIND_OR_CREATE);
    no_output_depth--;
    if (!error_number && !variable) set_error(ERROR_SYNTAX);
    return error_number ? nullptr : variable;
}

// "Shared name()": an array, list or map of the main scope, marked as
// shared into the procedure until its end. The token is "(".
void share_main_container(const char* name) {
    skip_blanks();
    if (*parse_pointer != ')') {
        set_error(ERROR_SYNTAX);
        return;
    }
    parse_pointer++;
    if (!share_main_scope_container(name)) {
        if (!error_number) set_error_format(ERROR_NOT_DECLARED_IN_MAIN_SCOPE, name);
        return;
    }
    read_operator();
}

// Reads an optional '*', then the name and its type; leaves the name in
// statement_word and the token after the type. Returns false on an error.
bool read_item_name() {
    pointer_flag = 0;
    // The statement ends right after its keyword: no item follows (reading
    // on would take a comment or the next statement for it).
    if (token_code == TOKEN_END) {
        set_error(ERROR_SYNTAX);
        return false;
    }
    // After the keyword the lexer has already read the '*' as its operator.
    bool star_read = token_code == '*';
    // A digit or a '$' there was taken as the keyword's operator: the name
    // starts with it (and is refused as a name).
    if (((token_code >= '0' && token_code <= '9') || token_code == '$') && parse_pointer[-1] == token_code)
        parse_pointer--;
    if (!star_read)
        skip_blanks();
    if (star_read || *parse_pointer == '*') {
        if (!star_read) parse_pointer++;
        if (*parse_pointer == ' ' || *parse_pointer == '\t') {
            set_error(ERROR_SYNTAX);
            return false;
        }
        pointer_flag = 1;
    }
    read_token();
    if (error_number) return false;
    if (statement_word[0] == 0) {
        set_error(ERROR_SYNTAX);
        return false;
    }
    return true;
}

// The statement-level type suffix ("Define.q a, b"): the default type for
// the statement's untyped items. Returns false on an error.
bool read_statement_type(CurrentType* saved) {
    *saved = default_type;
    if (token_code != '.') {
        // "Define$", "Global$", "Protected$": String is the suffix.
        if (keyword_has_dollar()) {
            set_string_type(&default_type);
            if (token_code == TOKEN_END) {
                set_error(ERROR_SYNTAX);
                return false;
            }
        }
        return true;
    }
    parse_field_type(TYPE_SUFFIX_PLAIN);
    if (error_number) return false;
    default_type = current_type;
    default_type.given = 0;
    if (token_code == TOKEN_END) {
        set_error(ERROR_SYNTAX);
        return false;
    }
    return true;
}

// The item loop of Define, Global, Protected and Shared.
void compile_variable_items(int32_t mode) {
    CurrentType saved_default;
    if (!read_statement_type(&saved_default)) return;
    for (;;) {
        char* item_start = parse_pointer;
        while (*item_start == ' ' || *item_start == '\t') item_start++;
        // A '*' the keyword's read took as its operator belongs to the item.
        if (token_code == '*' && item_start > statement_start && item_start[-1] == '*') item_start--;
        declaration_mode = mode;
        if (!read_item_name()) break;
        if (mode != DECLARE_SHARED && container_item_follows(true)) {
            if (compile_container_item()) continue;
            break;
        }
        char name[STATEMENT_WORD_SIZE];
        copy_text(name, sizeof name, statement_word);
        if (mode == DECLARE_SHARED && token_code == '(') {
            share_main_container(name);
            if (error_number) break;
            if (token_code == ',') continue;
            if (token_code != TOKEN_END) set_error(ERROR_SYNTAX);
            break;
        }
        parse_field_type(TYPE_SUFFIX_PLAIN);
        if (error_number) break;
        set_statement_word(name);
        if (in_procedure && (mode == DECLARE_DEFINE || mode == DECLARE_GLOBAL)) {
            VariableRecord* existing = find_local_variable(statement_word, pointer_flag != 0);
            if (existing && (existing->flags & VAR_PARAMETER)) {
                set_error_format(ERROR_VARIABLE_DECLARED_AS_PARAMETER, get_variable_display_name(existing));
                break;
            }
        }
        if (mode == DECLARE_SHARED) {
            if (find_local_variable(statement_word, pointer_flag != 0)) {
                set_error_format(ERROR_LOCAL_VARIABLE_ALREADY_DECLARED, get_key_display_name(make_variable_key(statement_word, false, pointer_flag)));
                break;
            }
            VariableRecord* global = find_global_variable(statement_word, pointer_flag != 0);
            if (!global && explicit_enabled) {
                set_error_format(ERROR_EXPLICIT_VARIABLE_NOT_DECLARED, get_key_display_name(make_variable_key(statement_word, false, pointer_flag)));
                break;
            }
        }
        VariableRecord* variable = resolve_item_variable();
        if (!variable) break;
        if (mode == DECLARE_SHARED) share_variable_into_scope(variable);
        if (token_code == '=') {
            if (mode == DECLARE_SHARED) {
                set_error(ERROR_SYNTAX);
                break;
            }
            // The initial value is an ordinary assignment of the item.
            declaration_mode = DECLARE_NONE;
            compile_expression_statement(item_start);
            if (error_number) break;
        }
        if (token_code == ',') continue;
        if (token_code != TOKEN_END) set_error(mode == DECLARE_DEFINE ? ERROR_ILLEGAL_DEFINE_OPERATOR : ERROR_SYNTAX);
        break;
    }
    declaration_mode = DECLARE_NONE;   // the statement is over
    default_type = saved_default;
}

}  // namespace

// define_statement: ("Define" | "Define$") ["." type] [variable_item {"," variable_item}]
void compile_define_statement(int32_t) { compile_variable_items(DECLARE_DEFINE); }

// global_statement: ("Global" | "Global$") ["." type] variable_item {"," variable_item}
void compile_global_statement(int32_t) { compile_variable_items(DECLARE_GLOBAL); }

// protected_statement: ("Protected" | "Protected$") ["." type] variable_item {"," variable_item}
void compile_protected_statement(int32_t) {
    if (!in_procedure) {
        set_error_format(ERROR_ONLY_INSIDE_PROCEDURE, "Protected");
        return;
    }
    compile_variable_items(DECLARE_PROTECTED);
}

// shared_statement: "Shared" name ["()"] {"," name ["()"]}
void compile_shared_statement(int32_t) {
    if (!in_procedure) {
        set_error_format(ERROR_ONLY_INSIDE_PROCEDURE, "Shared");
        return;
    }
    compile_variable_items(DECLARE_SHARED);
}

namespace {

// Static keeps no local of the name, Threaded no global: the item may not
// be one already.
bool check_static_item_scope(bool threaded) {
    bool pointer = pointer_flag != 0;
    if (!threaded && find_local_variable(statement_word, pointer)) {
        set_error_format(ERROR_LOCAL_VARIABLE_ALREADY_DECLARED, get_key_display_name(make_variable_key(statement_word, false, pointer)));
        return false;
    }
    if (threaded && find_global_variable(statement_word, pointer)) {
        set_error_format(ERROR_VARIABLE_DECLARED_WITH_OTHER_SCOPE, get_key_display_name(make_variable_key(statement_word, false, pointer)));
        return false;
    }
    return true;
}

// The initial value into the item the start-up code fills the variable
// from: an InitItem for Threaded, a DataItem for Static.
void store_static_initial_value(VariableRecord* variable, bool threaded, int64_t value) {
    if (!variable->item) return;
    if (threaded) {
        auto* item = static_cast<InitItem*>(variable->item);
        item->value = value;
        item->initialised = 1;
    } else {
        auto* item = static_cast<DataItem*>(variable->item);
        item->value = value;
        item->initialised = 1;
    }
}

// A constant number as the variable holds it: the bits of a Float or
// Double, the value itself otherwise.
int64_t constant_bits_for(const VariableRecord* variable) {
    int64_t value = current_operand.constant;
    bool float_value = (current_operand.flags & OP_FLOAT) != 0;
    if (!variable->pointer && variable->type == TYPE_FLOAT) {
        float f = (float)(float_value ? current_operand.constant_float : (double)value);
        int32_t bits;
        memcpy(&bits, &f, sizeof bits);
        value = bits;
    } else if (!variable->pointer && variable->type == TYPE_DOUBLE) {
        double d = float_value ? current_operand.constant_float : (double)value;
        memcpy(&value, &d, sizeof value);
    }
    return value;
}

// "=" value of a Static or Threaded item: a constant number or a literal
// string, which the start-up code gives the variable. False on an error.
bool initialise_static_item(VariableRecord* variable, bool threaded) {
    compile_constant_for_type(variable->pointer ? int32_t(TYPE_INTEGER) : int32_t(variable->type), 0);
    if (error_number) return false;
    bool is_string_target = !variable->pointer &&
                            (variable->type == TYPE_STRING || variable->type == TYPE_FIXED_STRING);
    if (current_operand.kind == OPERAND_CONSTANT && !is_string_target) {
        store_static_initial_value(variable, threaded, constant_bits_for(variable));
        if (variable->item && threaded && variable->pointer) static_cast<InitItem*>(variable->item)->kind = TYPE_INTEGER;
        return true;
    }
    if (current_operand.kind != OPERAND_STRING || (current_operand.flags & OP_COMPUTED)) {
        set_error(ERROR_STATIC_NEEDS_LITERAL);
        return false;
    }
    if (!is_string_target) {
        set_error(ERROR_STRING_ASSIGNED_TO_NUMBER);
        return false;
    }
    if (!(current_operand.flags & OP_LITERAL)) {
        set_error(ERROR_STATIC_NEEDS_LITERAL);
        return false;
    }
    // The literal (its text is kept at the start of the literal buffer) by
    // number: the start-up code gives the item its text.
    if (current_operand.constant == 0) current_operand.constant = intern_literal_string(literal_text);
    if (error_number) return false;
    store_static_initial_value(variable, threaded, current_operand.constant);
    return true;
}

}  // namespace

// Static|Threaded [.type] ["*"]name[.type] ["=" constant] {"," ...}
void compile_variable_declaration(int threaded) {
    CurrentType saved_default;
    if (!read_statement_type(&saved_default)) return;
    int32_t mode = threaded ? DECLARE_THREADED : DECLARE_STATIC;
    for (;;) {
        declaration_mode = mode;
        if (!read_item_name()) break;
        if (container_item_follows(false)) {
            if (compile_container_item()) continue;
            break;
        }
        char name[STATEMENT_WORD_SIZE];
        copy_text(name, sizeof name, statement_word);
        parse_field_type(TYPE_SUFFIX_PLAIN);
        if (error_number) break;
        set_statement_word(name);
        if (!check_static_item_scope(threaded != 0)) break;
        VariableRecord* variable = resolve_item_variable();
        if (!variable) break;
        if (token_code == '=') {
            declaration_mode = DECLARE_NONE;
            if (!initialise_static_item(variable, threaded != 0)) break;
        }
        if (token_code == ',') continue;
        if (token_code != TOKEN_END) set_error(ERROR_SYNTAX);
        break;
    }
    declaration_mode = DECLARE_NONE;   // the statement is over
    default_type = saved_default;
}
