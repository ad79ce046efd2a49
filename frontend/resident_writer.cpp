// Writing a resident file: the global structures and interfaces, the
// constants, macros and prototypes of the compilation, each kind in its
// chunk (see resident_format.h).
#include "frontend/residents.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/core_globals.h"
#include "core/file_helpers.h"
#include "frontend/constants.h"
#include "frontend/frontend_globals.h"
#include "frontend/macros.h"
#include "frontend/modules.h"
#include "frontend/resident_format.h"
#include "frontend/structures.h"
#include "platform/platform.h"

namespace {

// Appends the low n bytes of value, least significant first: with n = 2 the value 0x1234 gives the
// bytes 0x34 then 0x12. Bits above n bytes are dropped, so each caller picks n to match the width
// the reader takes back.
void put_unsigned(std::string& out, uint64_t value, int n)
{
    for (int i = 0; i < n; i++) out.push_back((char)((value >> (8 * i)) & 0xFF));
}

// Writes the text and its terminating zero. A null text is written as an empty text, a single zero
// byte, which read_text gives back as "".
void put_text(std::string& out, const char* text)
{
    out.append(text ? text : "");
    out.push_back(0);
}

// Overwrites four bytes already in the buffer, little-endian like put_unsigned, so at + 3 must lie
// inside out. It fills in chunk lengths once a chunk's records are written.
void patch_u32(std::string& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; i++) out[at + i] = (char)((value >> (8 * i)) & 0xFF);
}

// A default value is held in an int64_t. For string and fixed-string parameters those bits are a
// pointer to the text, so the text itself is written; otherwise the 8 raw bytes go out. read_value
// picks the same form by the same parameter type.
void put_value(std::string& out, int64_t value, int32_t parameter_type)
{
    if (parameter_type == TYPE_STRING || parameter_type == TYPE_FIXED_STRING) {
        const char* text = nullptr;
        std::memcpy(&text, &value, sizeof text);
        put_text(out, text);
    } else {
        put_unsigned(out, (uint64_t)value, 8);
    }
}

// When the element's structure record is null, the field's own type name is written in its place.
const char* element_structure_name(const StructureRecord* structure, const char* fallback)
{
    return structure ? structure_name(structure) : fallback;
}

// The field form for RES6 and later: name, type byte, 16-bit flags, type name, then offset,
// element size and static count in 4 bytes each. read_field reads them back in exactly this order.
void put_field(std::string& out, const FieldRecord* field)
{
    put_text(out, field->name);
    put_unsigned(out, field->type, 1);
    put_unsigned(out, field->flags, 2);
    put_text(out, field->type_name);
    put_unsigned(out, (uint32_t)field->offset, 4);
    put_unsigned(out, (uint32_t)field->element_size, 4);
    put_unsigned(out, (uint32_t)field->static_count, 4);
    // Only list, array and map fields that have a container get the extra part. Its order differs
    // per kind and must match read_field_container.
    if (field->type == TYPE_LIST && field->container) {
        auto* list = static_cast<const ListRecord*>(field->container);
        put_unsigned(out, (uint8_t)list->element_type, 1);
        put_unsigned(out, list->flags, 4);
        put_unsigned(out, (uint32_t)list->element_size, 4);
        if (list->element_type == TYPE_STRUCTURE) put_text(out, element_structure_name(list->element_structure, field->type_name));
    } else if (field->type == TYPE_ARRAY && field->container) {
        auto* array = static_cast<const ArrayRecord*>(field->container);
        put_unsigned(out, (uint8_t)array->element_type, 1);
        put_unsigned(out, (uint8_t)array->dimension_count, 1);
        put_unsigned(out, (uint32_t)array->element_size, 4);
        put_unsigned(out, array->flags, 4);
        // One 4-byte size per dimension, zero when the array has no constant sizes. The count is
        // the dimension byte just written, so there are at most 255.
        for (int i = 0; i < (uint8_t)array->dimension_count; i++) {
            put_unsigned(out, array->constant_sizes ? (uint32_t)array->constant_sizes[i] : 0, 4);
        }
        if (array->element_type == TYPE_STRUCTURE) put_text(out, element_structure_name(array->element_structure, field->type_name));
    } else if (field->type == TYPE_MAP && field->container) {
        auto* map = static_cast<const MapRecord*>(field->container);
        put_unsigned(out, (uint8_t)map->element_type, 1);
        put_unsigned(out, map->flags, 4);
        put_unsigned(out, (uint32_t)map->slot_count, 4);
        put_unsigned(out, (uint32_t)map->element_size, 4);
        if (map->element_type == TYPE_STRUCTURE) put_text(out, element_structure_name(map->element_structure, field->type_name));
    }
}

// Writes three count bytes and the name, then each parameter's type byte, followed by the
// defaults. List, map and array parameters also carry element details. read_methods takes this
// form for RES6 and later.
void put_method(std::string& out, const InterfaceMethod* method)
{
    put_unsigned(out, method->parameter_count, 1);
    put_unsigned(out, method->flags, 1);
    put_unsigned(out, method->optional_count, 1);
    put_text(out, method->name);
    for (int p = 0; p < method->parameter_count; p++) {
        const ParameterRecord* parameter = &method->parameters[p];
        put_unsigned(out, parameter->type, 1);
        if (parameter->type == TYPE_LIST || parameter->type == TYPE_MAP || parameter->type == TYPE_ARRAY) {
            const ParameterDescriptor* descriptor = parameter->element_type;
            // A container parameter without a descriptor is written as element type 0, and an
            // array also gets dimension count 0.
            uint8_t type = descriptor ? descriptor->type : 0;
            put_unsigned(out, type, 1);
            if (parameter->type == TYPE_ARRAY) put_unsigned(out, descriptor ? descriptor->dimension_count : 0, 1);
            if (type == TYPE_STRUCTURE) put_text(out, element_structure_name(descriptor->structure, ""));
        }
    }
    // Defaults belong to the trailing parameters. With 4 parameters and 1 optional, first is 3,
    // and the single default is written by the type of parameter 3.
    int first = method->parameter_count - method->optional_count;
    for (int i = 0; i < method->optional_count; i++) {
        put_value(out, method->default_values[i], method->parameters[first + i].type);
    }
}

void put_structures(std::string& out)
{
    hash_reset_iterator(structure_table);
    while (HashEntry* entry = hash_next(structure_table)) {
        auto* structure = reinterpret_cast<const StructureRecord*>(entry);
        // Structures loaded from a resident carry STRUCT_RESIDENT and are left out, so the file
        // holds only what this compilation declared.
        if (structure->flags & STRUCT_RESIDENT) continue;
        put_text(out, structure_name(structure));
        put_unsigned(out, (uint32_t)structure->size, 4);
        put_unsigned(out, (uint16_t)structure->member_count, 2);
        // Only the bits in STRUCT_KEPT_FLAGS reach the file. The reader adds STRUCT_RESIDENT to
        // whatever it reads.
        put_unsigned(out, (uint16_t)(structure->flags & STRUCT_KEPT_FLAGS), 2);
        put_unsigned(out, structure->largest_alignment, 1);
        put_unsigned(out, (uint32_t)structure->alignment, 4);
        // Interfaces store their methods; other structures store their fields, taken from the
        // linked list.
        if (structure->flags & STRUCT_INTERFACE) {
            for (int m = 0; m < structure->member_count; m++) put_method(out, &structure->methods[m]);
        } else {
            for (const FieldRecord* field = structure->first_field; field; field = field->next) put_field(out, field);
        }
    }
}

void put_constants(std::string& out)
{
    hash_reset_iterator(constants_table);
    while (HashEntry* entry = hash_next(constants_table)) {
        auto* constant = reinterpret_cast<const ConstantRecord*>(entry);
        // Constants that came from residents, and predefined ones, are not written.
        if (constant->flags & (constant_flag_resident | predefined_constant_flag)) continue;
        put_text(out, constant->entry.key);
        if (constant->flags & constant_flag_float) {
            uint64_t bits;
            std::memcpy(&bits, &constant->value.float_value, sizeof bits);
            // A double whose upper 32 bits are all zero, such as 0.0, takes kind 4 and only its
            // low 4 bytes. The reader zero-extends them back to the same bits. Every other double
            // is kind 5 with all 8 bytes.
            if ((bits >> 32) == 0) {
                put_unsigned(out, 4, 1);
                put_unsigned(out, bits, 4);
            } else {
                put_unsigned(out, 5, 1);
                put_unsigned(out, bits, 8);
            }
        } else if (constant->flags & constant_flag_string) {
            put_unsigned(out, 6, 1);
            put_text(out, constant->value.text);
        } else {
            // Integers take the narrowest signed form, and the reader sign-extends each width. For
            // example, 100 is kind 0 with 1 byte, 1000 is kind 1 with 2 bytes, 100000 is kind 2
            // with 4 bytes, and wider values are kind 3 with 8 bytes.
            int64_t value = constant->value.integer_value;
            if (value >= -128 && value <= 127) {
                put_unsigned(out, 0, 1);
                put_unsigned(out, (uint64_t)value, 1);
            } else if (value >= -32768 && value <= 32767) {
                put_unsigned(out, 1, 1);
                put_unsigned(out, (uint64_t)value, 2);
            } else if (value >= INT32_MIN && value <= INT32_MAX) {
                put_unsigned(out, 2, 1);
                put_unsigned(out, (uint64_t)value, 4);
            } else {
                put_unsigned(out, 3, 1);
                put_unsigned(out, (uint64_t)value, 8);
            }
        }
    }
}

void put_macros(std::string& out)
{
    // With no macro table the chunk still gets its tag and length, only with no records.
    if (!macro_table) return;
    hash_reset_iterator(macro_table);
    while (HashEntry* entry = hash_next(macro_table)) {
        auto* macro = reinterpret_cast<const MacroRecord*>(entry);
        if (macro->flags & macro_flag_resident) continue;
        put_text(out, macro->entry.key);
        // The expanding mark belongs to the running compilation and is dropped.
        // file_macro_resident is added; read_macros strips it again and sets macro_flag_resident.
        put_unsigned(out, (uint32_t)((macro->flags & ~macro_flag_expanding) | file_macro_resident), 4);
        put_unsigned(out, (uint8_t)macro->parameter_count, 1);
        // The names and then the defaults are written, each count in one byte as read_macros
        // expects.
        for (int i = 0; i < (uint8_t)macro->parameter_count; i++) put_text(out, macro->parameter_names[i]);
        put_unsigned(out, (uint8_t)macro->optional_count, 1);
        for (int i = 0; i < (uint8_t)macro->optional_count; i++) put_text(out, macro->default_texts[i]);
        put_text(out, macro->body);
    }
}

void put_prototypes(std::string& out)
{
    hash_reset_iterator(prototype_table);
    while (HashEntry* entry = hash_next(prototype_table)) {
        auto* prototype = reinterpret_cast<const ProcedureRecord*>(entry);
        // Prototypes loaded from residents are skipped, as in the other chunks.
        if (prototype->second_flags & PROC_SECOND_RESIDENT) continue;
        put_text(out, prototype->entry.key);
        put_unsigned(out, (uint8_t)prototype->string_parameter_count, 1);
        put_unsigned(out, (uint16_t)prototype->stack_size, 2);
        put_unsigned(out, (uint8_t)prototype->parameter_count, 1);
        put_unsigned(out, prototype->optional_count, 1);
        put_unsigned(out, prototype->flags, 4);
        for (int i = 0; i < (uint8_t)prototype->parameter_count; i++) {
            const ParameterRecord* parameter = &prototype->parameters[i];
            put_unsigned(out, parameter->type, 1);
            put_unsigned(out, parameter->size, 1);
            put_unsigned(out, (uint16_t)parameter->offset, 2);
            // Eight zero bytes follow each parameter, and read_prototypes skips them.
            put_unsigned(out, 0, 8);
        }
        int first = prototype->parameter_count - prototype->optional_count;
        for (int i = 0; i < prototype->optional_count; i++) {
            put_value(out, prototype->default_values[i], prototype->parameters[first + i].type);
        }
    }
}

// A chunk's tag and a size its writer patches once the chunk is written;
// returns where the chunk starts.
size_t begin_chunk(std::string& out, uint32_t tag)
{
    size_t start = out.size();
    put_unsigned(out, tag, 4);
    put_unsigned(out, 0, 4);
    return start;
}

}  // namespace

// The whole file is built in memory and written in one call, so a failed create reports before any
// record is prepared.
void write_resident_file(const char* path)
{
    FILE* file = create_file_utf8(path);
    if (!file) {
        // The error names the path and is set with current_line at -1.
        current_line = -1;
        set_error_format(ERROR_RESIDENT_FILE_NOT_CREATED, path);
        return;
    }
    std::string out;
    // The header is the tag, a zero word and the version tag, 12 bytes in all. The first chunk
    // therefore starts at offset 12, with its length word at 16.
    put_unsigned(out, tag_zand, 4);
    put_unsigned(out, 0, 4);
    put_unsigned(out, tag_res9, 4);
    // The chunks go out in the order read_chunks opens them. Each begin_chunk leaves a zero length
    // that is patched once all four are written.
    begin_chunk(out, tag_srct);
    put_structures(out);
    size_t constants_at = begin_chunk(out, tag_cnst);
    put_constants(out);
    size_t macros_at = begin_chunk(out, tag_macr);
    put_macros(out);
    size_t prototypes_at = begin_chunk(out, tag_prot);
    put_prototypes(out);
    // A chunk's length counts only its records, from eight bytes past its start to the next
    // chunk's start. The structures chunk's records start at 20: if constants_at is 120, the value
    // 100 is patched in at offset 16.
    patch_u32(out, 16, (uint32_t)(constants_at - 20));
    patch_u32(out, constants_at + 4, (uint32_t)(macros_at - constants_at - 8));
    patch_u32(out, macros_at + 4, (uint32_t)(prototypes_at - macros_at - 8));
    patch_u32(out, prototypes_at + 4, (uint32_t)(out.size() - prototypes_at - 8));
    // fclose runs even when fwrite fell short, so the file is closed before the error is set. Both
    // failures report the same error with the path.
    bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    if (std::fclose(file) != 0 || !written) {
        current_line = -1;
        set_error_format(ERROR_RESIDENT_FILE_NOT_CREATED, path);
        return;
    }
    console_print("Resident '%s' created.\n", path);
}
