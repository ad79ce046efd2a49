#include "frontend/variables.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/backend_hooks.h"
#include "core/core_globals.h"
#include "core/error_state.h"
#include "core/memory_pools.h"
#include "core/text_format.h"
#include "frontend/expressions.h"
#include "frontend/frontend_globals.h"
#include "frontend/procedures.h"
#include "frontend/structure_fields.h"
#include "frontend/lexer.h"
#include "frontend/lists_maps.h"
#include "frontend/literal_strings.h"
#include "frontend/modules.h"
#include "frontend/operand_state.h"
#include "frontend/other_statements.h"
#include "frontend/procedures.h"
#include "frontend/residents.h"
#include "frontend/statement_dispatcher.h"
#include "frontend/strings.h"
#include "frontend/structures.h"

HashTable* variable_table = nullptr;
CursorList* data_item_list = nullptr;
CursorList* init_item_list = nullptr;
int32_t global_data_offset = 0;
int32_t local_frame_offset = 40;
int32_t thread_local_offset = 0;
int32_t declaration_mode = DECLARE_NONE;
int32_t pointer_flag = 0;
CurrentType current_type;
CurrentType default_type;
VariableRecord* current_variable = nullptr;
char current_procedure_name[130] = {};
int32_t current_procedure_id = 0;
int32_t structures_need_init = 0;
int32_t strings_used = 0;
int32_t init_items_exist = 0;

namespace {

// The locals ("+" keys) in the variable table, which the end of their scope
// takes out again, and the records that `Shared` marked in the scope: kept
// as they come, so that the end of a procedure does not walk every variable
// of the program.
std::vector<VariableRecord*> scope_locals;
std::vector<VariableRecord*> scope_shared;

// The name of a key: after "+" and the two-letter prefix.
const char* key_name(const char* key) {
    if (key[0] == '+') key++;
    return key + 2;
}

// The key without its "+": the kind prefix ("v_" or "p_") and the name.
const char* key_symbol(const char* key) { return key[0] == '+' ? key + 1 : key; }

bool key_is_pointer(const char* key) {
    if (key[0] == '+') key++;
    return key[0] == 'p';
}

bool is_one_letter_type(const char* name) {
    return name[0] && (!name[1] || (name[1] == '{'));
}

}  // namespace

int32_t native_type_size(int32_t code) {
    switch (code) {
    case TYPE_BYTE: case TYPE_ASCII: return 1;
    case TYPE_WORD: case TYPE_CHARACTER: case TYPE_UNICODE: return 2;
    case TYPE_LONG: case TYPE_FLOAT: return 4;
    case TYPE_STRING: case TYPE_DOUBLE: case TYPE_QUAD: case TYPE_INTEGER: return 8;
    default: return 0;
    }
}

const char* get_type_suffix(int32_t code) {
    switch (code) {
    case TYPE_BYTE: return ".b";
    case TYPE_WORD: return ".w";
    case TYPE_FLOAT: return ".f";
    case TYPE_CHARACTER: return ".c";
    case TYPE_DOUBLE: return ".d";
    case TYPE_QUAD: return ".q";
    case TYPE_P_ASCII: return ".p-ascii";
    case TYPE_P_UNICODE: return ".p-unicode";
    case TYPE_P_BSTR: return ".p-bstr";
    case TYPE_P_UTF8: return ".p-utf8";
    case TYPE_P_VARIANT: return ".p-variant";
    case TYPE_INTEGER: return ".i";
    case TYPE_ASCII: return ".a";
    case TYPE_UNICODE: return ".u";
    default: return "";
    }
}

void init_variables() {
    data_item_list = create_list(sizeof(DataItem), 0);
    init_item_list = create_list(sizeof(InitItem), 0);
    variable_table = create_hash_table(sizeof(VariableRecord), 0);
    scope_locals.clear();
    scope_shared.clear();
    global_data_offset = 0;
    local_frame_offset = 40;
    thread_local_offset = 0;
    declaration_mode = DECLARE_NONE;
    pointer_flag = 0;
    current_variable = nullptr;
    current_procedure_name[0] = 0;
    current_procedure_id = 0;
    structures_need_init = 0;
    strings_used = 0;
    init_items_exist = 0;
    set_integer_type(&default_type);
    set_integer_type(&current_type);
}

VariableRecord* declare_data_pointer_variable() {
    CurrentType type;
    set_integer_type(&type);
    VariableRecord* variable = declare_variable("v_ZD_DataPointer", type, DECLARE_NONE);
    if (variable) variable->flags |= VAR_DATA_POINTER | VAR_GLOBAL;
    return variable;
}

// The hashes of the keys' heads, indexed by local and pointer.
constexpr uint32_t key_head_hashes[2][2] = {
    {hash_lowercase_key("v_"), hash_lowercase_key("p_")},
    {hash_lowercase_key("+v_"), hash_lowercase_key("+p_")},
};

// The key of a variable: "+" for a local one, then "p_" or "v_", then the name,
// written into `key` and measured from the name's own length and hash. A
// name too long for the key is cut to what the key holds.
static inline MeasuredKey build_variable_key(char* key, size_t size, const MeasuredKey& name, bool local,
                                             bool pointer) {
    size_t used = 0;
    if (local) key[used++] = '+';
    key[used++] = pointer ? 'p' : 'v';
    key[used++] = '_';
    if (name.length > size - used - 1) {
        memcpy(key + used, name.text, size - used - 1);
        key[size - 1] = 0;
        return measure_key(key);
    }
    // A short name in statement_word goes over as one block (the word's and
    // the key's buffers both hold it).
    constexpr size_t block = 16;
    static_assert(block <= STATEMENT_WORD_SIZE, "a block fits the word's buffer");
    if (name.text == statement_word && name.length < block && size >= used + block)
        memcpy(key + used, statement_word, block);
    else
        memcpy(key + used, name.text, name.length + 1);
    uint32_t hash = join_key_hashes(key_head_hashes[local][pointer], name.hash, name.length);
    return MeasuredKey{key, uint32_t(used + name.length), hash};
}

const char* make_variable_key(const char* name, bool local, bool pointer) {
    static char key[MAX_WORD_LENGTH + 8];
    build_variable_key(key, sizeof key, measure_key(name), local, pointer);
    return key;
}

namespace {

VariableRecord* find_in_table(const HashTable* table, const MeasuredKey& key) {
    return table ? reinterpret_cast<VariableRecord*>(hash_find_measured(table, key)) : nullptr;
}

// The table a new variable of the key goes into: a module section's own
// for the module's variables, the global one for the main scope and every
// procedure local.
HashTable* declaration_table(const char* key) {
    if (key[0] != '+' && current_module && module_section_state() != MODULE_SECTION_NONE) {
        if (!current_module->variables) current_module->variables = create_hash_table(sizeof(VariableRecord), 0);
        return current_module->variables;
    }
    return variable_table;
}

}  // namespace

// The lookup of a procedure-local key ("+..."): in the global table, and
// never after a module's prefix.
static inline VariableRecord* find_local_key(const MeasuredKey& key) {
    return explicit_module ? nullptr : find_in_table(variable_table, key);
}

// The lookup of find_variable, built into the reference of a name where
// every reference of a program passes.
[[gnu::always_inline]] static inline VariableRecord* find_scoped_variable(const MeasuredKey& measured) {
    if (!variable_table) return nullptr;
    const char* key = measured.text;
    if (key[0] == '+') return find_local_key(measured);
    if (explicit_module) {
        // Only the named module's table; its private items are the
        // module's own.
        VariableRecord* variable = find_in_table(explicit_module->variables, measured);
        if (variable && !(variable->flags & VAR_PUBLIC) && explicit_module != current_module) {
            set_error_format(ERROR_MODULE_ITEM_NOT_PUBLIC, get_key_display_name(key));
            return nullptr;
        }
        if (variable) explicit_module = nullptr;
        return variable;
    }
    if (modules_in_use) {
        for (ListNode* node = modules_in_use->first; node; node = node->next) {
            ModuleRecord* module = reinterpret_cast<ModuleUse*>(node)->module;
            if (!module) continue;
            VariableRecord* variable = find_in_table(module->variables, measured);
            if (variable && (module == current_module || (variable->flags & VAR_PUBLIC))) return variable;
        }
    }
    if (current_module && module_section_state() != MODULE_SECTION_NONE) return nullptr;
    return find_in_table(variable_table, measured);
}

VariableRecord* find_variable(const char* key) { return find_scoped_variable(measure_key(key)); }

// The variable of a name's key, looked up with the hash the key was built with.
static VariableRecord* find_named_variable(const char* name, bool local, bool pointer) {
    char key[MAX_WORD_LENGTH + 8];
    return find_scoped_variable(build_variable_key(key, sizeof key, measure_key(name), local, pointer));
}

VariableRecord* find_local_variable(const char* name, bool pointer) {
    return find_named_variable(name, true, pointer);
}

VariableRecord* find_global_variable(const char* name, bool pointer) {
    return find_named_variable(name, false, pointer);
}

VariableRecord* find_variable_scoped(const char* name, bool pointer) {
    if (in_procedure) {
        if (VariableRecord* local = find_local_variable(name, pointer)) return local;
    }
    VariableRecord* global = find_global_variable(name, pointer);
    if (global && in_procedure && !(global->flags & (VAR_GLOBAL | VAR_SHARED))) return nullptr;
    return global;
}

const char* get_key_display_name(const char* key) {
    static char text[MAX_WORD_LENGTH + 8];
    format_to_buffer(text, sizeof text, "%s%s", key_is_pointer(key) ? "*" : "", key_name(key));
    return text;
}

const char* get_variable_display_name(const VariableRecord* variable) {
    return get_key_display_name(variable_key(variable));
}

DataItem* add_data_item(const char* name, int32_t size, uint8_t kind, void* object) {
    char procedure[sizeof current_procedure_name];
    size_t i = 0;
    for (; current_procedure_name[i] && i + 1 < sizeof procedure; i++) {
        char c = current_procedure_name[i];
        procedure[i] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
    }
    procedure[i] = 0;
    // Inside a module the module's name goes in front, as for labels, so
    // that same-named procedures of two modules keep their own items.
    char module[MAX_WORD_LENGTH + 2] = "";
    if (!is_main_module(current_module)) {
        size_t j = 0;
        for (const char* c = current_module->entry.key; *c && j + 2 < sizeof module; c++, j++)
            module[j] = (*c >= 'A' && *c <= 'Z') ? (char)(*c - 'A' + 'a') : *c;
        module[j++] = '.';
        module[j] = 0;
    }
    char label[512];
    int length = format_to_buffer(label, sizeof label, "%sso_%s.%s", module, procedure, name);
    size_t kept = std::min(size_t(length), sizeof label - 1);
    data_item_list->current = data_item_list->last;
    auto* item = static_cast<DataItem*>(list_add(data_item_list));
    item->label = pool_strndup(label, kept);
    item->label_length = uint32_t(kept);
    item->symbol = nullptr;
    item->size = size;
    item->kind = kind;
    item->initialised = 0;
    item->value = 0;
    item->object = object;
    item->procedure = open_procedure();
    return item;
}

bool data_item_is_live(const DataItem* item) {
    if (debugger_enabled || !item->procedure) return true;
    const ProcedureRecord* procedure = item->procedure;
    if (procedure->use_count != 0) return true;
    return (procedure->flags & (PROC_DLL | PROC_DECLARE_ONLY)) == PROC_DLL;
}

InitItem* register_init_item(uint8_t kind, void* object) {
    init_item_list->current = init_item_list->last;
    auto* item = static_cast<InitItem*>(list_add(init_item_list));
    item->kind = kind;
    item->initialised = 0;
    item->value = 0;
    item->object = object;
    if (kind == TYPE_STRUCTURE) structures_need_init = 1;
    if (kind == TYPE_STRING) strings_used = 1;
    init_items_exist = 1;
    return item;
}

bool grow_data_area(int32_t& area_end, int64_t bytes) {
    int64_t end = int64_t(area_end) + bytes;
    if (bytes < 0 || end > largest_data_area) {
        set_error(ERROR_NUMBER_TOO_BIG);
        return false;
    }
    area_end = static_cast<int32_t>(end);
    return true;
}

// The operand kind and flags of a reference of the variable, by its type.
static void set_reference_operand(VariableRecord* variable) {
    int32_t kind = OPERAND_VARIABLE;
    uint32_t flags = 0;
    if (variable->pointer) {
        flags = OP_POINTER;
    } else {
        switch (variable->type) {
        case TYPE_FLOAT: flags = OP_FLOAT; break;
        case TYPE_DOUBLE: flags = OP_FLOAT | OP_DOUBLE; break;
        case TYPE_QUAD: flags = OP_QUAD; break;
        case TYPE_CHARACTER: case TYPE_UNICODE: case TYPE_ASCII: flags = OP_UNSIGNED; break;
        case TYPE_STRING: flags = OP_STRING; kind = OPERAND_STRING; break;
        case TYPE_FIXED_STRING:
            flags = OP_STRING | OP_FIXED_STRING;
            kind = OPERAND_STRING;
            break;
        case TYPE_STRUCTURE:
            // An interface variable holds an object's address: a plain value.
            if (variable->structure && (variable->structure->flags & STRUCT_INTERFACE)) flags = OP_POINTER;
            else flags = OP_STRUCTURE;
            break;
        default: break;
        }
    }
    variable->operand_kind = kind;
    variable->operand_flags = flags;
}

VariableRecord* declare_variable(const char* key, const CurrentType& type, int32_t mode) {
    bool pointer = key_is_pointer(key);
    if (!pointer && is_keyword(key_name(key))) {
        set_error_format(ERROR_VARIABLE_NAMED_AS_KEYWORD, key_name(key));
        return nullptr;
    }
    int32_t size = type.size;
    if (pointer) {
        if (type.given && type.code != TYPE_STRUCTURE && !type.prototype &&
            is_one_letter_type(type.name)) {
            set_error(ERROR_NATIVE_TYPE_POINTER);
            return nullptr;
        }
        size = 8;
    }
    // A variable that would end past the largest data area (a huge
    // structure, which a resident file can bring) is refused.
    const bool in_data_area = key[0] != '+' || mode == DECLARE_STATIC;
    const int64_t purifier_gap = purifier_enabled ? 4 : 0;
    int64_t area_end;
    if (in_data_area && mode == DECLARE_THREADED)
        area_end = ((int64_t(thread_local_offset) + 7) & ~int64_t(7)) + size;
    else if (in_data_area) area_end = int64_t(global_data_offset) + size + purifier_gap;
    else area_end = ((int64_t(local_frame_offset) + 7) & ~int64_t(7)) + size + purifier_gap;
    if (size < 0 || area_end > largest_data_area) {
        set_error(ERROR_NUMBER_TOO_BIG);
        return nullptr;
    }
    auto* variable = static_cast<VariableRecord*>(hash_add(declaration_table(key), pool_strdup(key)));
    if (key[0] == '+') scope_locals.push_back(variable);
    variable->type = (uint8_t)type.code;
    variable->size = size;
    variable->pointer = pointer ? 1 : 0;
    variable->flags = module_section_state() == MODULE_SECTION_DECLARATION ? VAR_PUBLIC : 0;
    variable->structure = type.code == TYPE_STRUCTURE ? type.structure : nullptr;
    variable->prototype = nullptr;
    variable->item = nullptr;
    variable->module = nullptr;
    variable->symbol = nullptr;
    variable->operand_state = 0;
    // A module's variable carries the module (its symbols get the prefix).
    if (key[0] != '+' && current_module && module_section_state() != MODULE_SECTION_NONE) variable->module = current_module;

    if (in_data_area) {
        if (mode == DECLARE_THREADED) {
            variable->offset = (thread_local_offset + 7) & ~7;
            variable->flags |= VAR_THREADED | VAR_GLOBAL;
            thread_local_offset = variable->offset + size;
            variable->item = register_init_item(variable->type, variable);
        } else {
            variable->offset = global_data_offset;
            global_data_offset += size + (purifier_enabled ? 4 : 0);
        }
    } else {
        variable->offset = (local_frame_offset + 7) & ~7;
        local_frame_offset = variable->offset + size;
        if (purifier_enabled) local_frame_offset += 4;
    }
    if (mode == DECLARE_GLOBAL) variable->flags |= VAR_GLOBAL;
    if (mode == DECLARE_STATIC) {
        // The kind prefix keeps the variable apart from the procedure's Static
        // arrays ("a_"), lists ("t_") and maps ("m_") of its name, and a
        // pointer from the variable of its name.
        variable->item = add_data_item(key_symbol(key), size, DATA_ITEM_VARIABLE, variable);
        variable->flags |= VAR_STATIC;
    }
    variable->width = size;
    if ((variable->type == TYPE_STRUCTURE && !pointer) || variable->type == TYPE_P_VARIANT) variable->width = 8;
    if (pointer) variable->width = 8;
    set_reference_operand(variable);
    return variable;
}

// The current operand names the variable.
static void set_operand_to_variable(VariableRecord* variable) {
    const char* text = backend->format_variable_operand(variable);
    // The text kept in the record is copied whole: its end byte is within.
    if (text == variable->operand_text) memcpy(current_operand.text, text, sizeof variable->operand_text);
    else set_operand_text(text);
    current_operand.kind = variable->operand_kind;
    current_operand.size = variable->width;
    current_operand.constant = 0;
    current_operand.flags = (current_operand.flags & OP_COMPUTED) | variable->operand_flags;
}

VariableRecord* resolve_variable(int mode) { return resolve_variable_as(mode, declaration_mode, pointer_flag != 0); }

VariableRecord* resolve_variable_as(int mode, int32_t declaring, bool pointer) {
    return resolve_measured_variable(measure_key(statement_word), mode, declaring, pointer);
}

// The reference of a resolved variable: the current type and variable, and
// the operand (or the field access after a '\\').
static inline VariableRecord* refer_to_variable(VariableRecord* variable) {
    current_type.code = variable->type;
    current_type.size = variable->size;
    current_type.structure = variable->structure;
    current_variable = variable;
    if (address_of_depth) variable->flags |= VAR_ADDRESS_TAKEN;
    if (token_code == '\\') {
        if (variable->type != TYPE_STRUCTURE) {
            set_error_format(ERROR_VARIABLE_WITHOUT_STRUCTURE, get_variable_display_name(variable));
            return nullptr;
        }
        compile_variable_field_access(variable);
        return error_number ? nullptr : variable;
    }
    set_operand_to_variable(variable);
    return variable;
}

// The commonest reference: a name outside any module, without a type and
// not declaring it. A variable of the main code, or a procedure's own local
// where no variable of the main code has the name, is found as it was
// declared with none of the checks of resolve_any_reference applying to it.
static inline bool is_plain_reference(const MeasuredKey& name, int32_t declaring) {
    return declaring == DECLARE_NONE && !explicit_module && !current_module && variable_table && !error_number &&
           !current_type.given && !current_type.prototype && !(modules_in_use && modules_in_use->first) &&
           identifier_start_chars[(unsigned char)name.text[0]];
}

// A plain reference's variable, or null where resolve_any_reference takes
// the name.
static inline VariableRecord* find_plain_reference(const MeasuredKey& name, bool pointer) {
    char key[MAX_WORD_LENGTH + 8];
    VariableRecord* variable = find_in_table(variable_table, build_variable_key(key, sizeof key, name, false, pointer));
    if (!in_procedure) return variable;
    // A variable of the main code seen from a procedure takes the scope
    // rules.
    if (variable) return nullptr;
    return find_in_table(variable_table, build_variable_key(key, sizeof key, name, true, pointer));
}

namespace {

// Bytes of a string variable: the pointer to its text.
constexpr int32_t string_pointer_bytes = 8;

// A reference being resolved: its name, the scope it stands in, the key of
// the main code's variable and the procedure-local key, which is built only
// where a lookup needs it (the main code's references never do).
struct VariableReference {
    const MeasuredKey* measured;
    bool pointer;
    bool local_scope;
    char global_text[MAX_WORD_LENGTH + 8];
    char local_text[MAX_WORD_LENGTH + 8];
    MeasuredKey global;
    MeasuredKey local;
};

const MeasuredKey& local_key_of(VariableReference* reference) {
    if (!reference->local.text)
        reference->local = build_variable_key(reference->local_text, sizeof reference->local_text,
                                              *reference->measured, true, reference->pointer);
    return reference->local;
}

// A procedure's local of the reference's name, declared when it is not yet.
VariableRecord* find_or_declare_local(VariableReference* reference, int32_t declaring, bool* created) {
    VariableRecord* variable = find_local_key(local_key_of(reference));
    if (!variable) {
        variable = declare_variable(local_key_of(reference).text, current_type, declaring);
        *created = true;
    }
    return variable;
}

// A name written with '$' is a string.
void take_dollar_string_type(const MeasuredKey& measured) {
    size_t name_length = measured.length;
    if (name_length > 1 && measured.text[name_length - 1] == '$' && !current_type.given) {
        current_type.code = TYPE_STRING;
        current_type.size = string_pointer_bytes;
        current_type.structure = nullptr;
        current_type.prototype = nullptr;
    }
}

// Protected or Static in a procedure: the procedure's own variable, which a
// shared one of the name (or, for Protected, an earlier local) refuses.
VariableRecord* resolve_protected_or_static(VariableReference* reference, const VariableRecord* found,
                                            int32_t declaring, bool* created) {
    if (found && (found->flags & VAR_SHARED)) {
        set_error_format(ERROR_LOCAL_VARIABLE_ALREADY_DECLARED, get_key_display_name(reference->global_text));
        return nullptr;
    }
    VariableRecord* variable = find_local_key(local_key_of(reference));
    if (variable && declaring == DECLARE_PROTECTED) {
        set_error_format(ERROR_LOCAL_VARIABLE_ALREADY_DECLARED, get_key_display_name(reference->global_text));
        return nullptr;
    }
    if (!variable) {
        variable = declare_variable(local_key_of(reference).text, current_type, declaring);
        *created = true;
    }
    return variable;
}

// A variable of the main code (or a module) has the name: Global and
// Define keep its scope, and a procedure sees it only when it is Global,
// Shared or another module's; else the procedure's own local of the name.
VariableRecord* resolve_found_variable(VariableReference* reference, VariableRecord* variable, int mode,
                                       int32_t declaring, bool prefixed, bool* created) {
    if (declaring == DECLARE_GLOBAL && (!(variable->flags & VAR_GLOBAL) || (variable->flags & VAR_THREADED))) {
        set_error_format(ERROR_VARIABLE_DECLARED_WITH_OTHER_SCOPE, get_key_display_name(reference->global_text));
        return nullptr;
    }
    if (declaring == DECLARE_DEFINE && (variable->flags & (VAR_GLOBAL | VAR_THREADED))) {
        set_error_format(ERROR_VARIABLE_DECLARED_WITH_OTHER_SCOPE, get_key_display_name(reference->global_text));
        return nullptr;
    }
    if (!reference->local_scope || prefixed) return variable;
    bool visible = (variable->flags & (VAR_GLOBAL | VAR_SHARED)) != 0 || variable->module != current_module;
    if (!visible && declaring != DECLARE_SHARED) {
        if (mode == VARIABLE_FIND_OR_CREATE) return find_or_declare_local(reference, declaring, created);
        return find_local_key(local_key_of(reference));
    }
    if ((variable->flags & VAR_GLOBAL) && declaring != DECLARE_SHARED && !(variable->flags & VAR_SHARED)) {
        if (VariableRecord* local = find_local_key(local_key_of(reference))) return local;
    }
    return variable;
}

// No variable of the main code has the name: a new one there (outside a
// procedure, or Shared or Global), else the procedure's own local.
VariableRecord* resolve_unknown_variable(VariableReference* reference, int mode, int32_t declaring, bool* created) {
    if (!reference->local_scope || declaring == DECLARE_SHARED || declaring == DECLARE_GLOBAL) {
        if (reference->local_scope && declaring == DECLARE_GLOBAL && find_local_key(local_key_of(reference))) {
            set_error_format(ERROR_VARIABLE_DECLARED_WITH_OTHER_SCOPE, get_key_display_name(reference->global_text));
            return nullptr;
        }
        if (mode != VARIABLE_FIND_OR_CREATE) return nullptr;
        *created = true;
        return declare_variable(reference->global_text, current_type, declaring);
    }
    if (mode == VARIABLE_FIND_OR_CREATE) return find_or_declare_local(reference, declaring, created);
    return find_local_key(local_key_of(reference));
}

// A variable met again with a type (or Protected) keeps the type it was
// declared with; a fixed string keeps its size.
bool check_declared_type(const VariableRecord* variable) {
    bool same = variable->type == current_type.code;
    if (variable->type == TYPE_FIXED_STRING && current_type.code == TYPE_STRING) same = true;
    if (same && variable->type == TYPE_STRUCTURE && variable->structure != current_type.structure) same = false;
    if (!same) {
        set_error_format(ERROR_VARIABLE_DECLARED_WITH_OTHER_TYPE, get_variable_display_name(variable));
        return false;
    }
    if (variable->type == TYPE_FIXED_STRING && current_type.code == TYPE_FIXED_STRING &&
        variable->size != current_type.size) {
        set_error(ERROR_FIXED_STRING_SIZE_CHANGED);
        return false;
    }
    return true;
}

// A variable typed with a prototype holds a procedure's address: it keeps
// one prototype and may not take a procedure's name.
bool attach_prototype(VariableRecord* variable, const char* name, bool created) {
    if (!created && variable->prototype && variable->prototype != current_type.prototype) {
        set_error_format(ERROR_VARIABLE_DECLARED_WITH_OTHER_TYPE, get_variable_display_name(variable));
        return false;
    }
    if (find_procedure(name)) {
        set_error_format(ERROR_PROCEDURE_ALREADY_DECLARED, name);
        return false;
    }
    variable->flags |= VAR_PROTOTYPE;
    variable->prototype = current_type.prototype;
    return true;
}

}  // namespace

// resolve_measured_variable for every reference: the scopes, the
// declarations and their checks. Out of line, so that a plain reference
// is resolved without its frame.
[[gnu::noinline]] static VariableRecord* resolve_any_reference(const MeasuredKey& measured, int mode, int32_t declaring,
                                                               bool pointer) {
    const char* name = measured.text;
    if (mode == VARIABLE_FIND_OR_CREATE && !identifier_start_chars[(unsigned char)name[0]]) {
        set_error_format(ERROR_INVALID_NAME, name);
        return nullptr;
    }
    if (explicit_enabled && declaring == DECLARE_NONE) mode = VARIABLE_FIND;
    take_dollar_string_type(measured);
    VariableReference reference;
    reference.measured = &measured;
    reference.pointer = pointer;
    reference.local_scope = in_procedure != 0;
    reference.global = build_variable_key(reference.global_text, sizeof reference.global_text, measured, false, pointer);
    reference.local = MeasuredKey{nullptr, 0, 0};
    const bool prefixed = explicit_module != nullptr;
    VariableRecord* variable = find_scoped_variable(reference.global);
    if (error_number) return nullptr;
    bool created = false;
    if (prefixed) {
        // "Module::name": the module's variable or nothing.
        explicit_module = nullptr;
        if (!variable) {
            set_error_format(ERROR_MODULE_VARIABLE_NOT_FOUND, name);
            return nullptr;
        }
    }

    if (reference.local_scope && (declaring == DECLARE_PROTECTED || declaring == DECLARE_STATIC))
        variable = resolve_protected_or_static(&reference, variable, declaring, &created);
    else if (variable)
        variable = resolve_found_variable(&reference, variable, mode, declaring, prefixed, &created);
    else
        variable = resolve_unknown_variable(&reference, mode, declaring, &created);
    if (error_number) return nullptr;
    if (!variable) {
        if (explicit_enabled)
            set_error_format(ERROR_EXPLICIT_VARIABLE_NOT_DECLARED, get_key_display_name(reference.global_text));
        return nullptr;
    }
    if (!created && (current_type.given || declaring == DECLARE_PROTECTED) && !check_declared_type(variable))
        return nullptr;
    if (current_type.prototype && !attach_prototype(variable, name, created)) return nullptr;
    return refer_to_variable(variable);
}

VariableRecord* resolve_measured_variable(const MeasuredKey& measured, int mode, int32_t declaring, bool pointer) {
    if (is_plain_reference(measured, declaring)) {
        if (VariableRecord* variable = find_plain_reference(measured, pointer)) return refer_to_variable(variable);
    }
    return resolve_any_reference(measured, mode, declaring, pointer);
}

namespace {

// The procedure's locals in the order a walk of the variable table meets
// them, with the main table's records shared into it among them.
std::vector<VariableRecord*> locals_in_walk_order() {
    std::vector<HashEntry*> entries;
    entries.reserve(scope_locals.size() + scope_shared.size());
    for (VariableRecord* variable : scope_locals) entries.push_back(&variable->entry);
    for (VariableRecord* variable : scope_shared)
        if (!variable->module && !is_local_variable(variable)) entries.push_back(&variable->entry);
    sort_in_walk_order(variable_table, entries);
    std::vector<VariableRecord*> variables;
    variables.reserve(entries.size());
    for (HashEntry* entry : entries) variables.push_back(reinterpret_cast<VariableRecord*>(entry));
    return variables;
}

// The module variables shared into the procedure being compiled: `Shared`
// marks a module's own record, which lives in that module's table. In the
// order of a walk of the modules, each module's in the order of its table.
std::vector<VariableRecord*> shared_module_variables() {
    std::vector<VariableRecord*> shared;
    for (VariableRecord* variable : scope_shared)
        if (variable->module && variable->module->variables) shared.push_back(variable);
    if (shared.size() < 2) return shared;
    std::vector<HashEntry*> modules;
    for (VariableRecord* variable : shared)
        if (std::find(modules.begin(), modules.end(), &variable->module->entry) == modules.end())
            modules.push_back(&variable->module->entry);
    sort_in_walk_order(module_table, modules);
    std::vector<VariableRecord*> ordered;
    for (HashEntry* module_entry : modules) {
        auto* module = reinterpret_cast<ModuleRecord*>(module_entry);
        std::vector<HashEntry*> entries;
        for (VariableRecord* variable : shared)
            if (variable->module == module) entries.push_back(&variable->entry);
        sort_in_walk_order(module->variables, entries);
        for (HashEntry* entry : entries) ordered.push_back(reinterpret_cast<VariableRecord*>(entry));
    }
    return ordered;
}

}  // namespace

void share_variable_into_scope(VariableRecord* variable) {
    if (variable->flags & VAR_SHARED) return;
    variable->flags |= VAR_SHARED;
    scope_shared.push_back(variable);
}

std::vector<VariableRecord*> list_procedure_locals() {
    std::vector<VariableRecord*> locals = locals_in_walk_order();
    std::erase_if(locals, [](const VariableRecord* variable) { return !is_local_variable(variable); });
    return locals;
}

std::vector<VariableRecord*> list_procedure_variables() {
    std::vector<VariableRecord*> variables = locals_in_walk_order();
    for (VariableRecord* variable : shared_module_variables()) variables.push_back(variable);
    return variables;
}

void drop_procedure_locals() {
    // A variable shared into this procedure is not shared into the next.
    for (VariableRecord* variable : scope_shared) variable->flags &= (uint16_t)~VAR_SHARED;
    scope_shared.clear();
    if (!variable_table) return;
    // The locals leave the table together; their clean-up code follows the
    // order of a walk of the table.
    std::vector<VariableRecord*> locals = list_procedure_locals();
    std::vector<HashEntry*> entries;
    entries.reserve(locals.size());
    for (VariableRecord* variable : locals) entries.push_back(&variable->entry);
    hash_unlink_entries(variable_table, entries);
    for (VariableRecord* variable : locals) {
        if (variable->flags & VAR_STATIC) continue;
        backend->emit_local_cleanup(current_operand, variable);
        hash_free_entry(variable_table, &variable->entry);
    }
    scope_locals.clear();
}
