// Constants: lookup through the module scopes, declaration from the pending
// value, removal of user constants between compilations, and the loading of
// a constant as the current operand.
#include "frontend/constants.h"

#include <cstdio>
#include <cstring>

#include "core/core_globals.h"
#include "frontend/frontend_globals.h"
#include "frontend/lexer.h"
#include "frontend/modules.h"

// The global constants table, created on first use by init_constants and kept for the whole run
// (permanent flag); module tables are separate.
HashTable* constants_table = nullptr;

// Calling this again keeps the existing table, so declare_constant can call it before every
// declaration.
void init_constants()
{
    if (!constants_table) {
        constants_table = create_hash_table(sizeof(ConstantRecord), hash_flag_permanent);
    }
}

namespace {

// An integer constant has neither bit set, so a kind of 0 means integer.
constexpr uint32_t kind_mask = constant_flag_float | constant_flag_string;

// Kind bits of the pending value, in the record's flag form.
uint32_t pending_kind_flags()
{
    if (pending_constant.kind == pending_kind_string) {
        return constant_flag_string;
    }
    if (pending_constant.kind == pending_kind_float) {
        return constant_flag_float;
    }
    return 0;
}

// Compares kind first, then the value in that kind's form: text by content, float and integer by
// equality. For example, an integer 1 never matches a float 1.0.
bool same_as_pending(const ConstantRecord* record)
{
    uint32_t kind = record->flags & kind_mask;
    if (kind != pending_kind_flags()) {
        return false;
    }
    if (kind == constant_flag_string) {
        return std::strcmp(record->value.text, pending_constant.text) == 0;
    }
    if (kind == constant_flag_float) {
        return record->value.float_value == pending_constant.float_value;
    }
    return record->value.integer_value == pending_constant.integer_value;
}

// The table that receives a new constant.
HashTable* declaration_table()
{
    // Inside a module that has its own constants table the constant goes there; otherwise it goes
    // to the global table.
    if (current_module && current_module->constants) {
        return current_module->constants;
    }
    return constants_table;
}

}  // namespace

ConstantRecord* find_constant(const char* name)
{
    static constexpr ModuleItemRules constant_rules = {
        &ModuleRecord::constants, constant_flag_public, predefined_constant_flag | constant_flag_resident,
        ERROR_MODULE_CONSTANT_NOT_PUBLIC, false};
    // An explicitly named module lends its constants table as the named scope; the global table is
    // always passed as well.
    HashTable* named = explicit_module ? explicit_module->constants : nullptr;
    return find_module_scoped_item<ConstantRecord>(name, named, constants_table, constant_rules);
}

bool constants_have_same_value(const ConstantRecord* a, const ConstantRecord* b)
{
    uint32_t kind = a->flags & kind_mask;
    if (kind != (b->flags & kind_mask)) {
        return false;
    }
    if (kind == constant_flag_string) {
        return std::strcmp(a->value.text, b->value.text) == 0;
    }
    if (kind == constant_flag_float) {
        return a->value.float_value == b->value.float_value;
    }
    return a->value.integer_value == b->value.integer_value;
}

ConstantRecord* declare_constant(const char* name)
{
    // The first character must be one the identifier table allows to start a name.
    if (!identifier_start_chars[static_cast<unsigned char>(name[0])]) {
        set_error(ERROR_CONSTANT_NAME_START);
        return nullptr;
    }
    init_constants();
    // The lookup can itself set an error, for example for a module constant that is not public;
    // that stops the declaration.
    ConstantRecord* existing = find_constant(name);
    if (error_number) {
        return nullptr;
    }
    // Declaring a name again with the same kind and value returns the existing record unchanged.
    // The one exception is a resident constant declared again in a module's declaration section,
    // which falls through and gets a new record.
    if (existing) {
        if (!same_as_pending(existing)) {
            set_error_format(ERROR_CONSTANT_DECLARED_WITH_OTHER_VALUE, name);
            return nullptr;
        }
        bool redeclare_resident = module_section_state() == MODULE_SECTION_DECLARATION && (existing->flags & constant_flag_resident);
        if (!redeclare_resident) {
            return error_number ? nullptr : existing;
        }
    }
    size_t length = std::strlen(name);
    uint32_t kind = pending_kind_flags();
    // A name ending in '$' must hold a string. For example, "A$" with a pending integer 5 is
    // refused, while "A$" with text is accepted.
    if (length > 0 && name[length - 1] == '$' && kind != constant_flag_string) {
        set_error(ERROR_NUMBER_ASSIGNED_TO_STRING_CONSTANT);
        return nullptr;
    }
    HashTable* table = declaration_table();
    // The key and any string value are copied into the pool, so the record never points into the
    // caller's buffers.
    const char* key = pool_strdup(name);
    ConstantRecord* record = static_cast<ConstantRecord*>(hash_add(table, key));
    record->flags = kind;
    if (kind == constant_flag_string) {
        record->value.text = pool_strdup(pending_constant.text);
    } else if (kind == constant_flag_float) {
        record->value.float_value = pending_constant.float_value;
    } else {
        record->value.integer_value = pending_constant.integer_value;
    }
    // Constants declared in a module's declaration section are made public for other modules.
    if (module_section_state() == MODULE_SECTION_DECLARATION) {
        record->flags |= constant_flag_public;
    }
    return record;
}

void free_user_constants()
{
    if (!constants_table) {
        return;
    }
    // Unlinking through the iterator's current entry lets the walk continue. Only records flagged
    // resident survive.
    hash_reset_iterator(constants_table);
    while (HashEntry* entry = hash_next(constants_table)) {
        ConstantRecord* record = reinterpret_cast<ConstantRecord*>(entry);
        if (!(record->flags & constant_flag_resident)) {
            hash_unlink_current(constants_table);
            hash_free_entry(constants_table, entry);
        }
    }
    // The built-in constants went with them: nothing may write through the
    // references to their records until declare_builtin_constants renews them.
    constant_compiler_file = nullptr;
    constant_compiler_file_path = nullptr;
    constant_compiler_filename = nullptr;
    constant_compiler_home = nullptr;
    constant_compiler_procedure = nullptr;
    constant_compiler_module = nullptr;
    constant_compiler_line = nullptr;
    constant_compiler_enumeration_value = nullptr;
    constant_compiler_inline_assembly = nullptr;
    constant_compiler_enable_explicit = nullptr;
    constant_compiler_is_main_file = nullptr;
    constant_compiler_is_include_file = nullptr;
}

void load_constant_operand(const ConstantRecord* record)
{
    // Floats keep their exact value and also carry a truncated integer. For example, 2.9 gives 2,
    // -2.9 gives -2, NaN gives 0 and 1e20 gives INT64_MAX; statement_word receives the truncated
    // number as text.
    if (record->flags & constant_flag_float) {
        double value = record->value.float_value;
        int64_t truncated = 0;
        // Truncation toward zero; values beyond the int64 range keep the
        // nearest end instead of the undefined conversion.
        if (value != value) {
            truncated = 0;
        } else if (value >= 9223372036854775807.0) {
            truncated = INT64_MAX;
        } else if (value <= -9223372036854775808.0) {
            truncated = INT64_MIN;
        } else {
            truncated = static_cast<int64_t>(value);
        }
        current_operand.flags = OP_FLOAT | OP_DOUBLE;
        current_operand.kind = OPERAND_CONSTANT;
        current_operand.size = 4;
        current_operand.constant_float = value;
        current_operand.constant = truncated;
        statement_word_length = std::snprintf(statement_word, STATEMENT_WORD_SIZE, "%lld", static_cast<long long>(truncated));
        return;
    }
    if (record->flags & constant_flag_string) {
        const char* text = record->value.text ? record->value.text : "";
        // The text is copied only when the literal buffer is still empty, and it is cut to
        // MAX_LITERAL_LENGTH characters.
        if (literal_write_pointer == literal_text) {
            size_t length = std::strlen(text);
            if (length > MAX_LITERAL_LENGTH) {
                length = MAX_LITERAL_LENGTH;
            }
            std::memcpy(literal_text, text, length);
            literal_text[length] = 0;
            literal_write_pointer = literal_text + length;
        }
        current_operand.flags = OP_STRING;
        current_operand.kind = OPERAND_STRING;
        return;
    }
    int64_t value = record->value.integer_value;
    current_operand.constant = value;
    current_operand.kind = OPERAND_CONSTANT;
    current_operand.size = 8;
    // OP_QUAD marks values outside the 32-bit range. For example, 5 gets no flag, while 3000000000
    // gets OP_QUAD.
    current_operand.flags = fits_int32(value) ? 0u : static_cast<uint32_t>(OP_QUAD);
    current_operand.constant_float = static_cast<double>(value);
    statement_word_length = std::snprintf(statement_word, STATEMENT_WORD_SIZE, "%lld", static_cast<long long>(value));
}
