// SizeOf, OffsetOf, TypeOf, Defined, Subsystem and Bool: read their argument
// with the lexer and fold to a constant operand.
#include "frontend/compile_time_functions.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/backend_hooks.h"
#include "core/core_globals.h"
#include "frontend/arrays.h"
#include "frontend/conditions.h"
#include "frontend/constants.h"
#include "frontend/enumerations.h"
#include "frontend/expressions.h"
#include "frontend/frontend_globals.h"
#include "frontend/imports.h"
#include "frontend/interfaces.h"
#include "frontend/labels.h"
#include "frontend/lists_maps.h"
#include "frontend/lexer.h"
#include "frontend/libraries.h"
#include "frontend/macros.h"
#include "frontend/modules.h"
#include "frontend/procedures.h"
#include "frontend/residents.h"
#include "frontend/structures.h"
#include "frontend/variables.h"

namespace {

// The name of the argument: an optional "*" (pointer), an optional module
// prefix, then the word. Returns false with ERROR_SYNTAX when no name follows.
bool read_argument_name(char* name, size_t capacity, bool* pointer)
{
    *pointer = false;
    read_token();
    if (error_number) {
        return false;
    }
    if (!statement_word[0] && token_code == '*') {
        *pointer = true;
        read_token();
        if (error_number) {
            return false;
        }
    }
    resolve_word_module_prefix();
    if (error_number) {
        return false;
    }
    if (!statement_word[0]) {
        set_error(ERROR_SYNTAX);
        return false;
    }
    std::snprintf(name, capacity, "%s", statement_word);
    return true;
}

const FieldRecord* find_field(const StructureRecord* structure, const char* name)
{
    for (const FieldRecord* field = structure->first_field; field; field = field->next) {
        if (strcasecmp(field->name, name) == 0) {
            return field;
        }
    }
    return nullptr;
}

bool is_interface(const StructureRecord* structure)
{
    return structure && (structure->flags & STRUCT_INTERFACE);
}

// Reads the name after "\" into statement_word (with its operator).
bool read_member_name()
{
    read_token();
    if (error_number) {
        return false;
    }
    if (!statement_word[0]) {
        set_error(ERROR_SYNTAX);
        return false;
    }
    return true;
}

// "(" and ")" after an interface method name; the token after them is read.
bool read_method_parentheses()
{
    if (token_code != '(') {
        set_error(ERROR_SYNTAX);
        return false;
    }
    read_operator();
    if (token_code != ')') {
        set_error(ERROR_SYNTAX);
        return false;
    }
    read_operator();
    return error_number == 0;
}

// The size of one field, times its element count for a static array.
int64_t field_size(const FieldRecord* field)
{
    if (field->flags & FIELD_INTERFACE) {
        return 8;
    }
    int64_t size = field->element_size;
    if (field->static_count >= 0) {
        size *= field->static_count;
    }
    return size;
}

int64_t type_of_field(const FieldRecord* field)
{
    if ((field->flags & FIELD_INTERFACE) || is_interface(field->structure)) {
        return 52;
    }
    return field->type;
}

// The structure behind a variable (a structured variable or a pointer to one).
StructureRecord* variable_structure(const VariableRecord* variable)
{
    return variable ? variable->structure : nullptr;
}

// "\field" (or "\method()") after a structure: the size, offset or type.
enum MemberQuery { MEMBER_SIZE, MEMBER_OFFSET, MEMBER_TYPE };

int64_t query_member(StructureRecord* structure, MemberQuery query)
{
    if (!read_member_name()) {
        return 0;
    }
    char member[STATEMENT_WORD_SIZE];
    std::snprintf(member, sizeof member, "%s", statement_word);
    if (is_interface(structure)) {
        int index = find_interface_method(structure);
        if (index <= 0) {
            if (query == MEMBER_SIZE) {
                set_error(ERROR_SYNTAX);
            } else {
                set_error_format(ERROR_INTERFACE_METHOD_NOT_FOUND, member);
            }
            return 0;
        }
        if (query == MEMBER_OFFSET) {
            if (!read_method_parentheses()) {
                return 0;
            }
            return static_cast<int64_t>(index) * 8 - 8;
        }
        if (token_code == '(' && !read_method_parentheses()) {
            return 0;
        }
        return query == MEMBER_SIZE ? 8 : 21;
    }
    const FieldRecord* field = find_field(structure, member);
    if (!field) {
        if (query == MEMBER_SIZE) {
            set_error(ERROR_SYNTAX);
        } else {
            set_error_format(ERROR_STRUCTURE_FIELD_NOT_FOUND, member);
        }
        return 0;
    }
    switch (query) {
    case MEMBER_SIZE:
        return field_size(field);
    case MEMBER_OFFSET:
        return field->offset;
    default:
        return type_of_field(field);
    }
}

// The argument of SizeOf and TypeOf: a structure type or, failing that, a
// variable (a pointer name is always a variable). Gives `not_found` when it
// is neither.
bool read_structure_or_variable(int32_t not_found, StructureRecord** structure, VariableRecord** variable)
{
    char name[STATEMENT_WORD_SIZE];
    bool pointer = false;
    if (!read_argument_name(name, sizeof name, &pointer)) {
        return false;
    }
    *structure = pointer ? nullptr : find_structure(name);
    *variable = nullptr;
    if (error_number) {
        return false;
    }
    if (!*structure) {
        *variable = find_variable_scoped(name, pointer);
        if (!*variable) {
            set_error(not_found);
            return false;
        }
    }
    return true;
}

int64_t eval_sizeof()
{
    StructureRecord* structure;
    VariableRecord* variable;
    if (!read_structure_or_variable(ERROR_SIZEOF_NEEDS_DECLARED_ITEM, &structure, &variable)) {
        return 0;
    }
    if (token_code == '\\') {
        StructureRecord* owner = structure ? structure : variable_structure(variable);
        if (!owner) {
            set_error(ERROR_SYNTAX);
            return 0;
        }
        return query_member(owner, MEMBER_SIZE);
    }
    if (structure) {
        return is_interface(structure) ? static_cast<int64_t>(structure->member_count) * 8 : structure->size;
    }
    return variable->size;
}

int64_t eval_offsetof()
{
    char name[STATEMENT_WORD_SIZE];
    bool pointer = false;
    if (!read_argument_name(name, sizeof name, &pointer)) {
        return 0;
    }
    StructureRecord* structure = find_structure(name);
    if (error_number) {
        return 0;
    }
    if (!structure) {
        set_error_format(ERROR_STRUCTURE_NOT_FOUND, name);
        return 0;
    }
    if (token_code != '\\') {
        set_error(ERROR_SYNTAX);
        return 0;
    }
    return query_member(structure, MEMBER_OFFSET);
}

bool procedure_defined(const char* name)
{
    // Where a call finds it: after the prefix, in the modules in use, then in
    // the current module or the main code.
    return find_procedure_quietly(name) != nullptr;
}

// The compiler functions' names in lower case.
constexpr const char* compiler_function_names[] = {"sizeof", "offsetof", "typeof", "defined", "subsystem", "bool"};

// The shortest (`longest` false) or the longest of the names' lengths.
constexpr uint32_t name_length_bound(bool longest)
{
    uint32_t bound = uint32_t(std::char_traits<char>::length(compiler_function_names[0]));
    for (const char* name : compiler_function_names) {
        uint32_t length = uint32_t(std::char_traits<char>::length(name));
        if (longest ? length > bound : length < bound) bound = length;
    }
    return bound;
}

static_assert(name_length_bound(false) == shortest_compiler_function_name &&
                  name_length_bound(true) == longest_compiler_function_name,
              "the bounds of the header are the names' own");

}  // namespace

LibraryCommand* find_compiler_function(const char* name)
{
    const auto& names = compiler_function_names;
    if (!library_command_list || !name) {
        return nullptr;
    }
    // Every variable reference asks: most names are ruled out by their
    // first letter.
    switch (name[0] | 0x20) {
    case 's': case 'o': case 't': case 'd': case 'b': break;
    default: return nullptr;
    }
    bool known = false;
    for (const char* candidate : names) {
        known = known || strcasecmp(candidate, name) == 0;
    }
    if (!known) {
        return nullptr;
    }
    // The compiler functions are the commands that belong to no library.
    for (ListNode* node = library_command_list->first; node; node = node->next) {
        LibraryCommand* command = reinterpret_cast<LibraryCommand*>(node);
        if (!command->library && strcasecmp(command_name(command), name) == 0) {
            return command;
        }
    }
    return nullptr;
}

int64_t eval_typeof()
{
    StructureRecord* structure;
    VariableRecord* variable;
    if (!read_structure_or_variable(ERROR_TYPEOF_NEEDS_VARIABLE_OR_STRUCTURE, &structure, &variable)) {
        return 0;
    }
    if (token_code == '\\') {
        StructureRecord* owner = structure ? structure : variable_structure(variable);
        if (!owner) {
            set_error(ERROR_TYPEOF_NEEDS_VARIABLE_OR_STRUCTURE);
            return 0;
        }
        return query_member(owner, MEMBER_TYPE);
    }
    if (structure) {
        return is_interface(structure) ? 52 : 7;
    }
    if (is_interface(variable->structure)) {
        return 52;
    }
    return variable->type;
}

namespace {

// The name Defined() asks about, as written: "#" before a constant's name,
// "*" before a pointer's, and a module prefix.
struct DefinedName {
    char text[STATEMENT_WORD_SIZE];
    bool pointer;
    bool module_prefix;
    bool constant_mark;
    ModuleRecord* prefix;
};

// The name and the "," after it. The module prefix is kept aside: it waits
// for the lookup, not for the names of the kind's expression.
bool read_defined_name(DefinedName* name)
{
    read_token();
    if (error_number) {
        return false;
    }
    if (!statement_word[0] && token_code == '#') {
        name->constant_mark = true;
        read_token();
    } else if (!statement_word[0] && token_code == '*') {
        name->pointer = true;
        read_token();
    }
    if (error_number) {
        return false;
    }
    if (resolve_word_module_prefix()) {
        if (error_number) {
            return false;
        }
        name->module_prefix = true;
        name->prefix = explicit_module;
    }
    if (!statement_word[0] || token_code != ',') {
        set_error(ERROR_SYNTAX);
        return false;
    }
    std::snprintf(name->text, sizeof name->text, "%s", statement_word);
    return true;
}

// The kind: a numeric constant expression.
bool read_defined_kind(int64_t* kind)
{
    explicit_module = nullptr;
    no_output_depth++;
    compile_expression(EXPR_CONSTANT, MODE_PRESCAN);
    no_output_depth--;
    if (error_number) {
        return false;
    }
    if (current_operand.kind != OPERAND_CONSTANT || (current_operand.flags & OP_FLOAT)) {
        set_error(ERROR_SYNTAX);
        return false;
    }
    *kind = current_operand.constant;
    return true;
}

// Whether an item of the kind has the name where the statement stands;
// false with the error state set for an unknown kind.
bool find_defined_item(const DefinedName* name, int64_t kind, bool* found)
{
    const char* text = name->text;
    switch (kind) {
    case DEFINED_STRUCTURE:
    case DEFINED_INTERFACE: {
        StructureRecord* structure = find_structure(text);
        *found = structure && (is_interface(structure) == (kind == DEFINED_INTERFACE));
        return true;
    }
    case DEFINED_LIST: *found = find_list(text) != nullptr; return true;
    case DEFINED_ARRAY: *found = find_array(text) != nullptr; return true;
    case DEFINED_MAP: *found = find_map(text) != nullptr; return true;
    case DEFINED_CONSTANT: *found = find_constant(text) != nullptr; return true;
    case DEFINED_VARIABLE:
        *found = !name->constant_mark && find_variable_scoped(text, name->pointer) != nullptr;
        return true;
    case DEFINED_PROCEDURE: *found = procedure_defined(text); return true;
    case DEFINED_LIBRARY_FUNCTION: {
        LibraryCommand* command = name->module_prefix ? nullptr : find_library_command(text);
        *found = command && !(command->flags & command_hidden_flags);
        return true;
    }
    case DEFINED_IMPORTED_FUNCTION:
        // A function found is counted as used, and its import library with it.
        *found = find_imported_function(text) != nullptr;
        if (*found) mark_imported_function_used(text, nullptr);
        return true;
    case DEFINED_LABEL: *found = find_label(text) != nullptr; return true;
    case DEFINED_PROTOTYPE: *found = find_prototype(text) != nullptr; return true;
    case DEFINED_MACRO: *found = find_macro(text) != nullptr; return true;
    case DEFINED_ENUMERATION: *found = find_public_module_item(text) != nullptr; return true;
    default:
        set_error(ERROR_SYNTAX);
        return false;
    }
}

}  // namespace

// Defined(["#" | "*"] [module "::"] name, kind)
int64_t eval_defined()
{
    DefinedName name{};
    if (!read_defined_name(&name)) {
        return 0;
    }
    int64_t kind = 0;
    if (!read_defined_kind(&kind)) {
        return 0;
    }
    explicit_module = name.prefix;
    bool found = false;
    if (!find_defined_item(&name, kind, &found)) {
        return 0;
    }
    // A lookup that found nothing leaves a pending prefix behind.
    explicit_module = nullptr;
    if (error_number) {
        return 0;
    }
    return found ? 1 : 0;
}

namespace {

int64_t eval_subsystem()
{
    reset_literal_text();
    read_token();
    if (error_number) {
        return 0;
    }
    if (literal_length < 0 || statement_word[0]) {
        set_error_format(ERROR_LITERAL_STRING_EXPECTED_AFTER, "Subsystem");
        return 0;
    }
    const char* wanted = literal_text;
    if (subsystem_list) {
        for (ListNode* node = subsystem_list->first; node; node = node->next) {
            const char* given = *reinterpret_cast<char**>(reinterpret_cast<char*>(node) + sizeof(ListNode));
            if (given && strcasecmp(given, wanted) == 0) {
                return 1;
            }
        }
    }
    return 0;
}

// Bool folds a constant condition into *value and returns 1; a condition
// known only at run time becomes the 0 or 1 value of a register (the
// back end's Bool emission) and the result is 0.
int eval_bool(int64_t* value)
{
    token_code = '(';
    compile_expression(EXPR_CONDITION | EXPR_KEEP_FPU_RESULT | EXPR_KEEP_STRING_BASE, MODE_INTEGER);
    // "Bool()" has no condition to take the truth of.
    if (!error_number && current_operand.kind == OPERAND_NONE) set_error(ERROR_SYNTAX);
    if (error_number || !prepare_truth_value_operand()) {
        return 1;
    }
    if (current_operand.kind == OPERAND_CONSTANT) {
        if (current_operand.flags & OP_FLOAT) *value = current_operand.constant_float != 0.0 ? 1 : 0;
        else *value = current_operand.constant != 0 ? 1 : 0;
        return 1;
    }
    int32_t number = ++bool_label_counter;
    backend->take_evaluation_place(expression_mode);
    backend->emit_bool(current_operand, expression_mode, number);
    backend->release_evaluation_place(expression_mode);
    if (!no_output_depth) forget_cached_list();
    return 0;
}

}  // namespace

void eval_compiler_function(const LibraryCommand* command)
{
    const char* name = command_name(command);
    int64_t value = 0;
    if (strcasecmp(name, "sizeof") == 0) {
        value = eval_sizeof();
    } else if (strcasecmp(name, "offsetof") == 0) {
        value = eval_offsetof();
    } else if (strcasecmp(name, "typeof") == 0) {
        value = eval_typeof();
    } else if (strcasecmp(name, "defined") == 0) {
        value = eval_defined();
    } else if (strcasecmp(name, "subsystem") == 0) {
        value = eval_subsystem();
    } else if (strcasecmp(name, "bool") == 0) {
        if (!eval_bool(&value)) {
            // A run-time value: the register the back end named.
            if (error_number) return;
            if (token_code != ')') {
                set_error(ERROR_SYNTAX);
                return;
            }
            current_operand.kind = OPERAND_REGISTER;
            current_operand.size = 8;
            current_operand.flags = OP_COMPILE_TIME_RESULT;
            read_operator();
            return;
        }
    } else {
        set_error(ERROR_SYNTAX);
    }
    if (error_number) {
        return;
    }
    if (token_code != ')') {
        set_error(ERROR_SYNTAX);
        return;
    }
    statement_word_length = std::snprintf(statement_word, STATEMENT_WORD_SIZE, "%lld", static_cast<long long>(value));
    std::snprintf(current_operand.text, sizeof current_operand.text, "%lld", static_cast<long long>(value));
    current_operand.kind = OPERAND_CONSTANT;
    current_operand.size = 8;
    current_operand.constant = value;
    current_operand.constant_float = static_cast<double>(value);
    current_operand.flags = OP_COMPILE_TIME_RESULT | (fits_int32(value) ? 0u : static_cast<uint32_t>(OP_QUAD));
    // The operator after ")".
    read_operator();
}
