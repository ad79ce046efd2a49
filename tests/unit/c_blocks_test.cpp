// Blocks of the C file: static byte-array blocks and pointer fixups, the
// zd_data array, labels as macros, structure typedefs, interface tables,
// descriptor tables, structure maps, Static items, Runtime registration;
// and whole C files with structures and data compiled by the gcc stand-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "backend_c/c_backend.h"
#include "backend_c/c_compile_program.h"
#include "backend_c/c_data_section.h"
#include "backend_c/c_fixups.h"
#include "backend_c/c_globals.h"
#include "backend_c/c_labels.h"
#include "backend_c/c_program_file.h"
#include "backend_c/c_runtime_registration.h"
#include "backend_c/c_static_items.h"
#include "backend_c/c_structures.h"
#include "core/backend_hooks.h"
#include "core/core_globals.h"
#include "core/output_buffers.h"
#include "frontend/constants.h"
#include "frontend/frontend_globals.h"
#include "frontend/labels.h"
#include "frontend/literal_strings.h"
#include "frontend/modules.h"
#include "frontend/structures.h"
#include "frontend/symbols.h"
#include "c_test_support.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// Fixture that rebuilds the global frontend and C-backend state before each test, so structures,
// labels, fixups and buffered text from one test never reach the next. SetUp installs the C
// backend on fresh buffers first, so everything written afterwards lands in text the helpers can
// read back. TearDown reverses what the tests change: the module table, the label scopes and the
// installed backend.
class CBlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The previous hooks are kept so TearDown can reinstall them; the backend is shared global
        // state.
        saved_backend = install_c_backend_on_empty_buffers();
        clear_error_state();
        // Structures live in a global table that whole-table emitters such as
        // c_emit_structure_descriptors and c_emit_structure_maps walk, so anything left over would
        // show up in their expected text.
        init_structures();
        free_user_structures();
        reset_structures();
        init_constants();
        // init_modules replaces module_table, so the old pointer is kept here and put back in
        // TearDown.
        saved_module_table = module_table;
        init_modules();
        create_label_lists();
        reset_parser_state();
        // Tests switch these flags on for a few calls, for example no_output_depth and
        // commented_output. The emitters read them, so each test starts with all of them off.
        no_output_depth = 0;
        suppress_errors = 0;
        commented_output = 0;
        debugger_enabled = 0;
        in_datasection = 0;
        data_item_list = nullptr;
        init_item_list = nullptr;
    }
    // The label scopes are cleared here because DataAddressesAreZeroSlotsWithFixups sets them, and
    // later label pointers would pick them up.
    void TearDown() override
    {
        free_user_structures();
        module_table = saved_module_table;
        in_datasection = 0;
        label_scope_procedure = nullptr;
        label_scope_module = nullptr;
        reset_output_buffers();
        install_backend(saved_backend);
    }
    // All text written to the code buffer so far, from its start up to the write pointer.
    std::string code_text() { return std::string(output_buffer_start, output_write_pointer); }
    std::string data_text() { return std::string(data_buffer_start, data_write_pointer); }
    // Walks the cursor list and treats each node as a PointerFixup. This relies on a PointerFixup
    // starting with its ListNode header.
    std::vector<PointerFixup*> fixups(CursorList* list)
    {
        std::vector<PointerFixup*> out;
        for (ListNode* node = list->first; node; node = node->next) out.push_back(reinterpret_cast<PointerFixup*>(node));
        return out;
    }

    // A structure in the global table with fields added by add_field.
    StructureRecord* structure(const char* name, int32_t alignment = 0)
    {
        StructureRecord* record = new_structure(pool_strdup(name), nullptr);
        record->alignment = alignment;
        return record;
    }
    FieldRecord* add_field(StructureRecord* owner, const char* name, uint8_t type, int32_t offset, int32_t size,
                           StructureRecord* nested = nullptr, uint16_t flags = 0, int32_t count = -1)
    {
        // The record is zeroed so that next, container and any other field the call does not set
        // start out null or zero.
        auto* field = static_cast<FieldRecord*>(pool_alloc(sizeof(FieldRecord)));
        std::memset(field, 0, sizeof *field);
        field->name = pool_strdup(name);
        // Nested fields carry the nested structure's name. Pointer and interface fields get an
        // empty name here, and tests overwrite it with the name to look up.
        field->type_name = pool_strdup(nested ? structure_name(nested) : "");
        field->type = type;
        field->offset = offset;
        field->element_size = size;
        field->structure = nested;
        field->flags = flags;
        // A count of -1 means a single value. In the typedef output, 3 gives "f_i[3]" and 0 gives
        // a zero-length "f_empty[0]".
        field->static_count = count;
        // Fields are appended at the tail, so the typedefs, descriptors and maps list them in the
        // order they were added.
        FieldRecord** link = &owner->first_field;
        while (*link) link = &(*link)->next;
        *link = field;
        owner->member_count++;
        // This copies the flag the frontend would set: a string stored inline needs tracking, but
        // a pointer to a string does not.
        if (type == TYPE_STRING && !(flags & FIELD_POINTER)) owner->flags |= STRUCT_HAS_STRINGS;
        return field;
    }

    const BackendHooks* saved_backend = nullptr;
    HashTable* saved_module_table = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------
// Static blocks and fixups

TEST_F(CBlocks, StaticBlockValuesCountTheirBytes)
{
    // The value 3 opens the block as a little-endian 4-byte prefix "3,0,0,0" under aligned(4),
    // which is why the offset already reads 4.
    c_static_block_begin_aligned("ZD_DEBUGGER_LabelBank", 3);
    EXPECT_EQ(static_block_offset, 4);
    // Sizes in bytes: byte 1, word 2, long 4, quad 8, "ab" 3 with its terminator, and a null name
    // 1. Added to the prefix, that makes 23.
    c_static_byte(200);
    // Values are written low byte first: 258 is 0x0102, which gives "2,1".
    c_static_word(258);
    c_static_long(0xFFFFFFFE);
    c_static_quad(0x0102030405060708ull);
    c_static_string("ab");
    // A null name still takes one byte, a lone 0, so the offsets that follow stay consistent.
    c_static_name(nullptr);
    EXPECT_EQ(static_block_offset, 4 + 1 + 2 + 4 + 8 + 3 + 1);
    EXPECT_EQ(code_text(),
              "unsigned char ZD_DEBUGGER_LabelBank[] __attribute__((aligned(4)))={3,0,0,0,\n"
              "200,\n2,1,\n254,255,255,255,\n8,7,6,5,4,3,2,1,\n97,98,0,\n0,\n");
    // The buffers are cleared so the second block's header can be compared on its own.
    reset_output_buffers();
    // The prefix and the number are joined into the name lmv_12. The block is static with no
    // alignment, and the offset starts again from 0.
    c_static_block_begin("lmv_", 12);
    EXPECT_EQ(code_text(), "static unsigned char lmv_12[]={\n");
    EXPECT_STREQ(static_block_name, "lmv_12");
    EXPECT_EQ(static_block_offset, 0);
    char bytes[40];
    // The bytes are formatted into the caller's buffer, which is then returned. For -2 that is 254
    // followed by seven 255s: 31 characters plus the terminator, which fits in 40.
    EXPECT_STREQ(c_format_quad_bytes(bytes, uint64_t(-2)), "254,255,255,255,255,255,255,255");
}

TEST_F(CBlocks, PointersAndTypeReferencesRecordFixupsEvenWithOutputOff)
{
    StructureRecord* point = structure("Point");
    point->id = 7;
    c_static_block_begin("lmv_", 3);
    // With output suppressed no text follows the header, but the offsets still advance and the
    // fixups are still recorded. Both are needed for later patching.
    no_output_depth = 1;
    c_static_byte(1);
    // The pointer takes 8 bytes at offset 1. A variable's address can only be known at run time,
    // so it goes on the local list.
    c_static_pointer("v_x");
    // A structure type reference is patched with the address of the structure's map, named "sm_"
    // plus the id: 7 gives "&sm_7", at offset 9.
    c_static_type_info(TYPE_STRUCTURE | 0x80, point, 0);
    c_static_type_info(TYPE_FIXED_STRING, nullptr, 20);
    // The local type reference to Point also goes on the global list, at offset 21, which is 1 + 8
    // + 8 + 4.
    c_static_local_type_info(TYPE_STRUCTURE | 0x40, point, 0);
    c_static_local_type_info(TYPE_LONG, nullptr, 0);
    no_output_depth = 0;
    EXPECT_EQ(code_text(), "static unsigned char lmv_3[]={\n");
    EXPECT_EQ(static_block_offset, 1 + 8 + 8 + 4 + 8);
    auto local = fixups(local_fixup_list);
    ASSERT_EQ(local.size(), 1u);
    EXPECT_STREQ(local[0]->array, "lmv_3");
    EXPECT_EQ(local[0]->offset, 1);
    EXPECT_STREQ(local[0]->target, "&v_x");
    auto global = fixups(global_fixup_list);
    ASSERT_EQ(global.size(), 2u);
    EXPECT_EQ(global[0]->offset, 9);
    EXPECT_STREQ(global[0]->target, "&sm_7");
    EXPECT_EQ(global[1]->offset, 21);
    // Applied at procedure entry, then the list is empty.
    c_emit_local_fixups();
    EXPECT_EQ(code_text(), "static unsigned char lmv_3[]={\n*(integer *)(&lmv_3[1])=(integer *)&v_x;\n");
    EXPECT_EQ(local_fixup_list->first, nullptr);
}

// ---------------------------------------------------------------------------
// The zd_data array

TEST_F(CBlocks, DataValuesAreLittleEndianBytes)
{
    // This opens the zd_data array header. The second call at the end writes nothing, because
    // data_array_open is already 1.
    c_begin_data_section();
    c_data_value(TYPE_BYTE, 1);
    emit_data_text(",");
    c_data_value(TYPE_BYTE, 2);
    emit_data_text("\n,");
    c_data_value(TYPE_WORD, 258);
    emit_data_text("\n,");
    c_data_value(TYPE_LONG, 0x01020304);
    emit_data_text(",");
    // 0x4000000000000000 is written as seven zero bytes and then 64, low byte first.
    c_data_quad(0x4000000000000000ull);
    emit_data_text(",");
    // The bit pattern of the double 1.0 is copied with memcpy and written as a quad:
    // 0,0,0,0,0,0,240,63.
    double one = 1.0;
    uint64_t bits;
    std::memcpy(&bits, &one, sizeof bits);
    c_data_quad(bits);
    emit_data_text(",");
    // A float takes 4 bytes, giving 0,0,128,63 for 1.0. The total is 1+1+2+4+8+8+4 = 28.
    c_data_float(1.0);
    c_begin_data_section();
    EXPECT_EQ(data_text(), "unsigned char zd_data[] = {1,2\n,2,1\n,4,3,2,1,0,0,0,0,0,0,0,64,0,0,0,0,0,0,240,63,0,0,128,63");
    EXPECT_EQ(data_offset, 1 + 1 + 2 + 4 + 8 + 8 + 4);
    EXPECT_EQ(data_array_open, 1);
}

TEST_F(CBlocks, DataLiteralsAsUtf16HexOrBytes)
{
    // A string literal is written as hex UTF-16 units plus a two-byte zero terminator: "A" gives
    // "0x41,0x0,0,0", which is 4 bytes.
    c_data_literal(TYPE_STRING, "A");
    EXPECT_EQ(data_offset, 4);
    emit_data_text("|");
    // An ASCII literal is written as decimal bytes with a single zero terminator: "A" gives
    // "65,0", taking the offset from 4 to 6.
    c_data_literal(TYPE_ASCII, "A");
    EXPECT_EQ(data_offset, 6);
    emit_data_text("|");
    // "é" is one UTF-16 unit, two UTF-8 bytes.
    c_data_literal(TYPE_UNICODE, "\xC3\xA9");
    emit_data_text("|");
    // An empty ASCII literal writes only its terminator, one byte, bringing the offset to 6 + 4 +
    // 1.
    c_data_literal(TYPE_ASCII, "");
    EXPECT_EQ(data_text(), "0x41,0x0,0,0|65,0|0xE9,0x0,0,0|0");
    EXPECT_EQ(data_offset, 6 + 4 + 1);
    // The units counted include the terminator, so the empty string still reports 1 unit and
    // returns "0,0".
    int32_t units = 0;
    EXPECT_EQ(c_emit_utf16_hex("", &units), "0,0");
    EXPECT_EQ(units, 1);
}

TEST_F(CBlocks, DataAddressesAreZeroSlotsWithFixups)
{
    // The long takes offsets 0 to 3, so the first address slot begins at 4.
    c_data_value(TYPE_LONG, 0);
    emit_data_text(",");
    // Every address is written as 8 zero bytes, and a global fixup fills them in later. Literal 4
    // points to "_S4".
    c_data_literal_pointer(4);
    // The literal number equal to null_string_number gets the target "0" rather than a string
    // name, here in the slot at offset 12.
    null_string_number = 9;
    c_data_literal_pointer(9);
    ProcedureRecord tick{};
    tick.entry.key = const_cast<char*>("Tick");
    // Procedure pointers target a lowercased name starting with "f_tick", in the slot at offset
    // 20.
    c_data_procedure_pointer(&tick);
    // A label inside a procedure scope becomes a local fixup, "la_ll_draw_loop" at offset 28. The
    // module-scoped label after it is global, at 36. Five slots after the long give 4 + 5 × 8 =
    // 44.
    label_scope_procedure = "Draw";
    c_data_label_pointer("Loop");
    label_scope_procedure = nullptr;
    label_scope_module = "Net";
    c_data_label_pointer("MyData");
    // The emitters write no separators of their own around a value.
    EXPECT_EQ(data_text().rfind("0,0,0,0,0,0,0,0,0,0,0,00,0,0,0,0,0,0,0", 0), 0u);
    auto global = fixups(global_fixup_list);
    ASSERT_EQ(global.size(), 4u);
    EXPECT_STREQ(global[0]->array, "zd_data");
    EXPECT_EQ(global[0]->offset, 4);
    EXPECT_STREQ(global[0]->target, "_S4");
    EXPECT_STREQ(global[1]->target, "0");
    EXPECT_EQ(global[1]->offset, 12);
    EXPECT_EQ(std::string(global[2]->target).rfind("f_tick", 0), 0u);
    EXPECT_STREQ(global[3]->target, "la_net$l_mydata");
    auto local = fixups(local_fixup_list);
    ASSERT_EQ(local.size(), 1u);
    EXPECT_STREQ(local[0]->target, "la_ll_draw_loop");
    EXPECT_EQ(local[0]->offset, 28);
    EXPECT_EQ(data_offset, 44);
}

// Each read casts zd_datapointer to the value's C type and then moves it on by that size: 1 byte
// for BYTE and ASCII, 2 for WORD and UNICODE, 4 for LONG and FLOAT, 8 for DOUBLE, QUAD and
// INTEGER. The TYPE_STRUCTURE read adds no line.
TEST_F(CBlocks, ReadLinesByType)
{
    c_emit_read(TYPE_BYTE, "v_b");
    c_emit_read(TYPE_ASCII, "v_a");
    c_emit_read(TYPE_WORD, "v_w");
    c_emit_read(TYPE_UNICODE, "v_u");
    c_emit_read(TYPE_LONG, "v_l");
    c_emit_read(TYPE_FLOAT, "v_f");
    c_emit_read(TYPE_DOUBLE, "v_d");
    c_emit_read(TYPE_QUAD, "v_q");
    c_emit_read(TYPE_INTEGER, "v_i");
    c_emit_read(TYPE_STRUCTURE, "v_s");
    // The string read advances by whatever the runtime call returns, since the stored length
    // varies.
    c_emit_read_string("v_t");
    // The fixed string's size of 20 is passed as 10. A loop then skips over two-byte units up to
    // and including the zero one.
    c_emit_read_fixed_string("v_x", 20);
    EXPECT_EQ(code_text(),
              "v_b=*(char *)zd_datapointer; zd_datapointer++;\n"
              "v_a=*(unsigned char *)zd_datapointer; zd_datapointer++;\n"
              "v_w=*(short *)zd_datapointer; zd_datapointer+=2;\n"
              "v_u=*(unsigned short *)zd_datapointer; zd_datapointer+=2;\n"
              "v_l=*(int *)zd_datapointer; zd_datapointer+=4;\n"
              "v_f=*(float *)zd_datapointer; zd_datapointer+=4;\n"
              "v_d=*(double *)zd_datapointer; zd_datapointer+=8;\n"
              "v_q=*(quad *)zd_datapointer; zd_datapointer+=8;\n"
              "v_i=*(integer *)zd_datapointer; zd_datapointer+=8;\n"
              "zd_datapointer+=SYS_FastAllocateStringFree4(&v_t,zd_datapointer);\n"
              "SYS_AssignFixedStringFast(v_x,10,zd_datapointer);\n"
              "while (*(short *)zd_datapointer != 0) { zd_datapointer+=2; } zd_datapointer += 2;\n");
    // The routines they call get their prototypes.
    EXPECT_EQ(c_runtime_used[C_SYS_FastAllocateStringFree4], 1);
    EXPECT_EQ(c_runtime_used[C_SYS_AssignFixedStringFast], 1);
}

TEST_F(CBlocks, IncludeBinaryBreaksLinesEvery200Bytes)
{
    // The process id in the name keeps test runs that happen at the same time from sharing one
    // file.
    fs::path file = fs::temp_directory_path() / ("zandrel_c_blocks_" + std::to_string(getpid()) + ".bin");
    {
        std::ofstream out(file, std::ios::binary);
        // 401 bytes holding i & 0xFF: the values 0 to 255, then 0 to 144.
        for (int i = 0; i < 401; i++) out.put(char(i & 0xFF));
    }
    in_datasection = 1;
    c_begin_data_section();
    c_data_value(TYPE_BYTE, 9);
    emit_data_text("\n");
    c_data_include_binary(file.string().c_str());
    // The test expects a missing file to add no bytes and set no error.
    c_data_include_binary("/nonexistent/zandrel.bin");
    fs::remove(file);
    std::string text = data_text();
    EXPECT_EQ(error_number, 0);
    // 1 byte from the leading value plus the 401 bytes from the file.
    EXPECT_EQ(data_offset, 402);
    EXPECT_EQ(text.rfind("unsigned char zd_data[] = {9\n,0,1,2,", 0), 0u) << text.substr(0, 60);
    // Line feeds after the 200th and 400th byte and after the last one.
    size_t first = text.find("\n", 30);
    // The first line feed after the header follows value 199, the 200th byte of the file.
    EXPECT_EQ(text.substr(first - 4, 5), ",199\n");
    // The 400th byte (value 143) ends a line, and the 401st byte (144) ends the last one.
    EXPECT_EQ(text.substr(text.size() - 10), ",143\n,144\n") << text.substr(text.size() - 30);
}

// ---------------------------------------------------------------------------
// Labels

TEST_F(CBlocks, LabelMacros)
{
    // Appends a LabelRecord to the end of a list. Setting current to last makes list_add append
    // there. Only the part after the ListNode header is zeroed, so the links list_add set are
    // kept.
    auto add = [](CursorList* list, const char* name, uint16_t flags, int32_t offset, const char* module, const char* procedure) {
        list->current = list->last;
        auto* label = static_cast<LabelRecord*>(list_add(list));
        std::memset(reinterpret_cast<char*>(label) + sizeof(ListNode), 0, sizeof(LabelRecord) - sizeof(ListNode));
        label->name = const_cast<char*>(name);
        label->flags = flags;
        label->data_offset = offset;
        label->module = const_cast<char*>(module);
        label->procedure = const_cast<char*>(procedure);
    };
    // Module-less data labels become a plain offset define plus an address into zd_data: Values at
    // 16 gives l_values and (&zd_data[16]).
    add(main_labels, "Values", LABEL_DATA, 16, nullptr, nullptr);
    // A code label in a module takes its address with "&&", lowercased and prefixed with the
    // module: la_gfx$l_start.
    add(main_labels, "Start", 0, 0, "Gfx", nullptr);
    add(main_labels, "MyData", LABEL_DATA, 3, "Net", nullptr);
    // A referenced procedure label is named "ll_<procedure>_<label>". Data labels are defined by
    // offset, and code labels by "&&".
    c_add_referenced_procedure_label(nullptr, "Draw", "Loop", 0, 0);
    c_add_referenced_procedure_label("Gfx", "Blit", "Table", LABEL_DATA, 8);
    // A fallback reference becomes an alias of the main label: ll_init_values maps to l_values.
    // "Other" has no fallback flag and writes nothing.
    add(main_label_references, "Values", LABEL_FALLBACK, 0, nullptr, "Init");
    add(main_label_references, "Other", 0, 0, nullptr, nullptr);
    add(module_label_references, "Values", LABEL_FALLBACK, 0, "Net", "Get");
    c_emit_label_address_defines();
    c_emit_label_defines();
    c_emit_label_aliases();
    // A module's fallback aliases go to label_buffer, not the code text, as the expectation below
    // shows.
    c_emit_module_label_aliases("Net");
    EXPECT_EQ(code_text(),
              "#define l_values 16\n"
              "#define la_l_values (&zd_data[16])\n"
              "#define la_gfx$l_start (&&gfx$l_start)\n"
              "#define net$l_mydata 3\n"
              "#define la_net$l_mydata (&zd_data[3])\n"
              "#define la_ll_draw_loop (&&ll_draw_loop)\n"
              "#define gfx$ll_blit_table 8\n"
              "#define la_gfx$ll_blit_table (&zd_data[8])\n"
              "#define ll_init_values l_values\n"
              "#define la_ll_init_values (&zd_data[l_values])\n");
    // The module's aliases go to the deferred declarations.
    EXPECT_EQ(std::string(label_buffer->start, label_buffer->write),
              "#define net$ll_get_values net$l_values\n#define la_net$ll_get_values (&zd_data[net$l_values])\n");
    reset_output_buffers();
    // After the buffers are reset, there is nothing deferred left to write.
    c_emit_deferred_declarations();
    EXPECT_EQ(code_text(), "");
}

// ---------------------------------------------------------------------------
// Structure typedefs and interface tables

TEST_F(CBlocks, NestedStructuresAreWrittenInnermostFirstOnce)
{
    StructureRecord* inner = structure("Inner");
    add_field(inner, "x", TYPE_LONG, 0, 4);
    StructureRecord* middle = structure("Middle", -1);
    add_field(middle, "i", TYPE_STRUCTURE, 0, 4, inner);
    add_field(middle, "q", TYPE_QUAD, 8, 8);
    StructureRecord* outer = structure("Outer", 8);
    add_field(outer, "m", TYPE_STRUCTURE, 0, 16, middle);
    add_field(outer, "i", TYPE_STRUCTURE, 16, 4, inner, 0, 3);
    // "$" in a name becomes "S", and an inline string field is declared void*.
    add_field(outer, "Name$", TYPE_STRING, 32, 8);
    // A fixed string of size 20 uses the type ft_20 and records 20 in fixed_string_size_table.
    add_field(outer, "text", TYPE_FIXED_STRING, 40, 20);
    add_field(outer, "empty", TYPE_BYTE, 60, 1, nullptr, 0, 0);
    inner->size = 4;
    middle->size = 16;
    outer->size = 64;
    // Each emitted structure is marked, so nested types are written once, before the structures
    // that use them. The call for inner then adds nothing.
    c_clear_structure_marks();
    c_emit_structure_declaration(outer);
    c_emit_structure_declaration(inner);
    EXPECT_EQ(code_text(),
              "\n#pragma pack(1)\ntypedef struct s_inner {\nint f_x;\n} s_inner;\n#pragma pack()\n"
              "\ntypedef struct s_middle {\ns_inner f_i;\nquad f_q;\n} s_middle;\n"
              "\n#pragma pack(8)\ntypedef struct s_outer {\ns_middle f_m;\ns_inner f_i[3];\nvoid* f_nameS;\nft_20 f_text;\n"
              "char f_empty[0];\n} s_outer;\n#pragma pack()\n");
    EXPECT_EQ(fixed_string_size_table, std::vector<int32_t>{20});
}

// Union-member fields that share an offset are grouped into one anonymous union: a and b at 0, c
// and d at 4. The map at 62 has no partner, so it is wrapped alone.
TEST_F(CBlocks, EmptyStructuresUnionsPointersAndContainers)
{
    StructureRecord* empty = structure("Nothing", 4);
    StructureRecord* shape = structure("Shape", 1);
    add_field(shape, "a", TYPE_LONG, 0, 4, nullptr, FIELD_UNION_MEMBER);
    add_field(shape, "b", TYPE_FLOAT, 0, 4, nullptr, FIELD_UNION_MEMBER);
    add_field(shape, "c", TYPE_WORD, 4, 2, nullptr, FIELD_UNION_MEMBER);
    add_field(shape, "d", TYPE_BYTE, 4, 1, nullptr, FIELD_UNION_MEMBER);
    // The empty nested structure gets its "{}" typedef first, and the field itself adds no member
    // line.
    add_field(shape, "none", TYPE_STRUCTURE, 6, 0, empty);
    // Pointer fields with a type name become "struct s_shape *". A pointer of a plain type such as
    // LONG becomes integer.
    FieldRecord* next = add_field(shape, "next", TYPE_STRUCTURE, 6, 8, nullptr, FIELD_POINTER);
    next->type_name = const_cast<char*>("Shape");
    add_field(shape, "raw", TYPE_LONG, 14, 8, nullptr, FIELD_POINTER);
    // Container fields take runtime types: zd_list, zd_array<dims> such as zd_array2, and zd_map.
    FieldRecord* list = add_field(shape, "items", TYPE_LIST, 22, 16);
    ListRecord list_record{};
    list->container = &list_record;
    FieldRecord* grid = add_field(shape, "grid", TYPE_ARRAY, 38, 24);
    ArrayRecord grid_record{};
    grid_record.dimension_count = 2;
    grid->container = &grid_record;
    FieldRecord* map = add_field(shape, "index", TYPE_MAP, 62, 8, nullptr, FIELD_UNION_MEMBER);
    MapRecord map_record{};
    map->container = &map_record;
    c_clear_structure_marks();
    c_emit_structure_declaration(shape);
    EXPECT_EQ(code_text(),
              "\n#pragma pack(1)\ntypedef struct s_nothing {} s_nothing;\n#pragma pack()\n"
              "\n#pragma pack(1)\ntypedef struct s_shape {\nunion {\nint f_a;\nfloat f_b;\n};\nunion {\nshort f_c;\nchar f_d;\n};\n"
              "struct s_shape *f_next;\ninteger f_raw;\nzd_list f_items;\nzd_array2 f_grid;\nunion {\nzd_map f_index;\n};\n"
              "} s_shape;\n#pragma pack()\n");
}

// Each interface method becomes a function-pointer member. The object handle comes first as an
// integer. Double-returning methods return double. String-returning methods return void* and take
// an extra "int sbp". The others return integer.
TEST_F(CBlocks, InterfaceMethodTables)
{
    StructureRecord* shape = structure("Shape");
    shape->flags |= STRUCT_INTERFACE;
    InterfaceMethod methods[3]{};
    methods[0].name = const_cast<char*>("Area");
    methods[0].flags = METHOD_RETURNS_DOUBLE;
    methods[1].name = const_cast<char*>("Name");
    methods[1].flags = METHOD_RETURNS_STRING;
    // The 2 in this descriptor shows up as the 2 in "zd_array2 *" for the array parameter.
    ParameterDescriptor two{TYPE_LONG, 2, nullptr, 0};
    ParameterRecord parameters[4]{};
    parameters[0].type = TYPE_LONG;
    parameters[1].type = TYPE_ARRAY;
    parameters[1].element_type = &two;
    parameters[2].type = TYPE_LIST;
    parameters[3].type = TYPE_P_VARIANT;
    methods[2].name = const_cast<char*>("Fill");
    methods[2].parameter_count = 4;
    methods[2].parameters = parameters;
    shape->methods = methods;
    shape->member_count = 3;
    StructureRecord* bare = structure("Bare");
    bare->flags |= STRUCT_INTERFACE;
    c_clear_structure_marks();
    c_emit_interface_declaration(shape);
    // The mark set by the first call makes this second call write nothing.
    c_emit_interface_declaration(shape);
    // An interface without methods gets only a forward typedef of i_bare, plus STRUCT_MARK_8.
    c_emit_interface_declaration(bare);
    EXPECT_EQ(code_text(),
              "\ntypedef struct i_shape {\n"
              "double (*m_area)(integer);\n"
              "void* (*m_name)(integer,int sbp);\n"
              "integer (*m_fill)(integer,int,zd_array2 *,zd_list *,void*);\n"
              "} i_shape;\n"
              "#define s_shape i_shape*\n"
              // Without methods there is no table, but pointers to its
              // objects still need the type.
              "\n"
              "typedef struct i_bare i_bare;\n");
    EXPECT_TRUE(bare->flags & STRUCT_MARK_8);
    EXPECT_TRUE(shape->flags & STRUCT_INTERFACE);
}

TEST_F(CBlocks, UsedMarkingReachesFieldsAndPointerTypes)
{
    StructureRecord* leaf = structure("Leaf");
    add_field(leaf, "label", TYPE_FIXED_STRING, 0, 12);
    StructureRecord* drawable = structure("Drawable");
    drawable->flags |= STRUCT_INTERFACE;
    StructureRecord* tree = structure("Tree");
    add_field(tree, "leaf", TYPE_STRUCTURE, 0, 12, leaf);
    FieldRecord* link = add_field(tree, "self", TYPE_STRUCTURE, 12, 8, nullptr, FIELD_POINTER);
    link->type_name = const_cast<char*>("Tree");
    FieldRecord* view = add_field(tree, "view", TYPE_STRUCTURE, 20, 8, nullptr, FIELD_INTERFACE);
    view->type_name = const_cast<char*>("Drawable");
    StructureRecord* unused = structure("Unused");
    // The caller marks Tree used. c_mark_structure_used then spreads the flag to the nested Leaf
    // and, through the type name, to the interface Drawable.
    tree->flags |= STRUCT_USED;
    c_mark_structure_used(tree);
    // Clearing removes only the emission marks. STRUCT_USED stays, as the checks below show.
    c_clear_structure_marks();
    EXPECT_TRUE(leaf->flags & STRUCT_USED);
    EXPECT_TRUE(drawable->flags & STRUCT_USED);
    EXPECT_FALSE(unused->flags & STRUCT_USED);
    EXPECT_FALSE(tree->flags & STRUCT_MARK_8);
    // Leaf's fixed-string size is recorded while marking, before any typedef is written.
    EXPECT_EQ(fixed_string_size_table, std::vector<int32_t>{12});
    // Forward typedefs are written only for used structures that are not interfaces. Drawable and
    // Unused get none.
    c_emit_structure_typedefs();
    std::string text = code_text();
    EXPECT_NE(text.find("typedef struct s_leaf s_leaf;\n"), std::string::npos);
    EXPECT_NE(text.find("typedef struct s_tree s_tree;\n"), std::string::npos);
    EXPECT_EQ(text.find("s_drawable"), std::string::npos);
    EXPECT_EQ(text.find("s_unused"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Descriptor tables and structure maps

TEST_F(CBlocks, DescriptorTables)
{
    StructureRecord* named = structure("Named");
    add_field(named, "name", TYPE_STRING, 0, 8);
    StructureRecord* mixed = structure("Mixed");
    // The string in a union is not listed, and neither is the LONG "plain". Only n, ns, texts,
    // grid, people and words produce entries.
    add_field(mixed, "u", TYPE_STRING, 0, 8, nullptr, FIELD_UNION_MEMBER);
    add_field(mixed, "n", TYPE_STRUCTURE, 8, 8, named);
    // A static array of 2 structures at 16, each 8 bytes, appears as -2,2,16,8,ms_named.
    add_field(mixed, "ns", TYPE_STRUCTURE, 16, 8, named, 0, 2);
    add_field(mixed, "texts", TYPE_STRING, 32, 8, nullptr, 0, 3);
    FieldRecord* grid = add_field(mixed, "grid", TYPE_ARRAY, 56, 24);
    // The two constant dimension sizes, 3 and 4, follow the array entry on their own lines.
    int64_t bounds[2] = {3, 4};
    ArrayRecord grid_record{};
    grid_record.dimension_count = 2;
    grid_record.element_size = 4;
    grid_record.element_type = TYPE_LONG;
    grid_record.constant_sizes = bounds;
    grid->container = &grid_record;
    FieldRecord* list = add_field(mixed, "people", TYPE_LIST, 80, 16);
    ListRecord list_record{};
    list_record.element_size = 8;
    list_record.element_type = TYPE_STRUCTURE;
    list_record.element_structure = named;
    list->container = &list_record;
    FieldRecord* map = add_field(mixed, "words", TYPE_MAP, 96, 8);
    MapRecord map_record{};
    map_record.element_size = 8;
    map_record.element_type = TYPE_STRING;
    map_record.slot_count = 512;
    map->container = &map_record;
    add_field(mixed, "plain", TYPE_LONG, 104, 4);
    mixed->flags |= STRUCT_NEEDS_INIT | STRUCT_HAS_STRINGS | STRUCT_HAS_ARRAYS | STRUCT_HAS_LISTS | STRUCT_HAS_MAPS;
    c_emit_structure_descriptors();
    EXPECT_EQ(code_text(),
              "static integer ms_s[]={0,-1};\n"
              "static integer ms_named[];\n"
              "static integer ms_mixed[];\n"
              "static integer ms_named[]={\n0,\n-1};\n"
              "static integer ms_mixed[]={\n"
              "-3,8,8,ms_named,\n"
              "-2,2,16,8,ms_named,\n"
              "-2,3,32,8,ms_s,\n"
              "-7,56,2,4,5,0,\n3,\n4,\n"
              "-5,80,8,ms_named,7,\n"
              "-6,96,8,8,ms_s,512,\n"
              "-1};\n")
        << code_text();
    // A structure without a table maps to "0". Plain has no fields and no flags.
    EXPECT_STREQ(c_structure_map_name(named), "ms_named");
    StructureRecord* plain = structure("Plain");
    EXPECT_STREQ(c_structure_map_name(plain), "0");
}

TEST_F(CBlocks, StructureMapsOfFieldsAndInterfaces)
{
    StructureRecord* drawable = structure("Drawable");
    // Only structures flagged STRUCT_MARK_800 get an "sm_<id>" map, so Drawable gives sm_4 and
    // Node gives sm_5.
    drawable->flags |= STRUCT_INTERFACE | STRUCT_MARK_800;
    drawable->id = 4;
    InterfaceMethod methods[2]{};
    methods[0].name = const_cast<char*>("A");
    methods[1].name = const_cast<char*>("B");
    drawable->methods = methods;
    drawable->member_count = 2;
    StructureRecord* node = structure("Node");
    node->id = 5;
    node->flags |= STRUCT_MARK_800;
    add_field(node, "s", TYPE_STRING, 0, 8);
    // The pointer field's type name "Missing" names no structure in the table, but the field still
    // gets its entry at offset 8.
    FieldRecord* lost = add_field(node, "p", TYPE_STRUCTURE, 8, 8, nullptr, FIELD_POINTER);
    lost->type_name = const_cast<char*>("Missing");
    add_field(node, "t", TYPE_FIXED_STRING, 16, 6);
    // The static array of two words adds its count and element size after the offset.
    add_field(node, "w", TYPE_WORD, 22, 2, nullptr, 0, 2);
    c_emit_structure_maps();
    std::string text = code_text();
    EXPECT_EQ(text[0], '\n');
    EXPECT_NE(text.find(
              "unsigned char sm_4[]={\n68,114,97,119,97,98,108,101,0,\n0,\n0,0,0,0,0,0,0,0,\n"
              "133,\n0,0,0,0,\n65,0,\n133,\n8,0,0,0,\n66,0,\n-1};\n"), std::string::npos) << text;
    EXPECT_NE(text.find("unsigned char sm_5[]={\n78,111,100,101,0,\n0,\n0,0,0,0,0,0,0,0,\n"
              "8,\n0,0,0,0,\n115,0,\n"
              "149,\n8,0,0,0,\n112,0,\n"
              "10,\n16,0,0,0,\n116,0,\n6,0,0,0,\n"
              "254,\n3,\n22,0,0,0,\n2,0,0,0,\n2,0,0,0,\n119,0,\n"
              "-1};\n"), std::string::npos)
        << text;
    // The string field made Node's descriptor needed: its slot is patched.
    auto global = fixups(global_fixup_list);
    ASSERT_EQ(global.size(), 1u);
    EXPECT_STREQ(global[0]->array, "sm_5");
    // The 8-byte slot patched with &ms_node starts at offset 6: "Node" and its terminator take 5
    // bytes, followed by one zero byte.
    EXPECT_EQ(global[0]->offset, 6);
    EXPECT_STREQ(global[0]->target, "&ms_node");
    // Emitting maps clears both mark flags again.
    EXPECT_FALSE(node->flags & (STRUCT_MARK_800 | STRUCT_MARK_8));
}

// ---------------------------------------------------------------------------
// Static items and Runtime registration

TEST_F(CBlocks, StaticItemsOfUncalledProceduresAreLeftOut)
{
    // A static list owned by procedure Idle. No call to Idle is recorded, so neither pass writes
    // anything for it.
    data_item_list = create_list(sizeof(DataItem), 0);
    ProcedureRecord idle{};
    idle.entry.key = const_cast<char*>("Idle");
    ListRecord list{};
    auto* item = static_cast<DataItem*>(list_add(data_item_list));
    item->kind = TYPE_LIST;
    item->object = &list;
    item->procedure = &idle;
    // With commented output on, the only text is an empty "// " line.
    commented_output = 1;
    c_emit_static_items();
    c_emit_static_item_inits(current_operand);
    commented_output = 0;
    EXPECT_EQ(code_text(), "// \n");
}

TEST_F(CBlocks, RuntimeKeysAreInternedLiterals)
{
    ModuleRecord ui_record{};
    ui_record.entry.key = const_cast<char*>("Ui");
    ModuleRecord* ui = &ui_record;
    ProcedureRecord tick{};
    tick.entry.key = const_cast<char*>("Tick");
    // A procedure entry interns "Tick()" as _S1 and registers it with its address through
    // ZD_Runtime_AddInteger.
    c_emit_runtime_procedure_entry(main_module, &tick);
    ConstantRecord title{};
    title.entry.key = const_cast<char*>("Title");
    title.flags = constant_flag_string | constant_flag_runtime;
    title.value.text = const_cast<char*>("Hello");
    // A runtime string constant in module Ui interns its key "Ui::#Title" and its value "Hello" as
    // _S2 and _S3.
    c_emit_runtime_constant_entry(ui, &title);
    ConstantRecord limit{};
    limit.entry.key = const_cast<char*>("Limit");
    limit.value.integer_value = -2;
    // An integer constant of the main module uses "#Limit" and the value written directly: -2.
    c_emit_runtime_constant_entry(main_module, &limit);
    // Interned once: the same key gives the same literal.
    no_output_depth = 1;
    // Called again with output off, it reuses _S4, so the table stays at four entries.
    c_emit_runtime_constant_entry(main_module, &limit);
    no_output_depth = 0;
    std::string text = code_text();
    EXPECT_EQ(text.rfind("ZD_Runtime_AddInteger(_S1,&", 0), 0u) << text;
    EXPECT_NE(text.find("\nZD_Runtime_AddString(_S2,_S3);\nZD_Runtime_AddInteger(_S4,-2);\n"), std::string::npos) << text;
    ASSERT_EQ(c_literal_table.size(), 4u);
    EXPECT_EQ(c_literal_table[0].text, "Tick()");
    EXPECT_EQ(c_literal_table[1].text, "Ui::#Title");
    EXPECT_EQ(c_literal_table[2].text, "Hello");
    EXPECT_EQ(c_literal_table[3].text, "#Limit");
}

TEST_F(CBlocks, WithoutRuntimeDeclarationsNothingIsWritten)
{
    c_emit_runtime_procedures();
    c_emit_runtime_constant();
    c_emit_runtime_variable();
    EXPECT_EQ(code_text(), "");
    EXPECT_TRUE(c_literal_table.empty());
}

// ---------------------------------------------------------------------------
// Whole files through the gcc stand-in

namespace {

// Adds a helper that finishes the whole C file and compiles it to an object, so the tests can
// check that the generated declarations are valid C.
class CBlocksFile : public CBlocks {
protected:
    // The finished file compiled to an object by the gcc stand-in; returns
    // its output, empty on success.
    std::string compile(std::string* file_text)
    {
        // c_finish_program reads output_file and console_mode, so the global name is swapped in
        // and then restored.
        saved_output = output_file;
        output_file = const_cast<char*>("prog.exe");
        console_mode = 1;
        c_finish_program(current_operand);
        output_file = saved_output;
        // The file is assembled in order: the head buffer, then the code, then the data array.
        std::string text(head_buffer->start, head_buffer->write);
        text.append(output_buffer_start, output_write_pointer);
        text.append(data_buffer_start, data_write_pointer);
        *file_text = text;
        fs::path folder = fs::temp_directory_path() / ("zandrel_c_blocks_file_" + std::to_string(getpid()));
        fs::create_directories(folder);
        std::ofstream(folder / "zandrel.c") << text;
        std::string gcc = std::string(ZANDREL_HOME) + "/Compilers/gcc/gcc";
        // -fsigned-char matches the "(char *)" reads. The pointer and int-conversion warnings are
        // turned off because tables such as ms_* keep addresses in integer slots.
        std::string command = "cd '" + folder.string() + "' && '" + gcc +
                              "' -O0 -fsigned-char -Wno-incompatible-pointer-types -Wno-int-conversion -c -o Zandrel.obj zandrel.c 2>&1";
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        char buffer[512];
        while (pipe && fgets(buffer, sizeof buffer, pipe)) output += buffer;
        int status = pipe ? pclose(pipe) : -1;
        bool made = fs::exists(folder / "Zandrel.obj");
        // The folder is removed before returning, on success and on failure alike.
        fs::remove_all(folder);
        // Success means exit status 0 and an object file on disk. A silent failure still returns
        // non-empty text, "gcc failed".
        if (status != 0 || !made) return output.empty() ? "gcc failed" : output;
        return "";
    }
    char* saved_output = nullptr;
};

}  // namespace

TEST_F(CBlocksFile, StructuresMapsDescriptorsAndDataCompile)
{
    if (!fs::exists(std::string(ZANDREL_HOME) + "/Compilers/gcc/gcc")) GTEST_SKIP() << "no gcc stand-in";
    StructureRecord* point = structure("Point", -1);
    add_field(point, "x", TYPE_LONG, 0, 4);
    add_field(point, "y", TYPE_DOUBLE, 8, 8);
    StructureRecord* person = structure("Person");
    add_field(person, "name", TYPE_STRING, 0, 8);
    add_field(person, "at", TYPE_STRUCTURE, 8, 16, point);
    FieldRecord* next = add_field(person, "next", TYPE_STRUCTURE, 24, 8, nullptr, FIELD_POINTER);
    next->type_name = const_cast<char*>("Person");
    add_field(person, "code", TYPE_FIXED_STRING, 32, 10);
    add_field(person, "u1", TYPE_LONG, 42, 4, nullptr, FIELD_UNION_MEMBER);
    add_field(person, "u2", TYPE_FLOAT, 42, 4, nullptr, FIELD_UNION_MEMBER);
    FieldRecord* tags = add_field(person, "tags", TYPE_LIST, 46, 16);
    ListRecord tags_record{};
    tags_record.element_size = 8;
    tags_record.element_type = TYPE_STRING;
    tags->container = &tags_record;
    // These flags are set by hand, in place of the frontend. STRUCT_MARK_800 requests Person's
    // structure map.
    person->flags |= STRUCT_USED | STRUCT_NEEDS_INIT | STRUCT_MARK_800 | STRUCT_HAS_LISTS;
    StructureRecord* shape = structure("Shape");
    shape->flags |= STRUCT_INTERFACE | STRUCT_USED;
    InterfaceMethod methods[1]{};
    methods[0].name = const_cast<char*>("Area");
    methods[0].flags = METHOD_RETURNS_DOUBLE;
    shape->methods = methods;
    shape->member_count = 1;
    c_begin_data_section();
    c_data_value(TYPE_LONG, 7);
    emit_data_text(",");
    c_data_literal(TYPE_STRING, "Hi");
    emit_data_text(",");
    // Literal 3 is the null string, so its slot is patched with 0.
    null_string_number = 3;
    c_data_literal_pointer(3);
    emit_data_text("\n");
    std::string text;
    std::string errors = compile(&text);
    EXPECT_EQ(errors, "") << text;
    EXPECT_NE(text.find("typedef struct s_person s_person;\n"), std::string::npos);
    EXPECT_NE(text.find("unsigned char sm_"), std::string::npos);
    // Person's table lists the string at 0 and the string list at 46 (ms_s). Point holds no
    // strings and the union fields are skipped, so neither gets an entry.
    EXPECT_NE(text.find("static integer ms_person[]={\n0,\n-5,46,8,ms_s,8,\n-1};\n"), std::string::npos) << text;
    EXPECT_NE(text.find("#define s_shape i_shape*\n"), std::string::npos);
}
