// Named enumerations: the header of an Enumeration block, its constant lines
// and the tables that let a later block of the same name continue numbering.
#include "frontend/enumerations.h"

#include <cstdio>
#include <cstring>

#include "core/core_globals.h"
#include "frontend/constants.h"
#include "frontend/expressions.h"
#include "frontend/frontend_globals.h"
#include "frontend/lexer.h"
#include "frontend/modules.h"

// Table of named enumerations outside any module and of those in ".Main"; it stays null until
// global_enumerations first needs it.
HashTable* enumeration_table = nullptr;
// Record whose value numbers the next constant line; it is null after EndEnumeration and after
// free_user_enumerations, and the constant line then falls back to the unnamed record.
EnumerationRecord* current_enumeration = nullptr;
// When non-zero, a header gives its block enumeration_flag_runtime, and every constant of that
// block gets constant_flag_runtime.
int32_t runtime_statement_flag = 0;

namespace {

// The record of an unnamed block, filled anew by each unnamed header.
EnumerationRecord unnamed_enumeration;

// Module scope entered by a header written "Module::Name", left at EndEnumeration.
// The block counts as part of the module's declaration section, so that its
// constants are public.
bool enumeration_scope_entered = false;
// Module that was current before the header entered the prefixed module, given back by
// end_named_enumeration.
ModuleRecord* enumeration_saved_module = nullptr;
// Flags of the prefixed module before module_flag_declared_only was added; end_named_enumeration
// writes them back.
int32_t enumeration_saved_module_flags = 0;

// The global table is made with hash_flag_permanent, while module tables are made with no flags.
HashTable* global_enumerations()
{
    if (!enumeration_table) {
        enumeration_table = create_hash_table(sizeof(EnumerationRecord), hash_flag_permanent);
    }
    return enumeration_table;
}

// The enumeration table of a module (".Main" shares the global one); made on
// first use.
HashTable* module_enumerations(ModuleRecord* module)
{
    if (!module || module == main_module) {
        return global_enumerations();
    }
    if (!module->enumerations) {
        module->enumerations = create_hash_table(sizeof(EnumerationRecord), 0);
    }
    return module->enumerations;
}

// Publishes the next value through the compiler's enumeration-value constant; nothing is written
// while that constant does not exist.
void set_enumeration_value_constant(int64_t value)
{
    if (constant_compiler_enumeration_value) {
        constant_compiler_enumeration_value->value.integer_value = value;
    }
}

// Keywords that cannot follow Enumeration as a name; the header answers them with ERROR_SYNTAX.
bool is_operator_word_token(int32_t token)
{
    return token == TOKEN_TO || token == TOKEN_STEP || token == TOKEN_EXTENDS || token == TOKEN_AS ||
           token == TOKEN_XOR || token == TOKEN_NOT || token == TOKEN_AND || token == TOKEN_OR;
}

// The value of a constant expression at the parse pointer. Returns false
// with the error set when it is not an integer constant; `kind_error` is the
// error for a result of another kind, and with `failure_as_garbage` an
// expression that does not compile is ERROR_GARBAGE_AT_END_OF_LINE.
bool compile_integer_constant(int kind_error, int64_t* value, bool failure_as_garbage = true)
{
    // The expression is only prescanned, and the raised no_output_depth keeps it from writing
    // code.
    no_output_depth++;
    compile_expression(EXPR_RESET_REGISTERS | EXPR_CONSTANT, MODE_PRESCAN);
    no_output_depth--;
    if (error_number) {
        // An error other than kind_error (say, an unknown name) becomes "garbage at end of line";
        // the kind error itself is kept.
        if (failure_as_garbage && error_number != kind_error) {
            clear_error_state();
            set_error(ERROR_GARBAGE_AT_END_OF_LINE);
        }
        return false;
    }
    // A float result or a non-constant operand is refused, so "Enumeration 1.5" gives kind_error.
    if (current_operand.kind != OPERAND_CONSTANT || (current_operand.flags & OP_FLOAT)) {
        set_error(kind_error);
        return false;
    }
    *value = current_operand.constant;
    return true;
}

// Puts the parse pointer back on the single-character token just read, so
// that the expression compiler reads it again.
void step_back_to_token()
{
    // After a word (TOKEN_NO_OPERATOR) or at the end of the line, the pointer is left where it is.
    if (token_code != TOKEN_NO_OPERATOR && token_code != TOKEN_END) {
        parse_pointer--;
    }
}

// The start value and Step after the name (or after the keyword).
void parse_start_and_step()
{
    // The start value must come before Step: "Enumeration 5 Step 10" gives 5, 15, 25, while
    // "Enumeration Step 10" keeps the start value and changes only the step.
    if (token_code == TOKEN_END) {
        return;
    }
    if (token_code != TOKEN_STEP) {
        step_back_to_token();
        int64_t start = 0;
        if (!compile_integer_constant(ERROR_ENUMERATION_INTEGER_CONSTANT_EXPECTED, &start)) {
            return;
        }
        current_enumeration->value = start;
    }
    if (token_code != TOKEN_STEP) {
        return;
    }
    // A binary block doubles its values, so it has no step to set.
    if (current_enumeration->flags & enumeration_flag_binary) {
        set_error(ERROR_STEP_IN_ENUMERATIONBINARY);
        return;
    }
    read_operator();
    // "Step" with nothing after it is refused here, before the expression compiler would report a
    // plain syntax error.
    if (token_code == TOKEN_END) {
        set_error(ERROR_INTEGER_CONSTANT_EXPECTED_AFTER_STEP);
        return;
    }
    step_back_to_token();
    int64_t step = 0;
    if (!compile_integer_constant(ERROR_INTEGER_CONSTANT_EXPECTED_AFTER_STEP, &step)) {
        return;
    }
    current_enumeration->step = step;
}

}  // namespace

// With an explicit module prefix, that module's table is searched, and the global table is also
// passed; the rules name the public and resident flags and the error for an item that is not
// public.
EnumerationRecord* find_public_module_item(const char* name)
{
    static constexpr ModuleItemRules enumeration_rules = {&ModuleRecord::enumerations, enumeration_flag_public,
                                                          enumeration_flag_resident, ERROR_MODULE_ITEM_NOT_PUBLIC,
                                                          true};
    // The module table is made on first use, even when the search is only a lookup.
    HashTable* named = explicit_module ? module_enumerations(explicit_module) : nullptr;
    return find_module_scoped_item<EnumerationRecord>(name, named, enumeration_table, enumeration_rules);
}

// Resets the unnamed record on every header, so an unnamed block always starts at 0 with step 1,
// or at 1 for a binary block (in_enumeration == 2).
ConstantRecord* parse_enumeration_header()
{
    unnamed_enumeration.flags = runtime_statement_flag ? enumeration_flag_runtime : 0;
    unnamed_enumeration.step = 1;
    unnamed_enumeration.value = 0;
    if (in_enumeration == 2) {
        unnamed_enumeration.value = 1;
        unnamed_enumeration.flags |= enumeration_flag_binary;
    }
    current_enumeration = &unnamed_enumeration;
    enumeration_scope_entered = false;

    if (is_operator_word_token(token_code)) {
        set_error(ERROR_SYNTAX);
    } else if (token_code == TOKEN_NO_OPERATOR) {
        // A name follows the keyword.
        read_token();
        // Even after a failed read, the value constant is published, so the constant lines that
        // follow still have a value.
        if (error_number) {
            set_enumeration_value_constant(current_enumeration->value);
            return constant_compiler_enumeration_value;
        }
        char name[STATEMENT_WORD_SIZE];
        std::snprintf(name, sizeof name, "%s", statement_word);
        ModuleRecord* prefix_module = nullptr;
        // For "Mod::Name", the prefix is resolved and the name is taken again from the lexer's
        // word after the separator.
        if (token_code == TOKEN_MODULE_SEPARATOR) {
            resolve_module_prefix(name);
            prefix_module = explicit_module;
            std::snprintf(name, sizeof name, "%s", statement_word);
        }
        if (!error_number && (!name[0] || !identifier_start_chars[static_cast<unsigned char>(name[0])])) {
            set_error(ERROR_SYNTAX);
        }
        if (!error_number) {
            EnumerationRecord* record = find_public_module_item(name);
            // A block of an existing name continues the numbering: if "Enumeration Colors" ended
            // after #A = 0 and #B = 1, a later "Enumeration Colors" starts #C at 2. For that
            // reason a start value or Step after the name is refused.
            if (record) {
                current_enumeration = record;
                if (token_code != TOKEN_END) {
                    set_error_format(ERROR_ENUMERATION_ATTRIBUTES_CHANGED, name);
                }
                // Entering the named module marks it declared-only for the length of the block, so
                // its constants count as public.
                if (prefix_module && prefix_module != main_module) {
                    enumeration_saved_module = current_module;
                    enumeration_saved_module_flags = prefix_module->flags;
                    current_module = prefix_module;
                    current_module->flags |= module_flag_declared_only;
                    enumeration_scope_entered = true;
                }
            } else if (!error_number) {
                // A new name goes into the current module's table inside a module section, and
                // into the global table elsewhere.
                HashTable* table = module_section_state() != MODULE_SECTION_NONE ? module_enumerations(current_module)
                                                          : global_enumerations();
                record = static_cast<EnumerationRecord*>(hash_add(table, pool_strdup(name)));
                record->flags = unnamed_enumeration.flags;
                record->step = 1;
                record->value = unnamed_enumeration.value;
                if (module_section_state() == MODULE_SECTION_DECLARATION) {
                    record->flags |= enumeration_flag_public;
                }
                current_enumeration = record;
                // Only a new named block, or an unnamed one, reads a start value and Step.
                parse_start_and_step();
            }
        }
    } else {
        parse_start_and_step();
    }
    set_enumeration_value_constant(current_enumeration->value);
    return constant_compiler_enumeration_value;
}

void end_named_enumeration()
{
    // The unnamed record keeps its last value, but the next header resets it.
    current_enumeration = nullptr;
    if (enumeration_scope_entered) {
        current_module->flags = enumeration_saved_module_flags;
        current_module = enumeration_saved_module;
        enumeration_scope_entered = false;
        enumeration_saved_module = nullptr;
    }
}

void compile_enumeration_constant_line()
{
    // A constant line with no open named block numbers the unnamed record.
    EnumerationRecord* record = current_enumeration ? current_enumeration : &unnamed_enumeration;
    skip_blanks();
    if (*parse_pointer != '#') {
        set_error(ERROR_ENUMERATION_ONLY_CONSTANTS);
        return;
    }
    parse_pointer++;
    read_token();
    if (error_number) {
        return;
    }
    char name[STATEMENT_WORD_SIZE];
    std::snprintf(name, sizeof name, "%s", statement_word);
    if (!name[0] || !identifier_start_chars[static_cast<unsigned char>(name[0])]) {
        set_error(ERROR_CONSTANT_NAME_START);
        return;
    }
    int64_t value = record->value;
    // An explicit value replaces the counter, and counting goes on from it: in a step-1 block, "#A
    // = 10" then "#B" gives B = 11.
    if (token_code == '=') {
        if (!compile_integer_constant(ERROR_ENUMERATION_INTEGER_CONSTANT_EXPECTED, &value, false)) {
            return;
        }
    }
    if (token_code != TOKEN_END) {
        set_error(ERROR_GARBAGE_AT_END_OF_LINE);
        return;
    }
    // declare_constant reads the value from pending_constant, so the value must be stored there
    // first.
    pending_constant.kind = pending_kind_integer;
    pending_constant.integer_value = value;
    ConstantRecord* constant = declare_constant(name);
    // When the declaration fails, the counter is not moved on.
    if (!constant) {
        return;
    }
    if (record->flags & enumeration_flag_runtime) {
        constant->flags |= constant_flag_runtime;
    }
    // The next value: plus the step, or doubled (1 after 0). Unsigned
    // arithmetic wraps instead of overflowing.
    uint64_t current = static_cast<uint64_t>(value);
    // In a binary block, 0 gives 1 and 4 gives 8; in other blocks, value 5 with step 10 gives 15.
    if (record->flags & enumeration_flag_binary) {
        record->value = current == 0 ? 1 : static_cast<int64_t>(current * 2);
    } else {
        record->value = static_cast<int64_t>(current + static_cast<uint64_t>(record->step));
    }
    // The next value is published so that an expression on the next line can use it.
    set_enumeration_value_constant(record->value);
}

void free_user_enumerations()
{
    current_enumeration = nullptr;
    enumeration_scope_entered = false;
    if (!enumeration_table) {
        return;
    }
    hash_reset_iterator(enumeration_table);
    // Only entries without enumeration_flag_resident are removed; the current entry is unlinked
    // while it is being iterated.
    while (HashEntry* entry = hash_next(enumeration_table)) {
        EnumerationRecord* record = reinterpret_cast<EnumerationRecord*>(entry);
        if (!(record->flags & enumeration_flag_resident)) {
            hash_unlink_current(enumeration_table);
            hash_free_entry(enumeration_table, entry);
        }
    }
}
