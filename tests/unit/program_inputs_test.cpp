// The program output's inputs taken from the front end: global variables of
// every numeric type, Static items with the type of their variable, the
// liveness of an item, and the data pointer's own symbol.
#include <cstring>
#include <string>

#include "backend_x64/program_output.h"
#include "backend_x64/x64_variables.h"
#include "emit_test_support.h"
#include "frontend/expressions.h"
#include "frontend/statement_dispatcher.h"
#include "frontend/variables.h"

namespace {

// Every test starts from a reset compiler, reset statement state and an empty program output and
// code buffer, so an item or variable left by one test cannot show up in another's
// collect_program_inputs().
class ProgramInputsTest : public EmitterTest {
protected:
    void SetUp() override {
        EmitterTest::SetUp();
        compiler_reset();
        reset_statement_state();
        x64_reset_program_output();
        clear_output();
    }
    // Undoes what the tests change: a test may leave a procedure open or the debugger on, and both
    // change which items the next collection keeps.
    void TearDown() override {
        in_procedure = 0;
        debugger_enabled = 0;
        x64_reset_program_output();
    }

    // Compiles statements, one per line; false at the first error.
    bool compile(const std::string& statements) {
        return compile_statements(statements);
    }

    // Makes the following statements compile as if inside the named procedure, whose lower-cased
    // name builds the Static labels: "MyProc" gives "so_myproc.v_s".
    void enter_procedure(const char* name, int id) {
        in_procedure = 1;
        snprintf(current_procedure_name, sizeof current_procedure_name, "%s", name);
        current_procedure_id = id;
        local_frame_offset = 40;
    }

    // Linear search by exact label. nullptr means the item was left out, and the tests use that to
    // show an item was dropped.
    const StaticDataItem* item(const char* label) const {
        for (const StaticDataItem& entry : program_data_items)
            if (entry.label == label) return &entry;
        return nullptr;
    }

    // -1 stands for a symbol not reserved as a global variable, which no real size can equal.
    int32_t variable_size(const char* symbol) const {
        for (const BssVariable& entry : program_global_variables)
            if (entry.symbol == symbol) return entry.size;
        return -1;
    }

    std::string text;
};

TEST_F(ProgramInputsTest, GlobalVariablesOfEveryNumericTypeWithTheirSizes) {
    // Ten variables are defined and x is created by first use, hence 11 entries. The untyped x
    // gets 8 bytes, like .i and .d.
    ASSERT_TRUE(compile("Define a.b, b.w, c.l, d.q, e.f, g.d, h.i, k.a, m.c, n.u\nx = 1"));
    collect_program_inputs();
    EXPECT_EQ(variable_size("v_a"), 1);
    EXPECT_EQ(variable_size("v_b"), 2);
    EXPECT_EQ(variable_size("v_c"), 4);
    EXPECT_EQ(variable_size("v_d"), 8);
    EXPECT_EQ(variable_size("v_e"), 4);
    EXPECT_EQ(variable_size("v_g"), 8);
    EXPECT_EQ(variable_size("v_h"), 8);
    EXPECT_EQ(variable_size("v_k"), 1);
    EXPECT_EQ(variable_size("v_m"), 2);
    EXPECT_EQ(variable_size("v_n"), 2);
    EXPECT_EQ(variable_size("v_x"), 8);
    EXPECT_EQ(program_global_variables.size(), 11u);
}

TEST_F(ProgramInputsTest, LocalsAndStaticItemsAreNotGlobalVariables) {
    enter_procedure("P", 2);
    // Inside P only the Global g.w becomes a global variable. The local and the Static s go
    // elsewhere, and the Static is found under its procedure-scoped label.
    ASSERT_TRUE(compile("Static s.l = 1\nlocal = 2\nGlobal g.w"));
    collect_program_inputs();
    EXPECT_EQ(variable_size("v_g"), 2);
    EXPECT_EQ(variable_size("v_local"), -1);
    EXPECT_EQ(variable_size("v_s"), -1);
    EXPECT_EQ(program_global_variables.size(), 1u);
    ASSERT_NE(item("so_p.v_s"), nullptr);
}

TEST_F(ProgramInputsTest, StaticItemsTakeTheTypeOfTheirVariable) {
    enter_procedure("MyProc", 4);
    // Six Statics on the first line and the pointer on the second give the seven items checked
    // below.
    ASSERT_TRUE(compile("Static s.w = 3, q.d = 1.5, f.f = 2, b.b = -1, u.q = 4294967296, t$\nStatic *p = 5"));
    collect_program_inputs();
    ASSERT_EQ(program_data_items.size(), 7u);
    EXPECT_EQ(item("so_myproc.v_s")->type, TYPE_WORD);
    EXPECT_EQ(item("so_myproc.v_q")->type, TYPE_DOUBLE);
    EXPECT_EQ(item("so_myproc.v_f")->type, TYPE_FLOAT);
    EXPECT_EQ(item("so_myproc.v_b")->type, TYPE_BYTE);
    EXPECT_EQ(item("so_myproc.v_u")->type, TYPE_QUAD);
    // A string without an initial value gets no start-up assignment.
    ASSERT_NE(item("so_myproc.v_t$"), nullptr);
    EXPECT_EQ(item("so_myproc.v_t$")->type, TYPE_STRING);
    EXPECT_FALSE(item("so_myproc.v_t$")->initialised);
    // A pointer is stored as an integer.
    EXPECT_EQ(item("so_myproc.p_p")->type, TYPE_INTEGER);
    EXPECT_EQ(item("so_myproc.p_p")->value, 5);

    // Written into the data section with their values; the string stays
    // for the bss.
    for (int32_t size : {8, 4, 2, 1}) emit_initialised_data_items(size);
    // The caller runs the sizes from 8 down to 1. Each call writes the initialised items of that
    // size and drops them from program_data_items, so afterwards only the uninitialised string is
    // left. An 8-byte value is written as two dwords, low half first: 4294967296 gives "dd 0, dd
    // 1".
    std::string data = output();
    EXPECT_NE(data.find("so_myproc.v_q dd 0\n dd 1073217536\n"), std::string::npos) << data;
    EXPECT_NE(data.find("so_myproc.v_u dd 0\n dd 1\n"), std::string::npos) << data;
    EXPECT_NE(data.find("so_myproc.p_p dd 5\n dd 0\n"), std::string::npos) << data;
    EXPECT_NE(data.find("so_myproc.v_f dd 1073741824\n"), std::string::npos) << data;
    EXPECT_NE(data.find("so_myproc.v_s dw 3\n"), std::string::npos) << data;
    EXPECT_NE(data.find("so_myproc.v_b db -1\n"), std::string::npos) << data;
    ASSERT_EQ(program_data_items.size(), 1u);
    EXPECT_EQ(program_data_items[0].label, "so_myproc.v_t$");
}

TEST_F(ProgramInputsTest, ItemsOfUnusedProceduresAreLeftOut) {
    enter_procedure("P", 2);
    ASSERT_TRUE(compile("Static a.l = 1, b.l = 2, c.l = 3, d.l = 4"));
    // Each owner record differs only in use_count or flags, and the loop below gives them in list
    // order to a, b, c and d. Only b, with a use count, and c, with flags 0x1000, keep their
    // items; d, with flags 0x5000, loses its item like a.
    ProcedureRecord unused{}, called{}, exported{}, declared{};
    called.use_count = 1;
    exported.flags = 0x1000;
    declared.flags = 0x5000;
    ProcedureRecord* owners[] = {&unused, &called, &exported, &declared};
    int i = 0;
    for (ListNode* node = data_item_list->first; node; node = node->next)
        reinterpret_cast<DataItem*>(node)->procedure = owners[i++];
    collect_program_inputs();
    EXPECT_EQ(item("so_p.v_a"), nullptr);
    EXPECT_NE(item("so_p.v_b"), nullptr);
    EXPECT_NE(item("so_p.v_c"), nullptr);
    EXPECT_EQ(item("so_p.v_d"), nullptr);

    // With the debugger on, the same four items are all kept, whatever their owners.
    x64_reset_program_output();
    debugger_enabled = 1;
    collect_program_inputs();
    EXPECT_EQ(program_data_items.size(), 4u);
}

TEST_F(ProgramInputsTest, DataPointerUsesTheProgramsOwnQword) {
    // The pointer is a global integer whose operand names ZD_DataPointer directly, without the v_
    // prefix that other globals get.
    VariableRecord* pointer = declare_data_pointer_variable();
    ASSERT_NE(pointer, nullptr);
    EXPECT_EQ(pointer->flags, VAR_DATA_POINTER | VAR_GLOBAL);
    EXPECT_EQ(pointer->type, TYPE_INTEGER);
    EXPECT_STREQ(x64_format_variable_operand(pointer), "qword [ZD_DataPointer]");
    // Visible in a procedure as a Global variable, and never reserved twice.
    enter_procedure("P", 2);
    ASSERT_TRUE(compile("ZD_DataPointer = 0"));
    // Inside a procedure the name resolves to the same global symbol. The collection that follows
    // reserves nothing for it, because the file supplies ZD_DataPointer itself.
    EXPECT_EQ(output(), " MOV qword [ZD_DataPointer],0\n");
    collect_program_inputs();
    EXPECT_TRUE(program_global_variables.empty());
}

}  // namespace
