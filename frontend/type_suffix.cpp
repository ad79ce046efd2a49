// Type suffixes: the type written after a name's '.' (the one-letter
// native types, fixed strings "s{n}", pseudo-types, prototypes and
// structures), and the types a name without one takes: the default type,
// Integer for a procedure's return, String after a '$'.
#include "frontend/variables.h"

#include <cstring>

#include "core/core_globals.h"
#include "core/text_format.h"
#include "frontend/expressions.h"
#include "frontend/frontend_globals.h"
#include "frontend/lexer.h"
#include "frontend/operand_state.h"
#include "frontend/residents.h"
#include "frontend/statement_dispatcher.h"
#include "frontend/structures.h"

namespace {

// Bytes of an Integer, of a String's pointer and of a prototype's address.
constexpr int32_t pointer_sized_type_bytes = 8;
// A fixed string "s{n}" holds n characters of two bytes, n at most
// largest_fixed_string_length.
constexpr int32_t fixed_string_character_bytes = 2;
constexpr int64_t largest_fixed_string_length = 0x3FFFFFFF;
// The bit that makes an ASCII letter lower case.
constexpr int ascii_lower_case_bit = 0x20;

}  // namespace

void set_structure_type(CurrentType* type, StructureRecord* structure) {
    type->code = TYPE_STRUCTURE;
    type->size = structure->size;
    type->structure = structure;
    type->module = structure->module;
    structure->flags |= STRUCT_USED;
}

void set_integer_type(CurrentType* type) {
    memset(type, 0, sizeof *type);
    type->size = pointer_sized_type_bytes;
    type->code = TYPE_INTEGER;
    strcpy(type->name, "i");
}

void set_string_type(CurrentType* type) {
    memset(type, 0, sizeof *type);
    type->size = pointer_sized_type_bytes;
    type->code = TYPE_STRING;
    strcpy(type->name, "s");
}

bool keyword_has_dollar() {
    const char* p = statement_start;
    if (!p) return false;
    while (*p == ' ' || *p == '\t') p++;
    while (identifier_chars[(unsigned char)*p]) p++;
    return *p == '$';
}

void take_keyword_string_type() {
    if (!current_type.given && keyword_has_dollar()) set_string_type(&current_type);
}

// The type written after the '.' (the token), into current_type: out of line,
// so that a name without one is passed without a frame for the type's name.
[[gnu::noinline]] static int parse_written_type(int mode) {
    LexerMark mark = mark_lexer();   // at the '.'
    read_token();
    if (error_number) return 0;
    char name[TYPE_NAME_SIZE];
    copy_text(name, sizeof name, statement_word);
    if (name[0] == 0) {
        set_error(ERROR_SYNTAX);
        return 0;
    }
    if (token_code == TOKEN_MODULE_SEPARATOR) {
        // "Module::Type": the module's prototype or structure (read again
        // from the ".").
        rewind_lexer(mark);
        return parse_type_suffix(mode);
    }
    copy_text(current_type.name, sizeof current_type.name, name);
    current_type.given = 1;
    // Parameters of Import lines and prototypes may take a pseudo-type
    // ("p-ascii", ...): tried first.
    if (mode == TYPE_SUFFIX_PARAMETER) {
        if (parse_pseudo_type()) return 1;
        if (error_number) return 0;
    }
    int32_t code = 0;
    if (!name[1]) {
        switch (name[0] | ascii_lower_case_bit) {
        case 'a': code = TYPE_ASCII; break;
        case 'b': code = TYPE_BYTE; break;
        case 'c': code = TYPE_CHARACTER; break;
        case 'd': code = TYPE_DOUBLE; break;
        case 'f': code = TYPE_FLOAT; break;
        case 'i': code = TYPE_INTEGER; break;
        case 'l': code = TYPE_LONG; break;
        case 'q': code = TYPE_QUAD; break;
        case 's': code = TYPE_STRING; break;
        case 'u': code = TYPE_UNICODE; break;
        case 'w': code = TYPE_WORD; break;
        default: break;
        }
    }
    if (code == TYPE_STRING && token_code == '{') {
        int64_t length = 0;
        // The length may read typed names of its own (SizeOf(S), a
        // constant's type), which set current_type: the written type is
        // put back after it.
        CurrentType written = current_type;
        compile_expression(EXPR_INTEGER_ONLY, MODE_INTEGER);
        if (error_number) return 0;
        current_type = written;
        bool constant = current_operand.kind == OPERAND_CONSTANT && !(current_operand.flags & OP_FLOAT);
        length = current_operand.constant;
        if (token_code != '}') {
            set_error(ERROR_CLOSE_BRACE_EXPECTED_AFTER_FIXED_STRING);
            return 0;
        }
        if (!constant || length <= 0 || length > largest_fixed_string_length) {
            set_error(ERROR_FIXED_STRING_SIZE);
            return 0;
        }
        read_operator();
        refuse_word_operator();
        current_type.code = TYPE_FIXED_STRING;
        current_type.size = (int32_t)(fixed_string_character_bytes * length);
        return 1;
    }
    if (code) {
        current_type.code = code;
        current_type.size = native_type_size(code);
        return 1;
    }
    // A prototype or a structure named by its type.
    if (ProcedureRecord* prototype = find_prototype(name)) {
        current_type.code = TYPE_INTEGER;
        current_type.size = pointer_sized_type_bytes;
        current_type.prototype = prototype;
        current_type.module = prototype->module;
        return 1;
    }
    if (error_number) return 0;
    if (StructureRecord* structure = find_structure(name)) {
        set_structure_type(&current_type, structure);
        return 1;
    }
    if (error_number) return 0;
    set_error_format(ERROR_STRUCTURE_NOT_FOUND, name);
    return 0;
}

int parse_field_type(int mode) {
    return parse_word_field_type(mode, token_code == '.' ? 0 : strlen(statement_word));
}

// No prototype, structure or module, and no type written (the rest of
// current_type stays).
static inline void clear_type_references() {
    current_type.prototype = nullptr;
    current_type.structure = nullptr;
    current_type.module = nullptr;
    current_type.given = 0;
}

int parse_word_field_type(int mode, size_t word_length) {
    if (token_code != '.') {
        // The integer type and the default type set every field.
        if (mode == TYPE_SUFFIX_RETURN) set_integer_type(&current_type);
        else if (mode != TYPE_SUFFIX_FIELD) current_type = default_type;
        else clear_type_references();
        // A name written with '$' (a parameter, an array, a list or a map)
        // is a string without a suffix.
        if (mode != TYPE_SUFFIX_RETURN && mode != TYPE_SUFFIX_FIELD && word_length > 1 &&
            statement_word[word_length - 1] == '$')
            set_string_type(&current_type);
        current_type.given = 0;
        return 0;
    }
    clear_type_references();
    return parse_written_type(mode);
}
