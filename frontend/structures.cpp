// Structures: the global structure table and the resident index, the lookup
// by scope, Structure/EndStructure and Interface/EndInterface blocks, field
// lines with their offsets, sizes and alignment, StructureUnion, Extends and
// Align, and the type suffix that names a structure or a prototype.
#include "frontend/structures.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/core_globals.h"
#include "frontend/expressions.h"
#include "frontend/frontend_globals.h"
#include "frontend/interfaces.h"
#include "frontend/lexer.h"
#include "frontend/modules.h"
#include "frontend/residents.h"
#include "frontend/statement_dispatcher.h"
#include "frontend/structure_field_containers.h"
#include "frontend/variables.h"

// Structures of the main scope, keyed by name and compared case-insensitively. Resident structures
// sit here too, marked STRUCT_RESIDENT: free_user_structures keeps them and reset_structures trims
// their flags.
HashTable* structure_table = nullptr;
// Holds StructureIndexEntry records, not structures. find_structure reads it before the open
// module's own table inside a module section, and begin_structure reads it for name conflicts
// there.
HashTable* resident_structure_table = nullptr;
// Each new_structure takes the next id from here. reset_structures puts the counter back to
// structure_id_base, so ids after a reset continue from that base.
int32_t structure_id_counter = 0;
int32_t structure_id_base = 0;
// Scratch buffer for the methods of the interface being declared. end_structure copies the first
// interface_method_count entries into the record, and reserve_interface_methods grows the buffer
// while keeping what it holds.
InterfaceMethod* interface_methods = nullptr;
int32_t interface_method_room = 0;
int32_t interface_method_count = 0;

namespace {

// State of the block being declared.
StructureRecord* current_structure = nullptr;
// Tail of the field list of the open structure, used by append_field; null means the next field
// becomes first_field.
FieldRecord* last_field = nullptr;
// Byte offset for the next field of the open block. new_structure sets it to 0, Extends sets it to
// the base's size, align_field_offset rounds it, and end_structure turns it into the size.
int32_t current_offset = 0;
// Members declared so far, an Extends base's count included; end_structure stores it as an int16.
int32_t member_count = 0;
// StructureUnion state.
int32_t union_open = 0;
// First record placed since StructureUnion; end_structure_union walks the list from it for as long
// as the fields carry FIELD_UNION_MEMBER.
FieldRecord* union_first = nullptr;
// Largest total size of any union member so far, including a member's static count; it decides how
// far the offset moves when the union ends.
int32_t union_largest_size = 0;
// Type code of the first union member, -1 before any; place_field checks later members against it
// so that strings and numbers are not mixed.
int32_t union_first_type = -1;
// The module name written with "::" in the last type suffix ("" when none).
char type_module_written[STATEMENT_WORD_SIZE];

bool names_equal(const char* a, const char* b)
{
    return strcasecmp(a, b) == 0;
}

// A null table gives null, so a module whose structure table was never created can be searched
// like any other.
StructureRecord* find_in_table(HashTable* table, const char* name)
{
    if (!table) return nullptr;
    return reinterpret_cast<StructureRecord*>(hash_find(table, name));
}

// The table that a new structure goes into here: the current module's
// (created on first use) inside a module section, else the global one.
HashTable* declaration_table()
{
    // Inside a module section the module's table is created on the first declaration; outside a
    // section the global table is used even while a module is current.
    if (current_module && module_section_state() != MODULE_SECTION_NONE) {
        if (!current_module->structures) current_module->structures = create_hash_table(sizeof(StructureRecord), 0);
        return current_module->structures;
    }
    return structure_table;
}

// Offsets within a structure are 32-bit: a layout that passes the largest
// one is ERROR_NUMBER_TOO_BIG.
int32_t checked_offset(int64_t offset)
{
    // After setting the error it returns 0, so the caller can finish the layout with a harmless
    // value while the error state stops compilation.
    if (offset <= INT32_MAX) return static_cast<int32_t>(offset);
    set_error(ERROR_NUMBER_TOO_BIG);
    return 0;
}

// round_up(13, 8): rest 5, so 13 + 3 = 16. A multiple of 0 or 1 leaves the value alone, and a
// result past INT32_MAX becomes an error through checked_offset.
int32_t round_up(int32_t value, int32_t multiple)
{
    if (multiple <= 1) return value;
    int32_t rest = value % multiple;
    return rest ? checked_offset(int64_t(value) + (multiple - rest)) : value;
}

// Reads an integer constant expression; false with the error state set
// (error n when the expression is no integer constant).
bool read_integer_constant(int n, int64_t* value)
{
    // The expression is compiled for its value only: no_output_depth is raised for the call so
    // that no code is written for it.
    no_output_depth++;
    compile_expression(0, 0);
    no_output_depth--;
    if (error_number) return false;
    // The caller's error n covers any non-constant result, and also float and string constants.
    if (current_operand.kind != OPERAND_CONSTANT || (current_operand.flags & (OP_FLOAT | OP_STRING))) {
        set_error(n);
        return false;
    }
    *value = current_operand.constant;
    return true;
}

FieldRecord* copy_field(const FieldRecord* field)
{
    FieldRecord* copy = static_cast<FieldRecord*>(pool_alloc(sizeof(FieldRecord)));
    *copy = *field;
    // The copy's link is cleared so that it can be appended to another list; Extends relies on
    // this.
    copy->next = nullptr;
    return copy;
}

void append_field(FieldRecord* field)
{
    if (last_field) last_field->next = field;
    else current_structure->first_field = field;
    last_field = field;
}

// Extends: the base's fields (or methods) become the first members.
void extend_structure(bool is_interface)
{
    // The token after Extends is the base's name, or a module name followed by "::".
    read_token();
    if (error_number) return;
    // "Module::Base": the lookup is made in that module only.
    if (resolve_word_module_prefix()) refuse_word_operator();
    if (error_number) return;
    StructureRecord* base = statement_word[0] ? find_structure(statement_word) : nullptr;
    // Cleared whether or not find_structure used it up, so that a later lookup is not bound to the
    // module named here.
    explicit_module = nullptr;
    if (error_number) return;
    // The open structure is already in its table, so "Extends" with its own name finds it.
    if (base == current_structure) {
        set_error(is_interface ? ERROR_INTERFACE_EXTENDS_ITSELF : ERROR_STRUCTURE_EXTENDS_ITSELF);
        return;
    }
    bool base_is_interface = base && (base->flags & STRUCT_INTERFACE);
    // Missing bases and kind mismatches share one error: a structure may extend only a structure,
    // and an interface only an interface.
    if (!base || base_is_interface != is_interface) {
        set_error(ERROR_EXTENDS_NEEDS_STRUCTURE_OR_INTERFACE);
        return;
    }
    // The base's members count first, so the new members are numbered after them.
    member_count = base->member_count;
    current_structure->flags |= base->flags & STRUCT_DYNAMIC;
    if (is_interface) {
        // Room is reserved before the copy so that every one of the base's methods fits into the
        // scratch buffer.
        reserve_interface_methods(base->member_count);
        for (int i = 0; i < base->member_count; i++) {
            interface_methods[i] = base->methods[i];
        }
        interface_method_count = base->member_count;
        return;
    }
    // Each base field is copied, keeping its offset, so the derived list is separate from the
    // base's list.
    for (const FieldRecord* field = base->first_field; field; field = field->next) {
        append_field(copy_field(field));
    }
    // New fields start at the base's rounded size, not at the end of its last field.
    current_offset = base->size;
    if (base->largest_alignment > current_structure->largest_alignment) {
        current_structure->largest_alignment = base->largest_alignment;
    }
}

// Align's constant is stored as it is. align_field_offset reads -1 as natural alignment, a value
// above 1 as the step for every field, and any other value as packed.
void read_alignment()
{
    int64_t value = 0;
    // "Align" with nothing after it.
    if (token_code == TOKEN_END) {
        set_error(ERROR_ALIGN_INTEGER_CONSTANT_EXPECTED);
        return;
    }
    if (!read_integer_constant(ERROR_ALIGN_INTEGER_CONSTANT_EXPECTED, &value)) return;
    current_structure->alignment = (int32_t)value;
}

void skip_blank_bytes()
{
    skip_blanks();
}

// Rounds the current offset up as the structure's alignment asks for a
// field of the given kind and sizes.
void align_field_offset(int container_kind, bool pointer, int32_t code, int32_t value_size,
                        const StructureRecord* nested)
{
    int32_t alignment = current_structure->alignment;
    // An explicit alignment rounds every field to it, whatever the field's type.
    if (alignment > 1) {
        current_offset = round_up(current_offset, alignment);
        return;
    }
    // Alignment 0 or 1: fields are packed with no padding.
    if (alignment != -1) return;
    // Natural alignment. A 2-byte field at offset 1 moves to 2, an 8-byte value at offset 3 moves
    // to 8, and containers and pointers always go to a multiple of 8.
    int32_t to = 1;
    if (container_kind) {
        to = 8;
    } else if (pointer) {
        to = 8;
    } else if (code == TYPE_STRUCTURE) {
        // An embedded structure aligns to its own largest alignment, so one made of bytes only
        // (largest 1) needs no padding.
        to = nested && nested->largest_alignment >= 2 ? nested->largest_alignment : 1;
    } else if (code == TYPE_FIXED_STRING) {
        to = 2;
    } else if (value_size == 2 || value_size == 4) {
        // Sizes 2 and 4 align to themselves and sizes of 8 or more to 8; any other size, such as
        // 1, stays at alignment 1.
        to = value_size;
    } else if (value_size >= 8) {
        to = 8;
    }
    current_offset = round_up(current_offset, to);
}

}  // namespace

// ---------------------------------------------------------------------------
// Type suffix

int parse_type_suffix(int mode)
{
    // Cleared on every call, so that name_field_type_module sees only the module written in this
    // suffix.
    type_module_written[0] = 0;
    // Without a "." there is no type name to look up, and the plain parser decides.
    if (token_code != '.') return parse_field_type(mode);
    // The mark lets a one-letter native type be read again from the "." by parse_field_type.
    LexerMark mark = mark_lexer();   // at the '.'
    read_token();
    if (error_number) return 0;
    char name[TYPE_NAME_SIZE];
    std::snprintf(name, sizeof name, "%s", statement_word);
    if (!name[0]) {
        set_error(ERROR_SYNTAX);
        return 0;
    }
    ModuleRecord* module = nullptr;
    bool module_named = false;
    // "Module::Name". A module that is not found leaves module null, and the lookups below then
    // fail with the module's not-found error.
    if (token_code == TOKEN_MODULE_SEPARATOR) {
        module_named = true;
        module = find_module(name);
        std::snprintf(type_module_written, sizeof type_module_written, "%s", name);
        read_token();
        if (error_number) return 0;
        std::snprintf(name, sizeof name, "%s", statement_word);
        if (!name[0]) {
            set_error(ERROR_SYNTAX);
            return 0;
        }
    } else if (is_native_type_letter(name)) {
        // One-letter types, fixed strings included, are read by the plain parser.
        rewind_lexer(mark);
        // The lexer is rewound to the ".", so the plain parser reads the whole suffix itself.
        return parse_field_type(mode);
    }

    // current_type is cleared before the lookups; given is 1 because a type name was written, even
    // if the lookups then fail.
    current_type.prototype = nullptr;
    current_type.structure = nullptr;
    current_type.module = nullptr;
    current_type.given = 1;
    current_type.code = 0;
    current_type.size = 0;
    std::snprintf(current_type.name, sizeof current_type.name, "%s", name);

    // Parameter pseudo-types are tried only when no module is named; a nonzero code means
    // parse_pseudo_type has filled current_type.
    if (mode == TYPE_SUFFIX_PARAMETER && !module_named) {
        int code = parse_pseudo_type();
        if (error_number) return 0;
        if (code) return 1;
    }

    // Prototypes are tried before structures, so a prototype shadows a structure of the same name
    // in a type suffix.
    ProcedureRecord* prototype = nullptr;
    if (module_named) {
        prototype = module ? reinterpret_cast<ProcedureRecord*>(
                                 module->prototypes ? hash_find(module->prototypes, name) : nullptr)
                           : nullptr;
        // A prototype of another module is refused unless it is public; inside its own module it
        // is always allowed.
        if (prototype && !(prototype->second_flags & PROC_SECOND_PUBLIC) && module != current_module) {
            set_error_format(ERROR_MODULE_PROTOTYPE_NOT_PUBLIC, name);
            return 0;
        }
    } else {
        prototype = find_prototype(name);
        if (error_number) return 0;
    }
    if (prototype) {
        // A prototype-typed item is an 8-byte integer that holds a function's address; the
        // prototype is kept with it for calls.
        current_type.code = TYPE_INTEGER;
        current_type.size = 8;
        current_type.prototype = prototype;
        current_type.module = prototype->module;
        return 1;
    }

    StructureRecord* structure = nullptr;
    if (module_named) {
        structure = module ? find_in_table(module->structures, name) : nullptr;
        // The same public rule as for prototypes: a structure from another module must carry
        // STRUCT_PUBLIC.
        if (structure && !(structure->flags & STRUCT_PUBLIC) && module != current_module) {
            set_error_format(ERROR_MODULE_ITEM_NOT_PUBLIC, name);
            return 0;
        }
    } else {
        structure = find_structure(name);
        if (error_number) return 0;
    }
    if (structure) {
        set_structure_type(&current_type, structure);
        return 1;
    }
    // Not found under either kind. The error names whether a module was written, and the caller
    // decides whether to clear it.
    set_error_format(module_named ? ERROR_MODULE_STRUCTURE_NOT_FOUND : ERROR_STRUCTURE_NOT_FOUND, name);
    return 0;
}

// ---------------------------------------------------------------------------
// Blocks

void begin_structure(int is_interface)
{
    // The block flags are set before any check, so end_structure always clears them, even after a
    // failed header.
    if (is_interface) in_interface = 1;
    else in_structure = 1;
    union_open = 0;
    union_first = nullptr;
    union_largest_size = 0;
    union_first_type = -1;
    interface_method_count = 0;
    // current_structure stays null until the record exists, so after a bad header end_structure
    // has nothing to finish and field lines are refused.
    current_structure = nullptr;
    last_field = nullptr;

    // The lexer stopped in front of the name (no operator after the keyword);
    // anything else where the name belongs is a bad name.
    const int bad_name = is_interface ? ERROR_INTERFACE_NAME_START : ERROR_STRUCTURE_NAME_START;
    // Anything other than a plain word where the name belongs is a bad name.
    if (token_code != TOKEN_NO_OPERATOR) {
        set_error(bad_name);
        return;
    }
    read_token();
    if (error_number) return;
    char name[STATEMENT_WORD_SIZE];
    std::snprintf(name, sizeof name, "%s", statement_word);
    // The first character must start an identifier, and a name with "$" is refused.
    if (!identifier_start_chars[static_cast<unsigned char>(name[0])] || word_has_dollar) {
        set_error(bad_name);
        return;
    }
    if (is_native_type_letter(name)) {
        set_error_format(ERROR_NATIVE_TYPE_NAME, name);
        return;
    }
    // Only the scope the new record goes into decides a conflict.
    HashTable* table = declaration_table();
    // Only the target scope counts. In a module section the resident index is checked as well,
    // since residents are seen there first by find_structure; in the main scope residents are
    // already in structure_table.
    StructureRecord* existing = find_in_table(table, name);
    if (!existing && table != structure_table && resident_structure_table) {
        auto* index = reinterpret_cast<StructureIndexEntry*>(hash_find(resident_structure_table, name));
        if (index) existing = index->structure;
    }
    if (existing) {
        const char* where = error_location_text(name, existing->line, existing->file,
                                                (existing->flags & STRUCT_RESIDENT) != 0);
        set_error_format((existing->flags & STRUCT_INTERFACE) ? ERROR_INTERFACE_ALREADY_DECLARED : ERROR_STRUCTURE_ALREADY_DECLARED, where);
        return;
    }
    // Structures and prototypes share the type-suffix namespace, so a prototype of the same name
    // is a conflict too.
    ProcedureRecord* prototype = find_prototype(name);
    if (error_number) return;
    if (prototype) {
        set_error_format(ERROR_PROTOTYPE_ALREADY_DECLARED, error_location_text(name, prototype->line, prototype->file,
                                                  prototype->second_flags == PROC_SECOND_RESIDENT));
        return;
    }

    // new_structure also resets current_offset and member_count for the new block.
    StructureRecord* structure = new_structure(pool_strdup(name), table);
    structure->size = 0;
    // A structure belongs to a module only inside a module section, and is public only in the
    // declaration section.
    structure->module = module_section_state() != MODULE_SECTION_NONE ? current_module : nullptr;
    structure->file = pool_strdup(current_source_file ? current_source_file : "");
    structure->line = current_line;
    if (module_section_state() == MODULE_SECTION_DECLARATION) structure->flags |= STRUCT_PUBLIC;
    if (is_interface) structure->flags |= STRUCT_INTERFACE;
    current_structure = structure;

    // Extends is read before Align, so "Align" after Extends sets the alignment for the fields
    // that follow the inherited ones.
    if (token_code == TOKEN_EXTENDS) {
        extend_structure(is_interface != 0);
        if (error_number) return;
    }
    if (token_code == TOKEN_ALIGN) {
        // Interfaces have no field layout, so Align is a syntax error there.
        if (is_interface) {
            set_error(ERROR_SYNTAX);
            return;
        }
        read_alignment();
    }
}

void begin_structure_union()
{
    // Only the union state is reset; current_offset is left where it is, so the members start from
    // it.
    union_open = 1;
    union_first = nullptr;
    union_largest_size = 0;
    union_first_type = -1;
}

int structure_union_open()
{
    return union_open;
}

void end_structure_union()
{
    // Each member was given the aligned current_offset when it was laid out. Members can differ
    // only by alignment, so all of them move to the largest offset.
    int32_t largest_offset = current_offset;
    for (FieldRecord* field = union_first; field && (field->flags & FIELD_UNION_MEMBER); field = field->next) {
        if (field->offset > largest_offset) largest_offset = field->offset;
    }
    for (FieldRecord* field = union_first; field && (field->flags & FIELD_UNION_MEMBER); field = field->next) {
        field->offset = largest_offset;
    }
    // A union opened at 5 holding a byte and a 4-byte value under natural alignment: offsets 5 and
    // 8 both become 8, and the offset after the union is 8 + 4 = 12.
    current_offset = checked_offset(int64_t(largest_offset) + union_largest_size);
    union_open = 0;
    union_first = nullptr;
    union_largest_size = 0;
    union_first_type = -1;
}

void end_structure()
{
    in_structure = 0;
    in_interface = 0;
    StructureRecord* structure = current_structure;
    current_structure = nullptr;
    last_field = nullptr;
    union_open = 0;
    // Null when the header failed; the flags above are cleared anyway.
    if (!structure) return;
    if (structure->flags & STRUCT_INTERFACE) {
        structure->member_count = (int16_t)interface_method_count;
        // An interface value is a single 8-byte object pointer, however many methods it has.
        structure->size = 8;
        if (interface_method_count) {
            size_t bytes = sizeof(InterfaceMethod) * interface_method_count;
            structure->methods = static_cast<InterfaceMethod*>(pool_alloc(bytes));
            std::memcpy(structure->methods, interface_methods, bytes);
        }
        interface_method_count = 0;
        return;
    }
    structure->member_count = (int16_t)member_count;
    int32_t size = current_offset;
    // Under natural alignment the size is padded to the largest field alignment: fields ending at
    // 13 with largest alignment 8 give 16. An explicit Align of 2 or more pads to that value
    // instead.
    if (structure->alignment == -1) size = round_up(size, structure->largest_alignment);
    else if (structure->alignment >= 2) size = round_up(size, structure->alignment);
    structure->size = size;
    // Containers of the structure's own type learn its size now.
    for (FieldRecord* field = structure->first_field; field; field = field->next) {
        // A list, map or array field whose elements are this very structure took its element size
        // while the size was not yet final. It gets the size now, unless its elements are
        // pointers, which stay 8 bytes.
        if (!field->container) continue;
        if (field->type == TYPE_LIST) {
            auto* list = static_cast<ListRecord*>(field->container);
            if (list->element_structure == structure && !(list->flags & CONTAINER_POINTERS)) list->element_size = size;
        } else if (field->type == TYPE_MAP) {
            auto* map = static_cast<MapRecord*>(field->container);
            if (map->element_structure == structure && !(map->flags & CONTAINER_POINTERS)) map->element_size = size;
        } else if (field->type == TYPE_ARRAY) {
            auto* array = static_cast<ArrayRecord*>(field->container);
            if (array->element_structure == structure && !(array->flags & ARRAY_POINTERS)) array->element_size = size;
        }
    }
}

// ---------------------------------------------------------------------------
// Fields

namespace {

// Bytes of a pointer, as a pointer field, an interface field or the slot of
// an Array or Map field holds it.
constexpr int32_t POINTER_FIELD_BYTES = 8;
// Bytes of a List field: its first and current element pointers.
constexpr int32_t LIST_FIELD_BYTES = 16;
// Bytes each dimension size of a multi-dimension Array field takes behind
// its pointer.
constexpr int32_t ARRAY_DIMENSION_BYTES = 8;
// The largest alignment a structure records.
constexpr int32_t LARGEST_RECORDED_ALIGNMENT = 255;

// What a field line makes of one field: its container, the type read, the
// sizes and the structure it embeds.
struct FieldShape {
    // FIELD_CONTAINER_ARRAY, _LIST or _MAP from the field line's word, or FIELD_CONTAINER_NONE.
    int container_kind;
    bool pointer;
    bool typed;
    // A pointer whose structure type was not found; the type is kept by name and resolved when the
    // field is used.
    bool unknown_pointer_structure;
    bool interface_field;
    int32_t code;
    int32_t value_size;
    // Bytes of one field slot: 16 for a List, 8 for an array or map slot, a pointer or an
    // interface, else the value size. Dimension bytes are added for a multi-dimension Array.
    int32_t element_size;
    StructureRecord* type_structure;
    ProcedureRecord* prototype;
    // The structure embedded by value: never the structure being declared, an interface, or a
    // pointer's target.
    StructureRecord* nested;
};

// The field's name into `name`; false with the error state set when it is
// no name or the structure has a field of that name already.
bool read_field_name(char* name, size_t name_size)
{
    read_token();
    if (error_number) return false;
    std::snprintf(name, name_size, "%s", statement_word);
    // Only the first character is checked here; the lexer has already split the word.
    if (!identifier_start_chars[static_cast<unsigned char>(name[0])]) {
        set_error_format(ERROR_INVALID_NAME, name);
        return false;
    }
    // The duplicate check is case-insensitive and also covers fields copied from an Extends base.
    for (const FieldRecord* field = current_structure->first_field; field; field = field->next) {
        if (names_equal(field->name, name)) {
            set_error(ERROR_STRUCTURE_FIELD_DECLARED_TWICE);
            return false;
        }
    }
    return true;
}

// The field's type suffix into the shape. A pointer may name a structure
// not declared yet; a field without "*" needs a type.
bool read_field_type(FieldShape* shape)
{
    parse_type_suffix(TYPE_SUFFIX_FIELD);
    // A "*" field may point to a structure declared later. The not-found error is cleared and the
    // field is left untyped, except when the token is a module separator.
    if (error_number == ERROR_STRUCTURE_NOT_FOUND && shape->pointer && token_code != TOKEN_MODULE_SEPARATOR) {
        clear_error_state();
        shape->unknown_pointer_structure = true;
        current_type.code = 0;
        current_type.structure = nullptr;
        current_type.prototype = nullptr;
        current_type.size = 0;
    }
    if (error_number) return false;
    shape->typed = current_type.given != 0;
    // A pointer may have no type; lay_out_field gives it the default type. A field without "*"
    // must have one.
    if (!shape->typed && !shape->pointer) {
        set_error(ERROR_FIELD_TYPE_EXPECTED);
        return false;
    }
    // "*" with a one-letter native type name is refused.
    if (shape->pointer && shape->typed && !shape->unknown_pointer_structure && current_type.name[0] &&
        !current_type.name[1] && is_native_type_letter(current_type.name)) {
        set_error(ERROR_NATIVE_TYPE_POINTER);
        return false;
    }
    // An untyped pointer keeps code and size 0 until lay_out_field sets them.
    shape->code = shape->typed ? current_type.code : 0;
    shape->type_structure = current_type.structure;
    shape->prototype = current_type.prototype;
    shape->value_size = shape->typed ? current_type.size : 0;
    return true;
}

// The module the type is read in: written with "::", or the one the
// structure or prototype was found in, or (a pointer to a structure declared
// later in a module) the open module; so the type is found again wherever
// the structure is used.
void name_field_type_module(FieldRecord* field, const FieldShape* shape)
{
    // The module written with "::" wins. Next comes the module where the structure or prototype
    // was found (the main module excepted). Last, for an unknown pointer target inside a module
    // section, the open module.
    if (type_module_written[0]) {
        field->type_module_name = pool_strdup(type_module_written);
    } else if ((shape->type_structure || shape->prototype) && current_type.module &&
               current_type.module != main_module) {
        field->type_module_name = pool_strdup(module_name(current_type.module));
    } else if (shape->unknown_pointer_structure && current_module && module_section_state() != MODULE_SECTION_NONE) {
        field->type_module_name = pool_strdup(module_name(current_module));
    }
}

// The field's element size, alignment, embedded structure and offset; the
// structure learns the alignment and whether it holds strings or dynamic
// parts. False with the error state set for a structure that embeds itself.
bool lay_out_field(FieldShape* shape, FieldRecord* field)
{
    int container_kind = shape->container_kind;
    bool pointer = shape->pointer;
    // The slot size is chosen by kind first; a plain value uses its own size, for example 4 for a
    // 4-byte integer.
    if (container_kind == FIELD_CONTAINER_LIST) shape->element_size = LIST_FIELD_BYTES;
    else if (container_kind == FIELD_CONTAINER_ARRAY || container_kind == FIELD_CONTAINER_MAP || pointer)
        shape->element_size = POINTER_FIELD_BYTES;
    else shape->element_size = shape->value_size;

    int32_t field_alignment = 1;
    StructureRecord* type_structure = shape->type_structure;
    if (shape->code == TYPE_STRUCTURE && type_structure) {
        // An interface field stores one object pointer: 8 bytes, aligned to 8, unless it is a
        // container, whose slot size was already set.
        if (type_structure->flags & STRUCT_INTERFACE) {
            shape->interface_field = true;
            field->flags |= FIELD_INTERFACE;
            if (!container_kind) shape->element_size = POINTER_FIELD_BYTES;
            field_alignment = POINTER_FIELD_BYTES;
        } else if (!pointer) {
            // An Array of its own structure would set up arrays without end;
            // only a list or a map starts empty.
            if (type_structure == current_structure && container_kind != FIELD_CONTAINER_LIST &&
                container_kind != FIELD_CONTAINER_MAP) {
                // An Array of its own type is refused; a List or Map of its own type is allowed,
                // and end_structure later gives it its element size.
                set_error(ERROR_ENDLESS_RECURSION);
                return false;
            }
            // Only another structure is embedded. Its dynamic flag passes to the holder, and its
            // largest alignment becomes the field's.
            if (type_structure != current_structure) {
                shape->nested = type_structure;
                current_structure->flags |= type_structure->flags & STRUCT_DYNAMIC;
                field_alignment = type_structure->largest_alignment;
            }
        }
    } else if (!pointer) {
        // A fixed string aligns to 2; any other plain value aligns to its size.
        field_alignment = shape->code == TYPE_FIXED_STRING ? 2 : shape->value_size;
        // Only a direct string field marks STRUCT_HAS_STRINGS; strings held in a container do not.
        if (shape->code == TYPE_STRING && !container_kind) current_structure->flags |= STRUCT_HAS_STRINGS;
    }
    if (pointer) {
        field->flags |= FIELD_POINTER;
        field_alignment = POINTER_FIELD_BYTES;
        // An untyped pointer takes the default type's code; a pointer to an unknown structure is
        // marked TYPE_STRUCTURE so that the chain can resolve it later by its type name.
        if (!shape->typed) shape->code = default_type.code;
        else if (shape->unknown_pointer_structure) shape->code = TYPE_STRUCTURE;
    }
    if (container_kind) field_alignment = POINTER_FIELD_BYTES;
    if (field_alignment > current_structure->largest_alignment) {
        // The record keeps a uint8, so alignments are capped at 255.
        current_structure->largest_alignment =
            (uint8_t)(field_alignment > LARGEST_RECORDED_ALIGNMENT ? LARGEST_RECORDED_ALIGNMENT : field_alignment);
    }
    // The embedded structure is recorded only for a plain field; containers keep their element
    // structure in their own record.
    if (!container_kind && !shape->interface_field) field->structure = shape->nested;

    // The offset is aligned before it is taken, and place_field then moves past the field.
    // Containers copy field->offset, so this step must run before read_field_extent.
    align_field_offset(container_kind, pointer || shape->interface_field, shape->code, shape->value_size,
                       shape->nested);
    field->offset = current_offset;
    field->type = (uint8_t)shape->code;
    return true;
}

// Array field: its dimensions after the name; the record is named
// "[structure]field".
bool attach_array_field(FieldShape* shape, FieldRecord* field, const char* container_name,
                        int32_t container_element_size)
{
    // The dimensions are read after the type; on failure the error is already set and nothing is
    // appended.
    ArrayRecord* array = parse_array_field(field->name);
    if (!array) return false;
    // The record's name has the form "[structure]field", so arrays of different structures never
    // share a name.
    array->name = pool_strdup(container_name);
    array->offset = field->offset;
    array->element_size = container_element_size;
    array->element_type = shape->code;
    array->element_structure = shape->type_structure;
    array->flags = ARRAY_FIELD;
    if (shape->pointer) array->flags |= ARRAY_POINTERS;
    if (shape->interface_field) array->flags |= ARRAY_INTERFACES;
    // The module is that of the holding structure, whatever module the element type came from.
    array->module = current_structure->module;
    // A multi-dimension array keeps its dimension sizes behind its pointer.
    if (array->dimension_count > 1) shape->element_size += ARRAY_DIMENSION_BYTES * array->dimension_count;
    // With 3 dimensions the slot grew above to 8 + 3 * 8 = 32 bytes. parse_structure_field copies
    // shape->element_size into the field only after this returns, so place_field counts the larger
    // size.
    field->container = array;
    field->type = TYPE_ARRAY;
    current_structure->flags |= STRUCT_HAS_ARRAYS;
    return true;
}

bool attach_list_field(const FieldShape* shape, FieldRecord* field, const char* container_name,
                       int32_t container_element_size)
{
    // "()" only; the List's record starts with the field's offset and element description.
    ListRecord* list = parse_list_field();
    if (!list) return false;
    list->name = pool_strdup(container_name);
    list->offset = field->offset;
    list->element_size = container_element_size;
    list->element_type = shape->code;
    list->element_structure = shape->type_structure;
    list->flags = CONTAINER_FIELD;
    if (shape->pointer) list->flags |= CONTAINER_POINTERS;
    list->module = current_structure->module;
    field->container = list;
    field->type = TYPE_LIST;
    current_structure->flags |= STRUCT_HAS_LISTS;
    return true;
}

bool attach_map_field(const FieldShape* shape, FieldRecord* field, const char* container_name,
                      int32_t container_element_size)
{
    // "(" and an optional slot count ")"; set up like a List field.
    MapRecord* map = parse_map_field();
    if (!map) return false;
    map->name = pool_strdup(container_name);
    map->offset = field->offset;
    map->element_size = container_element_size;
    map->element_type = shape->code;
    map->element_structure = shape->type_structure;
    map->flags = CONTAINER_FIELD;
    if (shape->pointer) map->flags |= CONTAINER_POINTERS;
    map->module = current_structure->module;
    field->container = map;
    field->type = TYPE_MAP;
    current_structure->flags |= STRUCT_HAS_MAPS;
    return true;
}

// Static array field: "[" count "]", a constant whose elements fit 32-bit
// offsets.
bool read_static_field_count(FieldRecord* field, int32_t element_size)
{
    int64_t count = 0;
    if (!read_integer_constant(ERROR_SYNTAX, &count)) return false;
    // A count of 0 is accepted; with static_count 0 the chain code checks no index bounds and
    // takes any offset that fits.
    if (count < 0) {
        set_error(ERROR_NEGATIVE_VALUE);
        return false;
    }
    if (token_code != ']') {
        set_error(ERROR_SYNTAX);
        return false;
    }
    // The whole array must fit 32-bit offsets: with 8-byte elements the largest count is
    // 268435455.
    if (count > INT32_MAX / (element_size > 0 ? element_size : 1)) {
        set_error(ERROR_SYNTAX);
        return false;
    }
    // Past the "]", a word operator after the count is refused.
    read_operator();
    refuse_word_operator();
    field->static_count = (int32_t)count;
    return true;
}

// The container or static count that follows the field's type.
bool read_field_extent(FieldShape* shape, FieldRecord* field)
{
    // Room for "[", the structure name, "]" and the field name.
    char container_name[2 * STATEMENT_WORD_SIZE + 4];
    std::snprintf(container_name, sizeof container_name, "[%s]%s", structure_name(current_structure), field->name);
    // A container of pointers or interfaces has 8-byte elements; any other container uses the
    // value size, which is still unsettled for its own structure type.
    int32_t container_element_size = shape->pointer || shape->interface_field ? POINTER_FIELD_BYTES : shape->value_size;
    switch (shape->container_kind) {
    case FIELD_CONTAINER_ARRAY: return attach_array_field(shape, field, container_name, container_element_size);
    case FIELD_CONTAINER_LIST: return attach_list_field(shape, field, container_name, container_element_size);
    case FIELD_CONTAINER_MAP: return attach_map_field(shape, field, container_name, container_element_size);
    default: break;
    }
    // Only non-container fields take "[count]".
    if (token_code == '[') return read_static_field_count(field, shape->element_size);
    return true;
}

// Inside a StructureUnion the field shares the union's offset and may not
// be a container, a dynamic structure, or mix strings with numbers;
// elsewhere the offset moves past it.
bool place_field(const FieldShape* shape, FieldRecord* field, int32_t total_size)
{
    if (!union_open) {
        // Outside a union each field moves the offset on by its total size.
        current_offset = checked_offset(int64_t(current_offset) + total_size);
        return true;
    }
    const StructureRecord* nested = shape->nested;
    // Inside a union an embedded dynamic structure is refused; a pointer to one, or an interface,
    // is only 8 bytes and is allowed.
    if (!shape->pointer && !shape->interface_field && nested && (nested->flags & STRUCT_DYNAMIC)) {
        set_error(ERROR_STRUCTUREUNION_DYNAMIC_STRUCTURE);
        return false;
    }
    if (shape->container_kind) {
        set_error(ERROR_STRUCTUREUNION_CONTAINER);
        return false;
    }
    // The first member fixes whether the union holds strings. Pointer members are exempt from the
    // check.
    if (union_first_type == -1) {
        union_first_type = shape->code;
    } else if (!shape->pointer && ((shape->code == TYPE_STRING) != (union_first_type == TYPE_STRING))) {
        set_error(ERROR_STRUCTUREUNION_MIXES_STRING_AND_NUMBER);
        return false;
    }
    field->flags |= FIELD_UNION_MEMBER;
    // The offset is not moved inside a union; end_structure_union adds the largest member size
    // once.
    if (total_size > union_largest_size) union_largest_size = total_size;
    return true;
}

}  // namespace

void parse_structure_field(int container_kind)
{
    // A field line outside a successful Structure header is a syntax error.
    if (!current_structure) {
        set_error(ERROR_SYNTAX);
        return;
    }
    skip_blank_bytes();
    FieldShape shape{};
    shape.container_kind = container_kind;
    // A "*" right before the name marks a pointer field, for example "*next.Node".
    if (*parse_pointer == '*') {
        shape.pointer = true;
        parse_pointer++;
    }
    char name[STATEMENT_WORD_SIZE];
    if (!read_field_name(name, sizeof name)) return;
    if (!read_field_type(&shape)) return;

    // The field is built on the stack and copied to the pool only after every check passes, so a
    // failed line appends nothing. Alignment padding may already have moved current_offset.
    FieldRecord field{};
    field.name = pool_strdup(name);
    field.type_name = pool_strdup(shape.typed ? current_type.name : "");
    name_field_type_module(&field, &shape);
    // -1 marks a field that is not a static array; the chain code treats any value of 0 or more as
    // "[count]".
    field.static_count = -1;
    if (shape.prototype) field.flags |= FIELD_PROTOTYPE;
    if (!lay_out_field(&shape, &field)) return;
    if (!read_field_extent(&shape, &field)) return;
    field.element_size = shape.element_size;
    // A static array takes count × slot: 10 elements of 4 bytes make 40, and a count of 0 takes no
    // room.
    int32_t total_size = field.static_count >= 0 ? shape.element_size * field.static_count : shape.element_size;
    if (!place_field(&shape, &field, total_size)) return;

    FieldRecord* record = copy_field(&field);
    // The union's first record starts the walk that end_structure_union makes.
    if (union_open && !union_first) union_first = record;
    append_field(record);
    member_count++;
}

// structure_field_line: ["Array" | "List" | "Map"] ["*"] name [type] ["[" size "]"] ["(" ")"]
void compile_structure_field_line(char* text)
{
    int container = FIELD_CONTAINER_NONE;
    // The first word may name a container (compared case-insensitively); any other word is already
    // the field's name.
    if (strcasecmp(statement_word, "ARRAY") == 0) container = FIELD_CONTAINER_ARRAY;
    else if (strcasecmp(statement_word, "LIST") == 0) container = FIELD_CONTAINER_LIST;
    else if (strcasecmp(statement_word, "MAP") == 0) container = FIELD_CONTAINER_MAP;
    // The name as written (after the container's word), so that a pointer
    // field "*name" is seen too.
    parse_pointer = text;
    // The container's word is skipped so that parsing starts at the name, or at its "*".
    if (container != FIELD_CONTAINER_NONE) {
        while (identifier_chars[static_cast<unsigned char>(*parse_pointer)]) parse_pointer++;
    }
    skip_blanks();
    // A word that starts with a digit is a name the field check refuses.
    if (!identifier_chars[static_cast<unsigned char>(*parse_pointer)] && *parse_pointer != '*') {
        // A line that does not start with a name character or "*" is a syntax error.
        set_error(ERROR_SYNTAX);
        return;
    }
    parse_structure_field(container);
}

// ---------------------------------------------------------------------------
// Tables

void init_structures()
{
    // Both tables are permanent and created once; later calls keep them.
    if (!structure_table) structure_table = create_hash_table(sizeof(StructureRecord), hash_flag_permanent);
    if (!resident_structure_table) {
        resident_structure_table = create_hash_table(sizeof(StructureIndexEntry), hash_flag_permanent);
    }
    // The scratch buffer gets its initial room here, and the count starts at 0.
    reserve_interface_methods(interface_method_capacity);
    interface_method_count = 0;
}

void reserve_interface_methods(int32_t count)
{
    // Nothing is done when the room already fits. Otherwise the room doubles from the current room
    // (or interface_method_capacity) until it does: room 16 with count 40 goes to 32, then 64.
    if (interface_methods && count <= interface_method_room) return;
    int32_t room = interface_method_room ? interface_method_room : interface_method_capacity;
    while (room < count) room *= 2;
    auto* methods = static_cast<InterfaceMethod*>(permanent_pool_alloc(sizeof(InterfaceMethod) * room));
    // Only the methods counted so far are copied into the new buffer.
    if (interface_methods && interface_method_count > 0)
        std::memcpy(methods, interface_methods, sizeof(InterfaceMethod) * interface_method_count);
    interface_methods = methods;
    interface_method_room = room;
}

void free_user_structures()
{
    if (!structure_table) return;
    hash_reset_iterator(structure_table);
    // Entries are unlinked during the walk itself through hash_unlink_current; resident structures
    // stay.
    while (HashEntry* entry = hash_next(structure_table)) {
        auto* structure = reinterpret_cast<StructureRecord*>(entry);
        if (structure->flags & STRUCT_RESIDENT) continue;
        hash_unlink_current(structure_table);
        hash_free_entry(structure_table, entry);
    }
}

void reset_structures()
{
    current_structure = nullptr;
    last_field = nullptr;
    current_offset = 0;
    member_count = 0;
    union_open = 0;
    union_first = nullptr;
    union_largest_size = 0;
    union_first_type = -1;
    interface_method_count = 0;
    structure_id_counter = structure_id_base;
    if (!structure_table) return;
    hash_reset_iterator(structure_table);
    while (HashEntry* entry = hash_next(structure_table)) {
        auto* structure = reinterpret_cast<StructureRecord*>(entry);
        // Residents stay for the next compile, but only their STRUCT_KEPT_FLAGS survive.
        if (structure->flags & STRUCT_RESIDENT) structure->flags &= STRUCT_KEPT_FLAGS;
    }
}

StructureRecord* structure_being_declared()
{
    return current_structure;
}

StructureRecord* find_structure(const char* name)
{
    // An explicit "Module::" prefix searches that module only, and a non-public structure of
    // another module is an error. The prefix is used up only when a structure is found.
    if (explicit_module) {
        StructureRecord* found = find_in_table(explicit_module->structures, name);
        if (found && !(found->flags & STRUCT_PUBLIC) && explicit_module != current_module) {
            set_error_format(ERROR_MODULE_ITEM_NOT_PUBLIC, name);
            return nullptr;
        }
        if (found) explicit_module = nullptr;
        return found;
    }
    if (modules_in_use) {
        for (ListNode* node = modules_in_use->first; node; node = node->next) {
            // Modules in use come next, in list order. The first match that is public, or that
            // belongs to the open module, wins.
            ModuleRecord* module = reinterpret_cast<ModuleUse*>(node)->module;
            StructureRecord* found = find_in_table(module->structures, name);
            if (found && ((found->flags & STRUCT_PUBLIC) || module == current_module)) return found;
        }
    }
    // Inside a module section the resident index comes before the module's own table. The
    // non-resident global table is not searched there.
    if (current_module && module_section_state() != MODULE_SECTION_NONE) {
        auto* index = reinterpret_cast<StructureIndexEntry*>(
            resident_structure_table ? hash_find(resident_structure_table, name) : nullptr);
        if (index) return index->structure;
        return find_in_table(current_module->structures, name);
    }
    return find_in_table(structure_table, name);
}

StructureRecord* new_structure(const char* name, HashTable* table)
{
    if (!table) table = structure_table;
    // hash_add gives the entry; the whole record is zeroed except the hash header, which the table
    // still needs.
    auto* structure = static_cast<StructureRecord*>(hash_add(table, name));
    HashEntry entry = structure->entry;
    std::memset(structure, 0, sizeof *structure);
    structure->entry = entry;
    structure->id = structure_id_counter++;
    // Largest alignment starts at 1, so a structure with no aligned fields is padded to 1.
    // current_offset and member_count are reset here for the new block.
    structure->largest_alignment = 1;
    current_offset = 0;
    member_count = 0;
    return structure;
}

int32_t type_value_size(int32_t code, const StructureRecord* structure)
{
    // A structure type's size is its final size, or 0 with no record. The 16-byte pseudo variant
    // and the 8-byte pointer pseudo types come before the native sizes.
    if (code == TYPE_STRUCTURE) return structure ? structure->size : 0;
    if (code == TYPE_P_VARIANT) return 16;
    if (code >= TYPE_P_ASCII && code <= TYPE_P_UTF8) return 8;
    return native_type_size(code);
}
