// Resident files: the tables of resident prototypes and structure
// references, and the reader. It takes versions RES1 to RES9 and checks
// every read against the end of the chunk, so a truncated or damaged file
// stops with an error naming it (see resident_format.h for the layout; the
// writer is in resident_writer.cpp).
#include "frontend/residents.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "core/core_globals.h"
#include "core/file_helpers.h"
#include "frontend/constants.h"
#include "frontend/frontend_globals.h"
#include "frontend/lexer.h"
#include "frontend/macros.h"
#include "frontend/modules.h"
#include "frontend/resident_format.h"
#include "frontend/structures.h"
#include "platform/platform.h"

// The prototypes known to the compilation, keyed by name, each entry a ProcedureRecord. Both
// declared prototypes and resident ones are kept here; free_user_prototypes removes only the
// former.
HashTable* prototype_table = nullptr;
// An index of the prototypes loaded from residents. find_prototype consults it inside a module
// section.
HashTable* resident_prototype_table = nullptr;
// Places in loaded records that wait for a structure by name. resolve_resident_structure_refs
// fills them and empties the list.
CursorList* resident_structure_refs = nullptr;

namespace {

// A file is read twice: first only to check it (records are made in the
// compilation pool and entered nowhere), then to take its declarations, so
// that nothing of a damaged file is kept.
bool checking_pass = false;

// ---------------------------------------------------------------------------
// Reading

struct Reader {
    const uint8_t* data;
    size_t size;        // bytes of the file
    // Offset of the next byte to read; take keeps it at or below end.
    size_t position;
    size_t end;         // end of the current chunk
    // Once set it stays set: every later read returns zero or an empty text, and load_resident
    // reports the file as damaged.
    bool damaged;
    int version;        // 1 to 9
};

// Checks that n bytes remain before the chunk end. Writing the test as n > end - position means no
// sum can overflow. A failed check damages the reader, and from then on every check fails.
bool take(Reader& r, size_t n)
{
    if (r.damaged || n > r.end - r.position) {
        r.damaged = true;
        return false;
    }
    return true;
}

// Decodes little-endian, as put_unsigned writes. On failure it returns 0 and leaves position
// unchanged.
uint64_t read_unsigned(Reader& r, size_t n)
{
    if (!take(r, n)) return 0;
    uint64_t value = 0;
    for (size_t i = 0; i < n; i++) value |= uint64_t(r.data[r.position + i]) << (8 * i);
    r.position += n;
    return value;
}

uint8_t read_u8(Reader& r) { return (uint8_t)read_unsigned(r, 1); }
// The signed readers reinterpret the bits: the bytes 0xFF 0xFF give -1 from read_i16 but 65535
// from the unsigned reader.
int16_t read_i16(Reader& r) { return (int16_t)(uint16_t)read_unsigned(r, 2); }
int32_t read_i32(Reader& r) { return (int32_t)(uint32_t)read_unsigned(r, 4); }
uint32_t read_u32(Reader& r) { return (uint32_t)read_unsigned(r, 4); }
int64_t read_i64(Reader& r) { return (int64_t)read_unsigned(r, 8); }

void skip(Reader& r, size_t n)
{
    if (take(r, n)) r.position += n;
}

// In the checking pass, texts go to the compilation pool; in the taking pass, they go to the
// permanent pool like the loaded records.
char* kept_text(const char* text)
{
    return checking_pass ? pool_strdup(text) : permanent_pool_strdup(text);
}

// A NUL-terminated text inside the chunk, copied to the permanent pool.
char* read_text(Reader& r)
{
    if (r.damaged) return kept_text("");
    // The zero is searched for only up to the chunk end. A text running past its chunk therefore
    // damages the reader instead of being taken from the next chunk.
    const void* nul = std::memchr(r.data + r.position, 0, r.end - r.position);
    if (!nul) {
        r.damaged = true;
        return kept_text("");
    }
    const char* text = reinterpret_cast<const char*>(r.data + r.position);
    // Position moves just past the zero: a text "ab" at position 10 leaves position at 13.
    r.position = static_cast<const uint8_t*>(nul) - r.data + 1;
    return kept_text(text);
}

// One optional parameter's default: a text for strings and fixed strings,
// else 8 bytes.
void read_value(Reader& r, int64_t* destination, int32_t parameter_type)
{
    if (parameter_type == TYPE_STRING || parameter_type == TYPE_FIXED_STRING) {
        char* text = read_text(r);
        // The text pointer's bits are stored in the int64 slot, the form put_value turns back into
        // a text when writing.
        std::memcpy(destination, &text, sizeof text);
    } else {
        *destination = read_i64(r);
    }
}

template <typename T>
T* permanent_zeroed(size_t count)
{
    // A count of zero gives a null pointer, so arrays for zero parameters, defaults or dimensions
    // stay null.
    if (count == 0) return nullptr;
    void* block = checking_pass ? pool_alloc(sizeof(T) * count) : permanent_pool_alloc(sizeof(T) * count);
    std::memset(block, 0, sizeof(T) * count);
    return static_cast<T*>(block);
}

// The place is cleared now. The structure is looked up by name only when
// resolve_resident_structure_refs runs, so a structure stored later in the file can still be
// found. In the checking pass nothing is recorded.
void add_structure_reference(const char* name, StructureRecord** place)
{
    *place = nullptr;
    if (checking_pass || !resident_structure_refs) return;
    while (list_next(resident_structure_refs)) {
    }
    auto* reference = static_cast<StructureReference*>(list_add(resident_structure_refs));
    // The name is copied to the compilation pool; it is needed only until the list is resolved and
    // cleared.
    reference->name = pool_strdup(name);
    reference->place = place;
}

// Opens the chunk with the given tag at the reader's position; false when
// another tag stands there. A file that ends where a chunk should stand (it
// has all four), or a length past its end, damages the reader.
bool open_chunk(Reader& r, uint32_t tag)
{
    if (r.damaged) return false;
    // Until a chunk is open, reads may reach the end of the file.
    r.end = r.size;
    // A chunk needs 8 bytes, its tag and its length. Fewer remaining bytes is damage, since the
    // writer always writes all four chunks.
    if (r.size - r.position < 8) {
        r.damaged = true;
        return false;
    }
    if (read_u32(r) != tag) {
        // The reader steps back over the tag just read so the caller can try the next tag at the
        // same place. A different tag is not damage.
        r.position -= 4;
        return false;
    }
    uint32_t length = read_u32(r);
    // The length is compared with what remains, without adding, so even a huge length damages the
    // reader rather than wrapping around.
    if (length > r.size - r.position) {
        r.damaged = true;
        return false;
    }
    r.end = r.position + length;
    return true;
}

// Mirrors the container part of put_field. The container takes its offset and name from the field,
// since the file does not store them twice.
void read_field_container(Reader& r, FieldRecord* field)
{
    if (field->type == TYPE_LIST) {
        auto* list = permanent_zeroed<ListRecord>(1);
        list->element_type = read_u8(r);
        list->flags = read_u32(r);
        list->element_size = read_i32(r);
        list->offset = field->offset;
        list->name = field->name;
        if (list->element_type == TYPE_STRUCTURE) add_structure_reference(read_text(r), &list->element_structure);
        field->container = list;
    } else if (field->type == TYPE_ARRAY) {
        auto* array = permanent_zeroed<ArrayRecord>(1);
        array->element_type = read_u8(r);
        array->dimension_count = read_u8(r);
        array->element_size = read_i32(r);
        array->flags = read_u32(r);
        array->offset = field->offset;
        array->name = field->name;
        // Dimension sizes are 4 bytes in the file and widened to int64. Zero dimensions leave
        // constant_sizes null.
        array->constant_sizes = permanent_zeroed<int64_t>(array->dimension_count);
        for (int i = 0; i < array->dimension_count; i++) array->constant_sizes[i] = read_i32(r);
        if (array->element_type == TYPE_STRUCTURE) add_structure_reference(read_text(r), &array->element_structure);
        field->container = array;
    } else if (field->type == TYPE_MAP) {
        auto* map = permanent_zeroed<MapRecord>(1);
        map->element_type = read_u8(r);
        map->flags = read_u32(r);
        map->slot_count = read_i32(r);
        map->element_size = read_i32(r);
        map->offset = field->offset;
        map->name = field->name;
        if (map->element_type == TYPE_STRUCTURE) add_structure_reference(read_text(r), &map->element_structure);
        field->container = map;
    }
}

FieldRecord* read_field(Reader& r)
{
    auto* field = permanent_zeroed<FieldRecord>(1);
    // Versions 1 to 5 wrap each field in a record with a length prefix. Version 6 and later use
    // the unwrapped form that put_field writes.
    if (r.version <= 5) {
        // Older forms: a length, then a fixed part and the two texts.
        uint32_t length = read_u32(r);
        // take only checks that the record fits in the chunk; it does not move position.
        if (!take(r, length)) return nullptr;
        size_t saved_end = r.end;
        size_t next = r.position + length;
        // The chunk end is narrowed to the record so none of its reads can pass it. Afterwards the
        // end is restored and position jumps to the record's end, skipping any bytes the record
        // holds beyond the parts read.
        r.end = next;
        skip(r, 8);
        field->type = read_u8(r);
        if (r.version <= 2) {
            // Versions 1 and 2 keep the pointer mark as a byte, mapped to FIELD_POINTER. In these
            // versions offset and static count are 16-bit and element size is one byte.
            field->flags = read_u8(r) ? FIELD_POINTER : 0;
            skip(r, 2);
            field->offset = read_i16(r);
            field->element_size = read_u8(r);
            skip(r, 3);
            field->static_count = read_i16(r);
        } else {
            skip(r, 1);
            field->flags = (uint16_t)read_i16(r);
            field->offset = read_i32(r);
            field->element_size = read_i32(r);
            field->static_count = read_i32(r);
            skip(r, 8);
        }
        field->name = read_text(r);
        field->type_name = read_text(r);
        r.end = saved_end;
        if (r.damaged) return nullptr;
        r.position = next;
    } else {
        field->name = read_text(r);
        field->type = read_u8(r);
        field->flags = (uint16_t)read_i16(r);
        field->type_name = read_text(r);
        field->offset = read_i32(r);
        field->element_size = read_i32(r);
        field->static_count = read_i32(r);
        read_field_container(r, field);
        if (r.damaged) return nullptr;
    }
    // Only a field that holds a structure by value gets a structure reference; pointer and
    // interface fields do not.
    if (field->type == TYPE_STRUCTURE && !(field->flags & FIELD_POINTER) && !(field->flags & FIELD_INTERFACE)) {
        add_structure_reference(field->type_name, &field->structure);
    }
    return field;
}

void read_method_parameters(Reader& r, InterfaceMethod* method, bool with_elements)
{
    // with_elements is false for RES2 to RES5, whose parameters hold only a type byte.
    method->parameters = permanent_zeroed<ParameterRecord>(method->parameter_count);
    for (int p = 0; p < method->parameter_count; p++) {
        ParameterRecord* parameter = &method->parameters[p];
        parameter->type = read_u8(r);
        if (!with_elements) continue;
        if (parameter->type == TYPE_LIST || parameter->type == TYPE_MAP || parameter->type == TYPE_ARRAY) {
            auto* descriptor = permanent_zeroed<ParameterDescriptor>(1);
            descriptor->type = read_u8(r);
            if (parameter->type == TYPE_ARRAY) descriptor->dimension_count = read_u8(r);
            if (descriptor->type == TYPE_STRUCTURE) add_structure_reference(read_text(r), &descriptor->structure);
            parameter->element_type = descriptor;
        }
    }
}

void read_method_defaults(Reader& r, InterfaceMethod* method)
{
    // With more defaults than parameters, first would be negative, so the file is taken as
    // damaged.
    if (method->optional_count > method->parameter_count) {
        r.damaged = true;
        return;
    }
    method->default_values = permanent_zeroed<int64_t>(method->optional_count);
    int first = method->parameter_count - method->optional_count;
    for (int i = 0; i < method->optional_count && !r.damaged; i++) {
        read_value(r, &method->default_values[i], method->parameters[first + i].type);
    }
}

// Methods of an interface; returns how many were read whole.
int read_methods(Reader& r, StructureRecord* structure, int count)
{
    // A count of zero leaves methods null.
    InterfaceMethod* methods = permanent_zeroed<InterfaceMethod>(count);
    structure->methods = methods;
    if (r.version >= 6) {
        for (int m = 0; m < count; m++) {
            InterfaceMethod* method = &methods[m];
            method->parameter_count = read_u8(r);
            method->flags = read_u8(r);
            method->optional_count = read_u8(r);
            method->name = read_text(r);
            read_method_parameters(r, method, true);
            read_method_defaults(r, method);
            // The return value counts only methods read whole, so member_count never includes a
            // partly read method.
            if (r.damaged) return m;
        }
        return count;
    }
    // RES2 to RES5: the fixed parts of all methods first.
    size_t fixed_size = r.version <= 3 ? 24 : 32;
    for (int m = 0; m < count; m++) {
        // A fixed part reaching past the chunk end makes the result 0 methods.
        if (!take(r, fixed_size)) return 0;
        const uint8_t* fixed = r.data + r.position;
        // Of each fixed part, only bytes 16 to 18 are used: the parameter count, the flags and,
        // from RES4 on, the optional count. The remaining bytes are passed over.
        methods[m].parameter_count = fixed[16];
        methods[m].flags = fixed[17];
        methods[m].optional_count = r.version >= 4 ? fixed[18] : 0;
        r.position += fixed_size;
    }
    for (int m = 0; m < count; m++) {
        InterfaceMethod* method = &methods[m];
        method->name = read_text(r);
        read_method_parameters(r, method, false);
        if (r.version >= 4) read_method_defaults(r, method);
        else method->optional_count = 0;
        if (r.damaged) return m;
    }
    return count;
}

void read_structures(Reader& r)
{
    // Structure records follow one another to the chunk end, each starting with its name, size and
    // member count.
    while (r.position < r.end && !r.damaged) {
        char* name = read_text(r);
        int32_t size = read_i32(r);
        int16_t members = read_i16(r);
        uint16_t flags;
        // RES1 has two ignored bytes and marks the structure resident. RES2 to RES7 hold one
        // signed byte, sign-extended so 0x80 becomes 0xFF80. RES8 and later hold 16 bits.
        if (r.version == 1) {
            skip(r, 2);
            flags = STRUCT_RESIDENT;
        } else if (r.version <= 7) {
            flags = (uint16_t)(int16_t)(int8_t)read_u8(r);
        } else {
            flags = (uint16_t)read_i16(r);
        }
        // A value of -1 means none: RES1 leaves the record's largest alignment as it is, RES2 to
        // RES6 take 4, and RES7 and later read a byte.
        int largest = -1;
        if (r.version >= 7) largest = read_u8(r);
        else if (r.version >= 2) largest = 4;
        int32_t alignment = r.version >= 9 ? read_i32(r) : 0;
        // A negative size or member count is damage, and the chunk stops without making a record.
        if (r.damaged || members < 0 || size < 0) {
            r.damaged = true;
            return;
        }

        // In the checking pass the record is a local that is entered nowhere. Its fields and
        // methods still come from the compilation pool through permanent_zeroed.
        StructureRecord checked{};
        StructureRecord* structure = &checked;
        if (!checking_pass) {
            structure = new_structure(name, structure_table);
            // Besides structure_table, the record is indexed by name in resident_structure_table.
            auto* index = static_cast<StructureIndexEntry*>(hash_add(resident_structure_table, name));
            index->structure = structure;
        }
        structure->size = size;
        structure->flags = (uint16_t)(flags | STRUCT_RESIDENT);
        if (largest >= 0) structure->largest_alignment = (uint8_t)largest;
        structure->alignment = alignment;
        // A line of -1 is set because the structure has no source line here.
        structure->line = -1;

        int read = 0;
        if (structure->flags & STRUCT_INTERFACE) {
            read = read_methods(r, structure, members);
        } else {
            FieldRecord* last = nullptr;
            for (; read < members; read++) {
                FieldRecord* field = read_field(r);
                // A null field means the reader is damaged, so this list ends and the loop in
                // read_structures ends too.
                if (!field) break;
                if (last) last->next = field;
                else structure->first_field = field;
                last = field;
            }
        }
        // member_count holds the number of members read whole, not the count stored in the file.
        structure->member_count = (int16_t)read;
    }
}

// Decides whether a resident constant conflicts with the known one. A float compares by value with
// an integer one, so 3 and 3.0 agree. A string differs from any non-string and from a string with
// other text. An integer differs from any float or string.
bool constant_differs(const ConstantRecord* existing, uint32_t flags, int64_t integer, double real, const char* text)
{
    if (flags & constant_flag_float) {
        double old = (existing->flags & constant_flag_float) ? existing->value.float_value
                                                              : (double)existing->value.integer_value;
        return (existing->flags & constant_flag_string) || old != real;
    }
    if (flags & constant_flag_string) {
        return !(existing->flags & constant_flag_string) || std::strcmp(existing->value.text, text) != 0;
    }
    return (existing->flags & (constant_flag_string | constant_flag_float)) || existing->value.integer_value != integer;
}

void read_constants(Reader& r)
{
    // In the taking pass the loop also stops at the first error, so no constant after a conflict
    // is entered.
    while (r.position < r.end && !r.damaged && (checking_pass || error_number == 0)) {
        char* name = read_text(r);
        uint32_t flags = 0;
        int64_t integer = 0;
        double real = 0;
        char* text = nullptr;
        // RES1 stores only 32-bit integer constants.
        if (r.version == 1) {
            integer = read_i32(r);
        } else if (r.version <= 3) {
            flags = read_u8(r);
            // RES2 and RES3 hold a flag byte, then a text for strings, else a 32-bit integer, even
            // for floats.
            if ((flags & constant_flag_string) && !(flags & constant_flag_float)) text = read_text(r);
            else integer = read_i32(r);
        } else {
            uint8_t kind = read_u8(r);
            // RES4 and later use the kind byte written by put_constants; any other kind is damage.
            switch (kind) {
            case 0: integer = (int8_t)read_u8(r); break;
            case 1: integer = read_i16(r); break;
            case 2: integer = read_i32(r); break;
            case 3: integer = read_i64(r); break;
            case 4: {
                // Kind 4 holds the low 32 bits of the double, zero-extended back to 64.
                uint64_t bits = (uint32_t)read_i32(r);
                std::memcpy(&real, &bits, sizeof real);
                flags = constant_flag_float;
                break;
            }
            case 5: {
                int64_t bits = read_i64(r);
                std::memcpy(&real, &bits, sizeof real);
                flags = constant_flag_float;
                break;
            }
            case 6:
                text = read_text(r);
                flags = constant_flag_string;
                break;
            default:
                r.damaged = true;
                break;
            }
        }
        if (r.damaged) return;
        if ((flags & constant_flag_float) && r.version <= 3) {
            // The older forms keep a float's value as an integer.
            real = (double)integer;
        }
        if (checking_pass) continue;
        // A constant already declared with the same value is kept as it is, with no error. A
        // differing value sets ERROR_CONSTANT_DECLARED_IN_RESIDENT, and the loop then ends.
        if (ConstantRecord* existing = find_constant(name)) {
            if (constant_differs(existing, flags, integer, real, text)) set_error_format(ERROR_CONSTANT_DECLARED_IN_RESIDENT, name);
            continue;
        }
        auto* constant = static_cast<ConstantRecord*>(hash_add(constants_table, name));
        constant->flags = flags | constant_flag_resident;
        // A string constant without a text gets an empty one.
        if (flags & constant_flag_string) constant->value.text = text ? text : permanent_pool_strdup("");
        else if (flags & constant_flag_float) constant->value.float_value = real;
        else constant->value.integer_value = integer;
    }
}

void read_macros(Reader& r, const char* path)
{
    while (r.position < r.end && !r.damaged && (checking_pass || error_number == 0)) {
        char* name = read_text(r);
        int32_t flags = read_i32(r);
        int parameters = read_u8(r);
        char** names = permanent_zeroed<char*>(parameters);
        for (int i = 0; i < parameters; i++) names[i] = read_text(r);
        int optional = read_u8(r);
        char** defaults = permanent_zeroed<char*>(optional);
        for (int i = 0; i < optional; i++) defaults[i] = read_text(r);
        char* body = read_text(r);
        if (r.damaged) return;
        // More defaults than parameters is taken as damage.
        if (optional > parameters) {
            r.damaged = true;
            return;
        }
        if (checking_pass) continue;
        // A macro of the same name that is already known is an error naming the macro and the
        // file. The rest of the chunk is not read.
        if (hash_find(macro_table, name)) {
            set_error_format(ERROR_MACRO_DECLARED_IN_RESIDENT, name, path);
            return;
        }
        auto* macro = static_cast<MacroRecord*>(hash_add(macro_table, name));
        macro->parameter_names = names;
        macro->default_texts = defaults;
        macro->body = body;
        macro->owner = macro_table;
        // The file's resident mark and any expanding mark give way to macro_flag_resident.
        macro->flags = (flags & ~file_macro_resident & ~macro_flag_expanding) | macro_flag_resident;
        // The parameter list the file holds decides: a macro with parameters
        // is always called with its list.
        if (parameters > 0) macro->flags &= ~macro_flag_no_parameters;
        macro->parameter_count = parameters;
        macro->optional_count = optional;
        macro->expansion_count = 0;
        // The macro is also indexed by name in resident_macro_table.
        auto* index = static_cast<ResidentMacroReference*>(hash_add(resident_macro_table, name));
        index->macro = macro;
    }
}

void read_prototypes(Reader& r, const char* path)
{
    while (r.position < r.end && !r.damaged && (checking_pass || error_number == 0)) {
        char* name = read_text(r);
        int string_parameters = read_u8(r);
        int16_t stack_size = read_i16(r);
        int parameters = read_u8(r);
        int optional = read_u8(r);
        uint32_t flags = read_u32(r);
        if (r.damaged) return;
        if (optional > parameters) {
            r.damaged = true;
            return;
        }
        // Each parameter has a type, a size and a 16-bit offset, followed by 8 bytes that are
        // skipped.
        ParameterRecord* records = permanent_zeroed<ParameterRecord>(parameters);
        int pseudo = 0;
        for (int i = 0; i < parameters; i++) {
            records[i].type = read_u8(r);
            records[i].size = read_u8(r);
            records[i].offset = read_i16(r);
            skip(r, 8);
            // Parameters whose type lies in the TYPE_P_ASCII to TYPE_P_UTF8 code range are counted
            // into pseudo_type_count.
            if (records[i].type >= TYPE_P_ASCII && records[i].type <= TYPE_P_UTF8) pseudo++;
        }
        int64_t* defaults = permanent_zeroed<int64_t>(optional);
        // Defaults belong to the trailing parameters, each read by its parameter's type. With 3
        // parameters and 1 optional, the default takes the type of records[2].
        for (int i = 0; i < optional; i++) read_value(r, &defaults[i], records[parameters - optional + i].type);
        if (r.damaged) return;
        if (checking_pass) continue;
        if (hash_find(prototype_table, name)) {
            set_error_format(ERROR_PROTOTYPE_DECLARED_IN_RESIDENT, name, path);
            return;
        }
        auto* prototype = static_cast<ProcedureRecord*>(hash_add(prototype_table, name));
        // The record from hash_add is zeroed, but its hash entry part, which holds the key, is
        // kept so the table stays intact.
        HashEntry entry = prototype->entry;
        std::memset(prototype, 0, sizeof *prototype);
        prototype->entry = entry;
        prototype->string_parameter_count = string_parameters;
        prototype->stack_size = stack_size;
        prototype->parameter_count = parameters;
        prototype->optional_count = (uint8_t)optional;
        prototype->flags = flags;
        // The resident mark makes put_prototypes skip this prototype and free_user_prototypes keep
        // it.
        prototype->second_flags = PROC_SECOND_RESIDENT;
        prototype->parameters = records;
        prototype->pseudo_type_count = (int16_t)pseudo;
        prototype->default_values = defaults;
        prototype->line = -1;
        auto* index = static_cast<PrototypeIndexEntry*>(hash_add(resident_prototype_table, name));
        index->prototype = prototype;
    }
}

// The chunks in their order; after an error of the tables no further chunk
// is looked for.
void read_chunks(Reader& r, const char* path)
{
    // The chunks start after the 12-byte header.
    r.position = 12;
    r.end = r.size;
    if (open_chunk(r, tag_srct)) {
        read_structures(r);
        // After a clean structures chunk, position moves to the chunk end, past any bytes the
        // records did not use.
        if (!r.damaged) r.position = r.end;
    }
    // In the taking pass each later chunk is opened only while no error is set. If a tag is
    // missing, the next chunk is tried at the same position.
    if ((checking_pass || error_number == 0) && open_chunk(r, tag_cnst)) {
        read_constants(r);
        if (!r.damaged && (checking_pass || error_number == 0)) r.position = r.end;
    }
    if ((checking_pass || error_number == 0) && open_chunk(r, tag_macr)) {
        read_macros(r, path);
        if (!r.damaged && (checking_pass || error_number == 0)) r.position = r.end;
    }
    // The prototypes chunk is the last one; nothing is read after it.
    if ((checking_pass || error_number == 0) && open_chunk(r, tag_prot)) read_prototypes(r, path);
}

// True inside a module's section, where find_prototype searches the resident and module tables
// instead of the global one.
bool in_module_section()
{
    return current_module && module_section_state() != MODULE_SECTION_NONE;
}

}  // namespace

// ---------------------------------------------------------------------------
// Tables

void init_residents()
{
    // Each table is created once and kept across calls.
    if (!prototype_table) prototype_table = create_hash_table(sizeof(ProcedureRecord), hash_flag_permanent);
    if (!resident_prototype_table) {
        resident_prototype_table = create_hash_table(sizeof(PrototypeIndexEntry), hash_flag_permanent);
    }
    if (!resident_structure_refs) resident_structure_refs = create_list(sizeof(StructureReference), 1);
}

void free_user_prototypes()
{
    // Prototypes whose second flags are not exactly PROC_SECOND_RESIDENT are removed; the resident
    // ones stay. The pending structure references are dropped as well.
    if (prototype_table) {
        hash_reset_iterator(prototype_table);
        while (HashEntry* entry = hash_next(prototype_table)) {
            auto* prototype = reinterpret_cast<ProcedureRecord*>(entry);
            if (prototype->second_flags == PROC_SECOND_RESIDENT) continue;
            // The current entry is unlinked through the iterator before it is freed.
            hash_unlink_current(prototype_table);
            hash_free_entry(prototype_table, entry);
        }
    }
    if (resident_structure_refs) list_clear(resident_structure_refs);
}

// ---------------------------------------------------------------------------
// Reading

int load_resident(const char* path)
{
    std::string contents;
    // Returns 0 only when the file cannot be read. Every other outcome returns 1, and the error is
    // set when the file is damaged.
    if (!os_read_file(path, contents)) return 0;
    Reader r{};
    r.data = reinterpret_cast<const uint8_t*>(contents.data());
    r.size = contents.size();
    r.end = r.size;
    uint32_t zand = r.size >= 4 ? read_u32(r) : 0;
    // A file with the tag but under 12 bytes lacks its version tag and counts as damaged.
    if (zand == tag_zand && r.size < 12) {
        r.damaged = true;
    } else {
        read_u32(r);
        uint32_t version = read_u32(r);
        // A file without the tag, or with a version tag outside RES1 to RES9, returns 1 with no
        // error set.
        if (zand != tag_zand || version < tag_res1 || version > tag_res9) return 1;
        // The version tags differ only in their last byte, so RES1 gives 1 and RES9 gives 9.
        r.version = (int)(version - tag_res1) + 1;
        // The checking pass reads the whole file without entering anything. The file is read again
        // to enter its declarations only when that pass found no damage.
        checking_pass = true;
        read_chunks(r, path);
        checking_pass = false;
        if (!r.damaged) read_chunks(r, path);
    }
    if (r.damaged) {
        std::string text = "Damaged or truncated resident file: " + std::string(path) + ".";
        set_error_text(ERROR_SYNTAX, text.c_str());
    }
    return 1;
}

// Each waiting place gets whatever find_structure returns for its name, now that the whole file is
// loaded. Afterwards the list is emptied.
void resolve_resident_structure_refs()
{
    if (resident_structure_refs) {
        for (ListNode* node = resident_structure_refs->first; node; node = node->next) {
            auto* reference = reinterpret_cast<StructureReference*>(node);
            *reference->place = find_structure(reference->name);
        }
        list_clear(resident_structure_refs);
    }
    // structure_id_base is set even when there is no reference list.
    structure_id_base = structure_id_counter;
}

// ---------------------------------------------------------------------------
// Pseudo-types and prototypes

int parse_pseudo_type()
{
    // The code is cleared so the caller sees 0 whenever no pseudo-type is parsed.
    current_type.code = 0;
    // Only a '-' token whose word is "p", in any case, goes on; anything else returns 0 without
    // reading a token.
    if (token_code != '-' || strcasecmp(statement_word, "p") != 0) return 0;
    char saved[STATEMENT_WORD_SIZE];
    // The statement word is saved and later restored because read_token replaces it. Afterwards
    // the caller still sees "p".
    std::memcpy(saved, statement_word, sizeof saved);
    const int32_t saved_length = statement_word_length;
    read_token();
    struct PseudoType {
        const char* word;
        int32_t code;
        int32_t size;
    };
    // The ascii, unicode, bstr and utf8 forms take 8 bytes each, and variant takes 16.
    static const PseudoType pseudo_types[] = {
        {"ascii", TYPE_P_ASCII, 8}, {"unicode", TYPE_P_UNICODE, 8}, {"bstr", TYPE_P_BSTR, 8},
        {"utf8", TYPE_P_UTF8, 8},   {"variant", TYPE_P_VARIANT, 16},
    };
    int32_t code = 0;
    for (const PseudoType& pseudo : pseudo_types) {
        if (statement_word[0] && strcasecmp(statement_word, pseudo.word) == 0) {
            code = pseudo.code;
            current_type.code = pseudo.code;
            current_type.size = pseudo.size;
            break;
        }
    }
    // An unknown word is a syntax error unless an error is already set.
    if (!code && error_number == 0) set_error(ERROR_SYNTAX);
    std::memcpy(statement_word, saved, sizeof saved);
    statement_word_length = saved_length;
    return code;
}

// Prototypes are searched in this order: public ones of the modules in use, in list order. Outside
// a module section the global table comes next. Inside one, the resident prototypes come first,
// then the current module's own.
ProcedureRecord* find_prototype(const char* name)
{
    if (modules_in_use) {
        for (ListNode* node = modules_in_use->first; node; node = node->next) {
            ModuleRecord* module = reinterpret_cast<ModuleUse*>(node)->module;
            if (!module->prototypes) continue;
            auto* found = reinterpret_cast<ProcedureRecord*>(hash_find(module->prototypes, name));
            // A module's prototype that is not public is passed over, and the next module in use
            // is tried.
            if (found && (found->second_flags & PROC_SECOND_PUBLIC)) return found;
        }
    }
    if (!in_module_section()) {
        return prototype_table ? reinterpret_cast<ProcedureRecord*>(hash_find(prototype_table, name)) : nullptr;
    }
    if (resident_prototype_table) {
        auto* index = reinterpret_cast<PrototypeIndexEntry*>(hash_find(resident_prototype_table, name));
        if (index) return index->prototype;
    }
    if (!current_module->prototypes) return nullptr;
    return reinterpret_cast<ProcedureRecord*>(hash_find(current_module->prototypes, name));
}
