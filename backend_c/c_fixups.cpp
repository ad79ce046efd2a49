/*
 * Writes the static byte arrays of the generated C file as lines of decimal bytes, and records the
 * 8-byte slots in them that must receive an address at run time. A block is opened by
 * c_static_block_begin or c_static_block_begin_aligned, which set the shared static_block_name and
 * reset static_block_offset. Each c_static_* writer then appends its bytes and advances that
 * offset, so a pointer slot's fixup records exactly where its zero placeholder starts.
 */
#include "backend_c/c_fixups.h"

#include <cstdio>
#include <string>

#include "backend_c/c_compile_program.h"
#include "backend_c/c_globals.h"
#include "core/core_globals.h"
#include "core/cursor_list.h"
#include "core/memory_pools.h"
#include "core/output_buffers.h"
#include "frontend/symbols.h"

const char* static_block_name = "";
int32_t static_block_offset = 0;

namespace {

// Writes the bytes of `value` (count of them, low first), then ",", and
// counts them in the block's offset.
void emit_static_value(uint64_t value, int count)
{
    // At most eight bytes of up to "255," each fit in 48 characters.
    char line[48];
    int length = 0;
    for (int i = 0; i < count; i++) {
        length += std::snprintf(line + length, sizeof line - size_t(length), i ? ",%u" : "%u",
                                unsigned((value >> (8 * i)) & 0xFF));
    }
    // A trailing comma is always written so that the next writer's bytes continue the initializer
    // list: value 0x0102 with count 2 gives "2,1,".
    line[length++] = ',';
    line[length] = 0;
    emit_line(line);
    static_block_offset += count;
}

void emit_type_info(bool structure_type, bool fixed_string, const StructureRecord* structure, uint32_t fixed_length)
{
    if (structure_type) {
        if (structure) {
            char target[32];
            std::snprintf(target, sizeof target, "&sm_%d", structure->id);
            // The eight zero bytes written next are filled with the address of sm_<id> through the
            // global list; with no structure they stay zero.
            c_add_pointer_fixup(global_fixup_list, static_block_name, static_block_offset, target);
        }
        c_static_quad(0);
    } else if (fixed_string) {
        c_static_long(fixed_length);
    }
}

}  // namespace

char* c_format_quad_bytes(char* buffer, uint64_t value)
{
    // The buffer must hold 40 characters: eight bytes give at most 31 and no trailing comma.
    int length = 0;
    for (int i = 0; i < 8; i++)
        length += std::snprintf(buffer + length, 40 - size_t(length), i ? ",%u" : "%u", unsigned((value >> (8 * i)) & 0xFF));
    return buffer;
}

void c_add_pointer_fixup(CursorList* list, const char* array, int32_t offset, const char* target)
{
    // A null list records nothing; a null array or target text becomes "" or "0".
    if (!list) return;
    list->current = list->last;
    auto* fixup = static_cast<PointerFixup*>(list_add(list));
    fixup->array = pool_strdup(array ? array : "");
    fixup->offset = offset;
    fixup->target = pool_strdup(target ? target : "0");
}

void c_emit_local_fixups()
{
    if (!local_fixup_list) return;
    for (ListNode* node = local_fixup_list->first; node; node = node->next) {
        auto* fixup = reinterpret_cast<PointerFixup*>(node);
        // Each fixup stores its target's address into its slot, e.g. "*(integer
        // *)(&s3[16])=(integer *)&x;". The list is emptied afterwards so that no fixup is written
        // twice.
        c_emit_linef("*(integer *)(&%s[%d])=(integer *)%s;", fixup->array, fixup->offset, fixup->target);
        sync_output_buffer();
    }
    list_clear(local_fixup_list);
}

void c_static_block_begin_aligned(const char* name, uint32_t count)
{
    // The name pointer is kept as given, not copied, so it must outlive the block.
    static_block_name = name;
    char bytes[24];
    // The block's first four bytes hold count, low byte first, so the data after them starts at
    // offset 4.
    std::snprintf(bytes, sizeof bytes, "%u,%u,%u,%u,", count & 0xFF, (count >> 8) & 0xFF, (count >> 16) & 0xFF, count >> 24);
    std::string line = std::string("unsigned char ") + name + "[] __attribute__((aligned(4)))={" + bytes;
    emit_line(line.c_str());
    static_block_offset = 4;
}

void c_static_block_begin(const char* prefix, int32_t number)
{
    // Prefix "s" and number 3 name the block "s3". The name is copied to the pool because
    // static_block_name outlives this string.
    std::string name = std::string(prefix) + std::to_string(number);
    static_block_name = pool_strdup(name.c_str());
    std::string line = "static unsigned char " + name + "[]={";
    emit_line(line.c_str());
    static_block_offset = 0;
}

void c_static_byte(uint8_t value)
{
    emit_static_value(value, 1);
}

void c_static_word(uint16_t value)
{
    emit_static_value(value, 2);
}

void c_static_long(uint32_t value)
{
    emit_static_value(value, 4);
}

void c_static_quad(uint64_t value)
{
    emit_static_value(value, 8);
}

void c_static_string(const char* text)
{
    if (!text) text = "";
    std::string line;
    int32_t length = 0;
    for (const char* p = text; *p; p++, length++) {
        line += std::to_string(unsigned(static_cast<unsigned char>(*p)));
        line += ',';
    }
    line += "0,";
    emit_line(line.c_str());
    // The offset counts the terminating 0: "AB" writes "65,66,0," and adds 3.
    static_block_offset += length + 1;
}

void c_static_name(const char* name)
{
    // A null name still takes one zero byte, as an empty string does.
    if (!name) {
        c_static_byte(0);
        return;
    }
    c_static_string(name);
}

void c_static_pointer(const char* symbol)
{
    std::string target = std::string("&") + symbol;
    // The fixup is recorded before the placeholder, so it carries the offset where the eight zero
    // bytes begin.
    c_add_pointer_fixup(local_fixup_list, static_block_name, static_block_offset, target.c_str());
    c_static_quad(0);
}

void c_static_type_info(int32_t type, const StructureRecord* structure, uint32_t fixed_length)
{
    emit_type_info((type & 127) == TYPE_STRUCTURE, type == TYPE_FIXED_STRING, structure, fixed_length);
}

void c_static_local_type_info(int32_t type, const StructureRecord* structure, uint32_t fixed_length)
{
    // Unlike the global form, this one masks the type before both the structure test and the
    // fixed-string test.
    emit_type_info((type & 47) == TYPE_STRUCTURE, (type & 47) == TYPE_FIXED_STRING, structure, fixed_length);
}
