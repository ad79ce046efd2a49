// Facts both back ends take from the front end: which record is the main
// program, the order of the module table, and a container's entry in a
// procedure's local map.
#include <string>
#include <vector>

#include "frontend/local_maps.h"
#include "frontend/variables.h"
#include "preprocess_test_support.h"

namespace {

using FrontEndFactsTest = PreprocessTest;

const char* const two_modules =
    "DeclareModule Beta\n Global b.l\nEndDeclareModule\nModule Beta\nEndModule\n"
    "DeclareModule Main\nEndDeclareModule\nModule Main\nEndModule\n"
    "Global top.l\n";

// The main program is no module or the ".Main" record, which is main_module:
// no source can declare another record of that name, and a record declared
// outside every section names no module.
TEST_F(FrontEndFactsTest, OnlyTheMainRecordIsTheMainModule)
{
    ASSERT_EQ(compile(two_modules), 0) << printed;
    EXPECT_TRUE(is_main_module(nullptr));
    EXPECT_TRUE(is_main_module(main_module));
    EXPECT_EQ(find_module(".main"), main_module);
    EXPECT_FALSE(is_main_module(find_module("Main")));
    EXPECT_FALSE(is_main_module(find_module("Beta")));
    int main_records = 0;
    for (ModuleRecord* module : modules_in_table_order())
        if (is_main_module(module)) main_records++;
    EXPECT_EQ(main_records, 1);
    EXPECT_EQ(find_variable_scoped("top", false)->module, nullptr);
    ModuleRecord* beta = find_module("Beta");
    ASSERT_NE(beta->variables, nullptr);
    auto* b = reinterpret_cast<VariableRecord*>(hash_find(beta->variables, "v_b"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->module, beta);

    for (const char* section : {"DeclareModule .Main\nEndDeclareModule", "Module .Main\nEndModule", "UseModule .Main",
                                "x = .Main::top"})
        EXPECT_EQ(compile(section), ERROR_SYNTAX) << section;
}

// Every record once, ".Main" among them, in the table's own iteration order,
// and the table's iterator left at its start.
TEST_F(FrontEndFactsTest, ModulesComeInTheTablesOrder)
{
    ASSERT_EQ(compile(two_modules), 0) << printed;
    std::vector<ModuleRecord*> walked;
    hash_reset_iterator(module_table);
    while (HashEntry* entry = hash_next(module_table)) walked.push_back(reinterpret_cast<ModuleRecord*>(entry));
    hash_reset_iterator(module_table);
    hash_next(module_table);
    std::vector<ModuleRecord*> modules = modules_in_table_order();
    EXPECT_EQ(modules, walked);
    EXPECT_EQ(modules.size(), 3u);
    EXPECT_EQ(module_table->iter_current, nullptr);
}

// The entry of a list, map or array: listed when local or shared and not
// threaded; the element type, +0x80 for pointer or interface elements, +0x40
// for a parameter; kind 1 frame, 2 Static, 3 shared.
TEST_F(FrontEndFactsTest, LocalMapEntriesOfContainers)
{
    StructureRecord shape{};
    shape.flags = STRUCT_INTERFACE;
    StructureRecord point{};
    struct Case {
        const char* name;
        uint32_t flags;
        StructureRecord* element;
        bool listed;
        int32_t type;
        LocalMapKind kind;
    };
    const Case cases[] = {
        {"local", CONTAINER_LOCAL, nullptr, true, TYPE_LONG, LOCAL_MAP_FRAME},
        {"static", CONTAINER_STATIC, nullptr, true, TYPE_LONG, LOCAL_MAP_STATIC},
        {"shared global", CONTAINER_SHARED | CONTAINER_GLOBAL, nullptr, true, TYPE_LONG, LOCAL_MAP_SHARED},
        {"shared threaded", CONTAINER_SHARED | CONTAINER_THREADED, nullptr, false, TYPE_LONG, LOCAL_MAP_SHARED},
        {"global not shared", CONTAINER_GLOBAL, nullptr, false, TYPE_LONG, LOCAL_MAP_FRAME},
        {"pointer parameter", CONTAINER_LOCAL | CONTAINER_PARAMETER | CONTAINER_POINTERS, nullptr, true,
         TYPE_LONG + LOCAL_MAP_TYPE_POINTER + LOCAL_MAP_TYPE_PARAMETER, LOCAL_MAP_FRAME},
        {"interfaces", CONTAINER_LOCAL, &shape, true, TYPE_LONG + LOCAL_MAP_TYPE_POINTER, LOCAL_MAP_FRAME},
        {"structures", CONTAINER_LOCAL, &point, true, TYPE_LONG, LOCAL_MAP_FRAME},
    };
    for (const Case& c : cases) {
        ListRecord list{};
        list.flags = c.flags;
        list.element_type = TYPE_LONG;
        list.element_structure = c.element;
        MapRecord map{};
        map.flags = c.flags;
        map.element_type = TYPE_LONG;
        map.element_structure = c.element;
        for (LocalMapEntry entry : {local_map_entry(&list), local_map_entry(&map)}) {
            EXPECT_EQ(entry.listed, c.listed) << c.name;
            if (!c.listed) continue;
            EXPECT_EQ(entry.type, c.type) << c.name;
            EXPECT_EQ(entry.kind, c.kind) << c.name;
        }
    }

    const struct {
        uint32_t flags;
        bool listed;
        int32_t type;
        LocalMapKind kind;
    } arrays[] = {
        {ARRAY_LOCAL, true, TYPE_QUAD, LOCAL_MAP_FRAME},
        {ARRAY_LOCAL | ARRAY_STATIC, true, TYPE_QUAD, LOCAL_MAP_STATIC},
        {ARRAY_SHARED | ARRAY_GLOBAL, true, TYPE_QUAD, LOCAL_MAP_SHARED},
        {ARRAY_SHARED | ARRAY_THREADED, false, 0, LOCAL_MAP_SHARED},
        {ARRAY_GLOBAL, false, 0, LOCAL_MAP_FRAME},
        {ARRAY_LOCAL | ARRAY_PARAMETER | ARRAY_INTERFACES, true,
         TYPE_QUAD + LOCAL_MAP_TYPE_POINTER + LOCAL_MAP_TYPE_PARAMETER, LOCAL_MAP_FRAME},
    };
    for (const auto& c : arrays) {
        ArrayRecord array{};
        array.flags = c.flags;
        array.element_type = TYPE_QUAD;
        LocalMapEntry entry = local_map_entry(&array);
        EXPECT_EQ(entry.listed, c.listed) << c.flags;
        if (!c.listed) continue;
        EXPECT_EQ(entry.type, c.type) << c.flags;
        EXPECT_EQ(entry.kind, c.kind) << c.flags;
    }
}

}  // namespace
