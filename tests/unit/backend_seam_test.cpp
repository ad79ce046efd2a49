// Both back ends give every entry of the seam: the shared code calls them
// without testing them, so an entry left null would crash a compilation
// (or, with a test, silently write nothing in one back end).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "backend_c/c_arrays.h"
#include "backend_c/c_backend.h"
#include "backend_c/c_expression_texts.h"
#include "backend_x64/emit_arrays.h"
#include "backend_x64/x64_backend.h"
#include "backend_x64/x64_globals.h"
#include "c_test_support.h"
#include "core/backend_hooks.h"
#include "core/core_globals.h"
#include "frontend/arrays.h"
#include "frontend/data_sections.h"
#include "frontend/interface_calls.h"
#include "frontend/lists_maps.h"
#include "frontend/structure_fields.h"
#include "frontend/symbols.h"

namespace {

// The tables hold pointers, and a few integers; each integer shares its
// pointer-sized word with padding only. Every word other than the listed
// integers' must be set, so an entry added to a table and left out of a
// back end's is found without this test knowing its name (an integer
// entry added to BackendHooks goes into `integer_entries`).
template <typename Table>
void expect_every_entry_set(const Table& table, const char* label, std::initializer_list<size_t> integer_offsets = {})
{
    static_assert(sizeof(Table) % sizeof(void*) == 0, "a table of pointer-sized words");
    const char* bytes = reinterpret_cast<const char*>(&table);
    for (size_t offset = 0; offset < sizeof(Table); offset += sizeof(void*)) {
        bool integer = false;
        for (size_t skipped : integer_offsets) integer = integer || skipped / sizeof(void*) == offset / sizeof(void*);
        if (integer) continue;
        void* word = nullptr;
        std::memcpy(&word, bytes + offset, sizeof word);
        EXPECT_NE(word, nullptr) << label << ": the entry at byte " << offset << " is null";
    }
}

const std::initializer_list<size_t> integer_entries = {
    offsetof(BackendHooks, backend_constant),
    offsetof(BackendHooks, inline_lines_are_c),
    offsetof(BackendHooks, outer_label_jumps),
};

void expect_complete(const BackendHooks& hooks)
{
    std::string name = hooks.name;
    expect_every_entry_set(hooks, name.c_str(), integer_entries);
    expect_every_entry_set(*hooks.arrays, (name + " arrays").c_str());
    expect_every_entry_set(*hooks.data, (name + " data").c_str());
    expect_every_entry_set(*hooks.fields, (name + " fields").c_str());
    expect_every_entry_set(*hooks.lists_maps, (name + " lists and maps").c_str());
    expect_every_entry_set(*hooks.interfaces, (name + " interfaces").c_str());
}

TEST(BackendSeam, BothTablesGiveEveryEntry)
{
    expect_complete(x64_backend_hooks);
    expect_complete(c_backend_hooks);
}

TEST(BackendSeam, ANullEntryIsFound)
{
    BackendHooks table = x64_backend_hooks;
    table.emit_goto = nullptr;
    EXPECT_NONFATAL_FAILURE(expect_every_entry_set(table, "probe", integer_entries), "is null");
}

// Every function that fills an entry is named after it: the back end's
// prefix and the entry ("x64_emit_goto", "c_emit_goto"), so that a search
// for an entry finds both fillers. The tables are read from the sources:
// the ".<entry> = <value>," lines between "const <table type> <name> = {"
// and "};". A value that is a text, a number or another table (after "&"),
// and the three entries that hold data, are no functions.
struct SeamEntryNames {
    int checked = 0;
    std::vector<std::string> misnamed;  // "<entry> = <function>"
};

void check_seam_entry_names(const std::string& source, const std::string& prefix, SeamEntryNames& names)
{
    static const char* const table_types[] = {"BackendHooks", "ArrayHooks", "DataHooks", "FieldHooks", "ListMapHooks",
                                              "InterfaceCallHooks"};
    static const char* const data_entries[] = {"own_message_texts", "standby_version", "label_symbol_heads"};
    std::istringstream in(source);
    std::string line;
    bool in_table = false;
    while (std::getline(in, line)) {
        if (!in_table) {
            for (const char* type : table_types)
                in_table = in_table || (line.rfind("const " + std::string(type) + " ", 0) == 0 && line.back() == '{');
            continue;
        }
        if (line == "};") {
            in_table = false;
            continue;
        }
        size_t dot = line.find_first_not_of(' ');
        size_t equals = line.find(" = ");
        if (dot == std::string::npos || line[dot] != '.' || equals == std::string::npos) continue;
        std::string entry = line.substr(dot + 1, equals - dot - 1);
        std::string value = line.substr(equals + 3);
        if (!value.empty() && value.back() == ',') value.pop_back();
        bool data = value.empty() || value[0] == '"' || value[0] == '&' || (value[0] >= '0' && value[0] <= '9');
        for (const char* name : data_entries) data = data || entry == name;
        if (data) continue;
        names.checked++;
        if (value != prefix + entry) names.misnamed.push_back(entry + " = " + value);
    }
}

SeamEntryNames seam_entry_names_of(const char* folder, const std::string& prefix)
{
    SeamEntryNames names;
    for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(ZANDREL_SOURCE_DIR) / folder)) {
        if (file.path().extension() != ".cpp") continue;
        std::ifstream in(file.path());
        std::stringstream text;
        text << in.rdbuf();
        check_seam_entry_names(text.str(), prefix, names);
    }
    return names;
}

TEST(BackendSeam, EveryEntryIsFilledByAFunctionNamedAfterIt)
{
    SeamEntryNames x64 = seam_entry_names_of("backend_x64", "x64_");
    SeamEntryNames c = seam_entry_names_of("backend_c", "c_");
    EXPECT_EQ(x64.misnamed, std::vector<std::string>());
    EXPECT_EQ(c.misnamed, std::vector<std::string>());
    // Every entry was read: each takes one pointer-sized word, and sixteen
    // of the main table hold data (six texts, the name among them, three
    // integers, the message table, the label symbol heads and the five
    // sub-tables).
    constexpr size_t data_words = 16;
    constexpr size_t entries = (sizeof(BackendHooks) + sizeof(ArrayHooks) + sizeof(DataHooks) + sizeof(FieldHooks) +
                                sizeof(ListMapHooks) + sizeof(InterfaceCallHooks)) / sizeof(void*) - data_words;
    EXPECT_EQ(size_t(x64.checked), entries);
    EXPECT_EQ(size_t(c.checked), entries);

    SeamEntryNames probe;
    check_seam_entry_names("const DataHooks probe = {\n    .emit_swap = x64_emit_swap,\n    .emit_include_binary = "
                           "emit_include_binary,\n    .name = \"x64\",\n};\n    .emit_goto = emit_goto,\n",
                           "x64_", probe);
    EXPECT_EQ(probe.checked, 2);
    EXPECT_EQ(probe.misnamed, std::vector<std::string>{"emit_include_binary = emit_include_binary"});
}

// The array entries that must write: each is called on a global Integer
// array with a constant index or size as the front end calls it, and the
// names of those that left neither code in the output nor text behind are
// returned. An entry that wrote nothing would leave an element without its
// operand or a Dim without its code.
std::string array_entries_that_wrote_nothing(const ArrayHooks& hooks)
{
    static char name[] = "grid";
    ArrayRecord array{};
    array.name = name;
    array.flags = ARRAY_GLOBAL;
    array.element_type = TYPE_INTEGER;
    array.element_size = 8;
    array.dimension_count = 1;
    std::string silent;
    auto output_size = [] { return output_write_pointer - output_buffer_start; };
    auto expect_written = [&](const char* entry, auto call) {
        auto before = output_size();
        std::string text = call();
        if (output_size() == before && text.empty()) silent += std::string(entry) + " ";
    };
    auto constant_operand = [](int64_t value) {
        current_operand.kind = OPERAND_CONSTANT;
        current_operand.flags = 0;
        current_operand.constant = value;
        std::snprintf(current_operand.text, sizeof current_operand.text, "%lld", static_cast<long long>(value));
    };
    expect_written("format_whole_array", [&] { return std::string(hooks.format_whole_array(&array)); });
    for (int32_t dimensions : {1, 2}) {
        array.dimension_count = dimensions;
        ElementAccess access{};
        access.array = &array;
        access.register_index = evaluation_registers.top;
        std::string label = dimensions == 1 ? "take_element_index" : "take_element_index (2 dimensions)";
        bool took_every_index = true;
        for (access.index = 1; access.index <= dimensions; access.index++) {
            hooks.open_element_index(&access);
            constant_operand(access.index);
            access.last = access.index == dimensions;
            auto before = output_size();
            std::string place = access.place;
            hooks.take_element_index(current_operand, expression_mode, &access);
            took_every_index = took_every_index && (output_size() != before || access.place != place);
        }
        if (!took_every_index) silent += label + " ";
        expect_written("format_element", [&] { return std::string(hooks.format_element(&access, 8)); });
    }
    ArrayDimensions sizes{};
    sizes.array = &array;
    sizes.count = 1;
    sizes.position = 1;
    sizes.single_count = -1;
    array.dimension_count = 1;
    expect_written("keep_single_size", [&] {
        current_operand.kind = OPERAND_VARIABLE;
        current_operand.flags = 0;
        std::snprintf(current_operand.text, sizeof current_operand.text, "qword [v_n]");
        hooks.keep_single_size(current_operand, expression_mode, &sizes);
        return sizes.single_size;
    });
    sizes.single_count = 10;
    expect_written("write_dimensions", [&] {
        hooks.write_dimensions(current_operand, &sizes);
        return std::string();
    });
    array.dimension_count = 2;
    sizes.count = 2;
    sizes.size_constant = 1;
    sizes.size_count = 3;
    expect_written("store_dimension_size", [&] {
        hooks.store_dimension_size(current_operand, expression_mode, &sizes);
        return std::string();
    });
    debugger_code = 1;
    expect_written("check_redim_size", [&] {
        hooks.check_redim_size(current_operand, expression_mode, &sizes);
        return std::string();
    });
    debugger_code = 0;
    expect_written("emit_free_array", [&] {
        hooks.emit_free_array(&array);
        return std::string();
    });
    return silent;
}

class ArraySeamTest : public CBackendTest {};

TEST_F(ArraySeamTest, EntriesThatMustWriteDoInBothBackEnds)
{
    install_backend(&x64_backend_hooks);
    EXPECT_EQ(array_entries_that_wrote_nothing(x64_array_hooks), "");
    install_backend(&c_backend_hooks);
    EXPECT_EQ(array_entries_that_wrote_nothing(c_array_hooks), "");
}

TEST_F(ArraySeamTest, AnEntryThatWritesNothingIsNamed)
{
    install_backend(&c_backend_hooks);
    ArrayHooks table = c_array_hooks;
    table.store_dimension_size = [](CurrentOperand&, uint32_t, ArrayDimensions*) {};
    table.format_element = [](ElementAccess*, int32_t) { return ""; };
    table.take_element_index = [](CurrentOperand&, uint32_t, ElementAccess*) {};
    EXPECT_EQ(array_entries_that_wrote_nothing(table),
              "take_element_index format_element take_element_index (2 dimensions) format_element store_dimension_size ");
}

// The C back end keeps an assignment's target while the right side is
// compiled (a call there reads its address first), until it is dropped.
TEST(BackendSeam, TheCBackEndKeepsATargetUntilItIsDropped)
{
    CurrentOperand target{};
    std::strcpy(target.text, "a[v_i]");
    EXPECT_EQ(c_array_hooks.emit_save_element_address(target), 1);
    EXPECT_TRUE(c_kept_target.open);
    EXPECT_EQ(c_kept_target.text, "a[v_i]");
    c_array_hooks.emit_reload_element_address();
    c_array_hooks.emit_drop_element_address();
    EXPECT_FALSE(c_kept_target.open);
}

// The evaluation places behind the seam. x64 takes an index register as it
// takes a value's, refuses a call while rax holds a live value and puts the
// current value's register back after a look-ahead; C keeps an index in its
// text (no slot taken) and never refuses a call.
class EvaluationPlaceSeamTest : public CBackendTest {};

TEST_F(EvaluationPlaceSeamTest, IndexPlacesCallsAndLookAheads)
{
    const BackendHooks& x64 = x64_backend_hooks;
    x64.reset_expression_state();
    x64.reset_evaluation_places();
    // A free r15 is taken again; below a live value the next register.
    EXPECT_EQ(x64.take_index_place(MODE_INTEGER), REGISTER_R15);
    evaluation_registers.live[REGISTER_R15] = 1;
    EXPECT_EQ(x64.take_index_place(MODE_INTEGER), REGISTER_R14);
    x64.release_index_place(MODE_INTEGER);
    EXPECT_EQ(evaluation_registers.top, REGISTER_R15);
    // A float value takes an x87 register, no evaluation register.
    EXPECT_EQ(x64.take_index_place(MODE_DOUBLE), REGISTER_R15);
    x64.release_index_place(MODE_DOUBLE);

    // The look-ahead's place is put back only when asked for.
    EvaluationState state{};
    x64.save_evaluation_state(&state);
    evaluation_registers.top = REGISTER_RAX;
    x64.restore_evaluation_state(&state, 0);
    EXPECT_EQ(evaluation_registers.top, REGISTER_RAX);
    x64.restore_evaluation_state(&state, EVALUATION_RESTORE_PLACE);
    EXPECT_EQ(evaluation_registers.top, REGISTER_R15);

    // rax live under the current value: a call would overwrite it.
    EXPECT_EQ(x64.call_overwrites_value(), 0);
    evaluation_registers.top = REGISTER_RAX;
    evaluation_registers.live[REGISTER_RAX] = 1;
    EXPECT_EQ(x64.call_overwrites_value(), 1);
    // A statement's value starts at r15 again; a reset frees every register.
    x64.restart_evaluation_places();
    EXPECT_EQ(evaluation_registers.top, REGISTER_R15);
    EXPECT_EQ(evaluation_registers.live[REGISTER_RAX], 1);
    x64.reset_evaluation_places();
    EXPECT_EQ(evaluation_registers.live[REGISTER_RAX], 0);
    EXPECT_EQ(error_number, 0);

    // Five live values: the fifth has no register.
    for (int i = 0; i < 5; i++) {
        int32_t r = x64.take_index_place(MODE_INTEGER);
        if (!error_number) evaluation_registers.live[r] = 1;
    }
    EXPECT_EQ(error_number, ERROR_OUT_OF_CPU_REGISTERS);
    error_number = 0;

    const BackendHooks& c = c_backend_hooks;
    c_reset_expression_slots();
    int32_t slot = c_current_slot;
    EXPECT_EQ(c.take_index_place(MODE_INTEGER), C_INDEX_PLACE);
    EXPECT_EQ(c_current_slot, slot);
    EXPECT_EQ(c_slot_stack_depth, 0);
    c.release_index_place(MODE_INTEGER);
    EXPECT_EQ(c.call_overwrites_value(), 0);
    EXPECT_EQ(error_number, 0);
}

}  // namespace
