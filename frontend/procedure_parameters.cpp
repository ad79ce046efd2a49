// Procedure parameters: the list in a header, each parameter's local
// variable or container, default values, and the Declare that a definition
// must repeat.
#include "frontend/procedure_parameters.h"

#include <cstdio>
#include <cstring>

#include "core/char_tables.h"
#include "core/core_globals.h"
#include "core/error_state.h"
#include "core/memory_pools.h"
#include "frontend/arrays.h"
#include "frontend/call_arguments.h"
#include "frontend/expressions.h"
#include "frontend/frontend_globals.h"
#include "frontend/interfaces.h"
#include "frontend/lexer.h"
#include "frontend/lists_maps.h"
#include "frontend/strings.h"
#include "frontend/variables.h"

namespace {

// Bytes each parameter takes of the parameter area.
constexpr int32_t PARAMETER_SLOT_BYTES = 8;

// The parameters of a list read so far, with their default values.
struct ParameterList {
    ParameterRecord parameters[MAX_CALL_ARGUMENTS];
    int64_t defaults[MAX_CALL_ARGUMENTS];
    int32_t count;
    int32_t optional;
    int32_t pseudo;
    int32_t strings;
};

bool word_equals(const char* word, const char* upper) {
    for (; *word && *upper; word++, upper++) {
        char c = *word;
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
        if (c != *upper) return false;
    }
    return *word == 0 && *upper == 0;
}


// A default value after "=" (the token). Returns false on an error.
bool parameter_parse_default(uint8_t type, int64_t* value) {
    no_output_depth++;
    // The value's literal text starts empty, whatever earlier statements gathered.
    reset_literal_text();
    compile_constant_for_type(type, EXPR_RESET_REGISTERS);
    no_output_depth--;
    if (error_number) return false;
    bool is_text = type == TYPE_STRING || type == TYPE_FIXED_STRING;
    if (current_operand.kind == OPERAND_CONSTANT && !is_text) {
        if (type >= TYPE_P_ASCII && type <= TYPE_P_VARIANT) {
            if (current_operand.constant != 0 || current_operand.constant_float != 0.0) {
                set_error(ERROR_PSEUDOTYPE_DEFAULT_NOT_ZERO);
                return false;
            }
            *value = 0;
        } else if (type == TYPE_FLOAT || type == TYPE_DOUBLE) {
            double real = (current_operand.flags & OP_FLOAT) ? current_operand.constant_float
                                                              : (double)current_operand.constant;
            std::memcpy(value, &real, sizeof real);
        } else {
            *value = current_operand.constant;
        }
        return true;
    }
    // A literal: read by the lexer (literal_length) or marked by the string
    // compiler, whose text stays in the literal buffer in constant mode.
    bool literal = literal_length >= 0 || (current_operand.flags & OP_LITERAL);
    if (is_text && current_operand.kind == OPERAND_STRING && literal && !(current_operand.flags & OP_STRING_STACK)) {
        char* text = pool_strdup(literal_text);
        std::memcpy(value, &text, sizeof text);
        return true;
    }
    set_error(ERROR_SYNTAX);
    return false;
}

bool same_default(uint8_t type, int64_t a, int64_t b) {
    if (type == TYPE_STRING || type == TYPE_FIXED_STRING) {
        const char* ta;
        const char* tb;
        std::memcpy(&ta, &a, sizeof ta);
        std::memcpy(&tb, &b, sizeof tb);
        if (!ta || !tb) return ta == tb;
        return std::strcmp(ta, tb) == 0;
    }
    return a == b;
}

// An Array, List or Map parameter after its kind word: an optional "*",
// the name, the element type and "(...)". The local record takes an 8-byte
// frame slot; the parameter is 8 bytes of the parameter area.
bool parse_container_parameter_item(ProcedureRecord* record, int kind, bool typed_pseudo, int32_t optional,
                                    ParameterRecord* parameter) {
    skip_blanks();
    pointer_flag = 0;
    if (*parse_pointer == '*') {
        parse_pointer++;
        pointer_flag = 1;
    }
    read_token();
    if (error_number) return false;
    if (literal_length >= 0) {
        set_error(ERROR_PROCEDURE_ARGUMENTS_SYNTAX);
        return false;
    }
    if (!identifier_start_chars[(unsigned char)statement_word[0]]) {
        set_error(statement_word[0] ? ERROR_PROCEDURE_ARGUMENTS_SYNTAX : ERROR_SYNTAX);
        return false;
    }
    char name[STATEMENT_WORD_SIZE];
    snprintf(name, sizeof name, "%s", statement_word);
    int pointer = pointer_flag;
    pointer_flag = 0;
    parse_field_type(typed_pseudo ? TYPE_SUFFIX_PARAMETER : TYPE_SUFFIX_PLAIN);
    if (error_number) return false;
    if (record->flags & PROC_DLL) report_warning(WARNING_DLL_CONTAINER_PARAMETERS, nullptr);
    if (optional > 0) {
        set_error(ERROR_OPTIONAL_PARAMETERS_NOT_LAST);
        return false;
    }
    ParameterDescriptor* descriptor = parse_container_parameter(kind, name);
    if (!descriptor) return false;
    descriptor->pointer = (uint8_t)pointer;
    pointer_flag = pointer;
    void* object = nullptr;
    if (kind == TYPE_ARRAY) {
        object = declare_array_parameter(name, descriptor);
    } else if (kind == TYPE_LIST) {
        object = declare_list_parameter(name);
    } else {
        object = declare_map_parameter(name);
    }
    pointer_flag = 0;
    if (!object) {
        if (!error_number) set_error(ERROR_SYNTAX);
        return false;
    }
    int32_t offset = kind == TYPE_ARRAY   ? static_cast<ArrayRecord*>(object)->offset
                     : kind == TYPE_LIST ? static_cast<ListRecord*>(object)->offset
                                         : static_cast<MapRecord*>(object)->offset;
    parameter->element_type = descriptor;
    parameter->object = object;
    parameter->offset = (int16_t)offset;
    parameter->type = (uint8_t)kind;
    parameter->size = PARAMETER_SLOT_BYTES;
    return true;
}

// A parameter's type against the Declare before the definition:
// ERROR_DECLARE_MISMATCH when they differ.
bool parameter_matches_declaration(const DeclaredShape* declared, int32_t index, uint8_t type) {
    if (declared->present && index < declared->parameter_count && declared->parameters[index].type != type) {
        set_error(ERROR_DECLARE_MISMATCH);
        return false;
    }
    return true;
}

// The token after a parameter: "," gives 1 (another follows), ")" gives 0
// (the list ends; the token after it is read), anything else an error and -1.
int read_parameter_separator() {
    if (token_code == ',') return 1;
    if (token_code == ')') {
        read_operator();
        return 0;
    }
    set_error(token_code == TOKEN_END ? ERROR_PROCEDURE_CLOSE_PARENTHESIS_EXPECTED : ERROR_PROCEDURE_ARGUMENTS_SYNTAX);
    return -1;
}

// The container kind a parameter's first word names (Array, List, Map),
// or 0 for a plain parameter.
int read_container_parameter_kind(bool pointer) {
    if (pointer || !statement_word[0] || (token_code != TOKEN_NO_OPERATOR && token_code != '*')) return 0;
    if (word_equals(statement_word, "ARRAY")) return TYPE_ARRAY;
    if (word_equals(statement_word, "LIST")) return TYPE_LIST;
    if (word_equals(statement_word, "MAP")) return TYPE_MAP;
    return 0;
}

// A plain parameter's type after its name: an interface parameter holds the
// object's address, a pointer passed by value; a structure is passed only
// through "*". The name may not repeat an earlier parameter's.
bool read_plain_parameter_type(const char* name, bool pointer, bool typed_pseudo, bool* interface_typed) {
    parse_field_type(typed_pseudo ? TYPE_SUFFIX_PARAMETER : TYPE_SUFFIX_PLAIN);
    if (error_number) return false;
    *interface_typed = current_type.code == TYPE_STRUCTURE && current_type.structure &&
                       (current_type.structure->flags & STRUCT_INTERFACE);
    if (current_type.code == TYPE_STRUCTURE && !pointer && !*interface_typed) {
        set_error(ERROR_SYNTAX);
        return false;
    }
    if (current_type.code == TYPE_FIXED_STRING) {
        set_error(ERROR_FIXED_STRING_PARAMETER);
        return false;
    }
    if (find_local_variable(name, pointer)) {
        set_error_format(ERROR_PARAMETER_DECLARED_TWICE, get_key_display_name(make_variable_key(name, false, pointer)));
        return false;
    }
    return true;
}

// The local variable of the parameter at `index`. Any parameter but a
// string is used in place: its own slot in the caller's area.
VariableRecord* declare_parameter_variable(const char* name, bool pointer, uint8_t type, int32_t index) {
    set_statement_word(name);
    pointer_flag = pointer ? 1 : 0;
    int32_t saved_offset = local_frame_offset;
    int32_t saved_token = token_code;
    VariableRecord* variable = resolve_variable(VARIABLE_FIND_OR_CREATE);
    token_code = saved_token;
    pointer_flag = 0;
    if (error_number) return nullptr;
    if (!variable) {
        set_error(ERROR_SYNTAX);
        return nullptr;
    }
    variable->flags |= VAR_PARAMETER;
    bool is_string = !pointer && type == TYPE_STRING;
    if (!is_string) {
        variable->flags |= VAR_STACK_PARAMETER;
        variable->offset = PARAMETER_SLOT_BYTES * index;
        local_frame_offset = saved_offset;
    }
    return variable;
}

// A plain or pointer parameter, its name read: the type, the local
// variable and an optional default value ("=" value); once a default is
// given every parameter after it needs one.
bool parse_plain_parameter(bool pointer, bool typed_pseudo, const DeclaredShape* declared, ParameterList* list) {
    if (!identifier_start_chars[(unsigned char)statement_word[0]]) {
        set_error(statement_word[0] ? ERROR_PROCEDURE_ARGUMENTS_SYNTAX : ERROR_SYNTAX);
        return false;
    }
    char name[STATEMENT_WORD_SIZE];
    snprintf(name, sizeof name, "%s", statement_word);
    bool interface_typed = false;
    if (!read_plain_parameter_type(name, pointer, typed_pseudo, &interface_typed)) return false;
    uint8_t type = (uint8_t)current_type.code;
    int32_t size = current_type.size;
    VariableRecord* variable = declare_parameter_variable(name, pointer, type, list->count);
    if (!variable) return false;
    ParameterRecord& parameter = list->parameters[list->count];
    parameter.element_type = nullptr;
    parameter.object = variable;
    parameter.offset = (int16_t)variable->offset;
    parameter.type = type;
    if (pointer || interface_typed) parameter.type = TYPE_INTEGER;
    parameter.size = (uint8_t)(pointer || interface_typed ? PARAMETER_SLOT_BYTES : size);
    if (parameter.type >= TYPE_P_ASCII && parameter.type <= TYPE_P_UTF8) list->pseudo++;
    if (parameter.type == TYPE_STRING) list->strings++;
    if (!parameter_matches_declaration(declared, list->count, parameter.type)) return false;
    if (token_code == '=') {
        if (!parameter_parse_default(parameter.type, &list->defaults[list->optional])) return false;
        list->optional++;
    } else if (list->optional > 0) {
        set_error(ERROR_OPTIONAL_PARAMETERS_NOT_LAST);
        return false;
    }
    list->count++;
    return true;
}

// One parameter, up to the separator after it: ["*"] name [type] ["=" value]
// or Array|List|Map ["*"] name [type] "(" ... ")".
bool parse_one_parameter(ProcedureRecord* record, bool typed_pseudo, const DeclaredShape* declared,
                         ParameterList* list) {
    skip_blanks();
    bool pointer = false;
    if (*parse_pointer == '*') {
        parse_pointer++;
        pointer = true;
    }
    read_token();
    if (error_number) return false;
    if (literal_length >= 0) {
        set_error(ERROR_PROCEDURE_ARGUMENTS_SYNTAX);
        return false;
    }
    int kind = read_container_parameter_kind(pointer);
    if (!kind) return parse_plain_parameter(pointer, typed_pseudo, declared, list);
    // The name follows the kind word (a '*' read as its operator is taken
    // back).
    if (token_code == '*') parse_pointer--;
    ParameterRecord* parameter = &list->parameters[list->count];
    if (!parse_container_parameter_item(record, kind, typed_pseudo, list->optional, parameter)) return false;
    if (!parameter_matches_declaration(declared, list->count, parameter->type)) return false;
    list->count++;
    return true;
}

// The list's parameters and default values into the record.
void store_parameters(ProcedureRecord* record, const ParameterList* list) {
    int32_t count = list->count;
    int32_t optional = list->optional;
    record->parameter_count = count;
    record->optional_count = (uint8_t)optional;
    record->pseudo_type_count = (int16_t)list->pseudo;
    record->string_parameter_count = list->strings;
    record->stack_size = (int16_t)(PARAMETER_SLOT_BYTES * count);
    record->parameters = nullptr;
    record->default_values = nullptr;
    if (count) {
        record->parameters = static_cast<ParameterRecord*>(pool_alloc(sizeof(ParameterRecord) * (size_t)count));
        std::memcpy(record->parameters, list->parameters, sizeof(ParameterRecord) * (size_t)count);
    }
    if (optional) {
        record->default_values = static_cast<int64_t*>(pool_alloc(sizeof(int64_t) * (size_t)optional));
        std::memcpy(record->default_values, list->defaults, sizeof(int64_t) * (size_t)optional);
    }
}

}  // namespace

bool parse_parameters(ProcedureRecord* record, bool typed_pseudo, const DeclaredShape* declared) {
    ParameterList list;
    list.count = 0;
    list.optional = 0;
    list.pseudo = 0;
    list.strings = 0;
    skip_blanks();
    if (*parse_pointer == ')') {
        parse_pointer++;
        read_operator();
    } else {
        for (;;) {
            if (list.count >= MAX_CALL_ARGUMENTS) {
                set_error(ERROR_PROCEDURE_ARGUMENTS_SYNTAX);
                return false;
            }
            if (!parse_one_parameter(record, typed_pseudo, declared, &list)) return false;
            int next = read_parameter_separator();
            if (next < 0) return false;
            if (next == 0) break;
        }
    }
    store_parameters(record, &list);
    return true;
}

bool matches_declaration(const ProcedureRecord* record, const DeclaredShape* declared) {
    if (record->parameter_count != declared->parameter_count) return false;
    if (record->optional_count != declared->optional_count) return false;
    if ((record->flags & ~PROC_DECLARE_ONLY) != (declared->flags & ~PROC_DECLARE_ONLY)) return false;
    const uint32_t scope_marks = PROC_SECOND_PUBLIC | PROC_SECOND_RUNTIME;
    if ((record->second_flags & ~scope_marks) != (declared->second_flags & ~scope_marks)) return false;
    int32_t first_optional = record->parameter_count - record->optional_count;
    for (int32_t i = 0; i < record->optional_count; i++) {
        uint8_t type = record->parameters[first_optional + i].type;
        if (!same_default(type, record->default_values[i], declared->default_values[i])) return false;
    }
    return true;
}
