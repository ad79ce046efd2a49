// Golden C lines of procedures and calls through the dispatcher and the C
// back end: C names, prototype lines, the function around a body, the
// results of ProcedureReturn, calls with hoisted, default and nested
// arguments and their "r<n>" results. Every function and call fragment is
// also compiled by clang for the Windows target.
#include <string>

#include "backend_c/c_calls.h"
#include "backend_c/c_procedures.h"
#include "backend_c/c_strings.h"
#include "backend_c/c_type_names.h"
#include "c_test_support.h"
#include "frontend/blocks.h"
#include "frontend/modules.h"
#include "frontend/procedures.h"

namespace {

// Declarations that the generated functions use but the C back end writes elsewhere: the quad,
// uquad and integer typedefs, the SYS_BankerRound macros over an x87 rounding helper, and the
// string routines called by a procedure's start, end and string returns. compile_with_clang puts
// this text first, so every typedef and prototype comes before the procedure prototypes and
// function bodies that use them.
const char* const c_prelude =
    "typedef long long quad;\n"
    "typedef unsigned long long uquad;\n"
    "typedef quad integer;\n"
    "static inline long long zd_llrint(long double x) { long long out; __asm__ __volatile__(\"fldt %1\\n\" \"fistpll %0\" : "
    "\"=m\" (out) : \"m\" (x)); return out; }\n"
    "#define SYS_BankerRound(x) zd_llrint(x)\n"
    "#define SYS_BankerRoundQuad(x) zd_llrint(x)\n"
    "extern integer ZD_StringBasePosition;\n"
    "void SYS_PushStringBasePosition(void);\n"
    "void SYS_CopyString(const void *String);\n"
    "void *SYS_PopStringBasePositionValueNoUpdate(void);\n"
    "integer SYS_PopStringBasePosition(void);\n"
    "void SYS_FastAllocateString4(void **Address, const void *String);\n"
    "void SYS_FreeString(void *String);\n";

// Every test starts from a fresh compiler through restart. Tests that compile several programs
// call restart between them, so result locals such as r0, selector names and the prototype list
// start again.
class CProcedureTest : public CBackendTest {
protected:
    void SetUp() override {
        CBackendTest::SetUp();
        restart();
    }
    // The base TearDown runs first. The two flags are cleared afterwards so that a test which
    // ended inside a procedure, or with explicit mode on, does not pass that state to the next
    // test.
    void TearDown() override {
        CBackendTest::TearDown();
        in_procedure = 0;
        explicit_enabled = 0;
    }

    // The order matters: compiler_reset frees the compilation heap, so each back-end reset after
    // it rebuilds lists that would otherwise point into freed memory. Output and errors are
    // cleared last, so a test sees only what its own compile writes.
    void restart() {
        compiler_reset();
        // The back end's lists were in the compilation heap just freed.
        c_reset_program_output();
        reset_statement_state();
        c_reset_expression_state();
        c_reset_procedure_state();
        c_reset_call_state();
        c_reset_string_state();
        clear_output();
        clear_error_state();
    }

    // Compiles the statements (one per line); returns the main code written
    // by the last one, or "error <n>".
    std::string compile(const std::string& statements) {
        // Holds the main code of the most recent line. A line inside a procedure sets it to "",
        // because that code goes to the procedure's own buffer.
        std::string last;
        bool in_main = true;
        // compile_each_line calls the first lambda before each line (its int32_t argument is
        // unused) and the second after it. A non-empty return is the failure text, and it is
        // returned in place of the code.
        std::string failure = compile_each_line(
            statements,
            [&](int32_t) {
                // A procedure's body stays in its own buffer.
                in_main = open_procedure() == nullptr;
                // Clearing before every main line is why last holds only the final statement's
                // code. For "x = 1\nx = Pick(x + 1)", only the lines of the second statement come
                // back.
                if (in_main) clear_output();
            },
            [&] { last = in_main ? output() : ""; });
        return failure.empty() ? last : failure;
    }

    // The function text of a compiled procedure.
    static std::string function_text(const char* name) {
        // An unknown name, or a procedure with no code buffer such as one only declared, gives "".
        // DeclareWritesNoFunction relies on this.
        ProcedureRecord* procedure = find_procedure(name);
        if (!procedure || !procedure->code_buffer) return "";
        // The function text runs from the buffer's start to its current write position.
        return std::string(procedure->code_buffer->start, procedure->code_buffer->write);
    }

    std::string globals() {
        // These are the global declarations, such as v_x, that the main fragments given to clang
        // refer to.
        return written_by([] { emit_variable_declarations(true); });
    }

    // clang on the prototypes, the functions and a main fragment; "" when
    // it compiles.
    static std::string compile_with_clang(const std::string& top, const std::string& code) {
        // The prelude comes first, then the prototypes collected while compiling, then the
        // caller's functions. The code argument becomes the body of the main fragment.
        return clang_messages_for_fragment(c_prelude + c_prototypes_text + top, code);
    }
};

// ---------------------------------------------------------------------------
// Names and prototype lines

TEST_F(CProcedureTest, NamesAreLowerCasedAndPrefixedByTheirModule) {
    ProcedureRecord procedure = {};
    char name[] = "Test_2$";
    procedure.entry.key = name;
    // Without a module, the name is the lower-cased key after "f_", with "$", digits and the
    // underscore kept.
    EXPECT_STREQ(c_procedure_name(&procedure), "f_test_2$");
    ModuleRecord module = {};
    char module_name[] = "Tools";
    module.entry.key = module_name;
    procedure.module = &module;
    // With a module, its lower-cased name and "X" come before the procedure's own name.
    EXPECT_STREQ(c_procedure_name(&procedure), "toolsXf_test_2$");
    EXPECT_STREQ(c_prototype_name(&procedure), "toolsXf_test_2$");
}

TEST_F(CProcedureTest, StringResultsTakeTheCallersBasePosition) {
    ProcedureRecord procedure = {};
    char name[] = "Text";
    procedure.entry.key = name;
    // A procedure returning a string returns void* and takes the trailing int sbp. Since it is not
    // exported, it is static.
    procedure.flags = PROC_DECLARED | PROC_RETURNS_STRING;
    EXPECT_EQ(c_procedure_prototype_text(&procedure), "static void* f_text(int sbp);");
    // An exported procedure never takes the hidden parameter and is not static.
    procedure.flags |= PROC_DLL;
    EXPECT_EQ(c_procedure_prototype_text(&procedure), "void* f_text();");
    // Nor is one that Runtime registers.
    procedure.flags = PROC_DECLARED;
    // Only second_flags marks this one. With no string flag left, the result type falls back to
    // integer.
    procedure.second_flags = PROC_SECOND_RUNTIME;
    EXPECT_EQ(c_procedure_prototype_text(&procedure), "integer f_text();");
    // Compiling a real procedure fills c_prototypes_text, and its parameters appear before sbp.
    EXPECT_EQ(compile("Procedure.s Join(a, b)\nEndProcedure"), "");
    EXPECT_EQ(c_prototypes_text, "static void* f_join(integer v_a,integer v_b,int sbp);\n");
}

TEST_F(CProcedureTest, PrototypeLinesByParameterType) {
    // There is one parameter of every type suffix: .b char, .w short, .l int, .q quad, .f float,
    // .d double, .s void*, the pointer *p as integer under the p_ prefix, .a unsigned char, and .u
    // and .c both unsigned short. The .d result makes the function return double.
    EXPECT_EQ(compile("Procedure.d Mix(a.b, b.w, c.l, d.q, e.f, f.d, g.s, *p, h.a, i.u, j.c)\nEndProcedure"), "");
    EXPECT_EQ(c_prototypes_text,
              "static double f_mix(char v_a,short v_b,int v_c,quad v_d,float v_e,double v_f,void* v_g,integer p_p,"
              "unsigned char v_h,unsigned short v_i,unsigned short v_j);\n");
    // An empty main fragment is enough; clang checks the function against its prototype.
    EXPECT_EQ(compile_with_clang(function_text("Mix"), ""), "");
}

// ---------------------------------------------------------------------------
// The function around a body

TEST_F(CProcedureTest, FunctionHeadLocalsAndCommonExit) {
    // b is a local created by assignment, so it is declared at the head of the function with the
    // result local r.
    EXPECT_EQ(compile("Procedure.l Twice(a)\nb = a * 2\nProcedureReturn b\nEndProcedure"), "");
    // Every function takes this shape. The result local r starts at 0 and each local is declared
    // with =0. ProcedureReturn stores into r and jumps to end. The r=0 after the body is what a
    // run that falls off the end returns, and only the end label reaches return r.
    EXPECT_EQ(function_text("Twice"),
              "static int f_twice(integer v_a) {\n"
              "int r=0;\n"
              "integer v_b=0;\n"
              "v_b=((quad)((uquad)v_a*2LL));\n"
              "r=v_b;\n"
              "goto end;\n"
              "r=0;\n"
              "end:\n"
              "return r;\n"
              "}\n");
    // The prototype is the function head ending in ";" instead of a body.
    EXPECT_EQ(c_prototypes_text, "static int f_twice(integer v_a);\n");
    EXPECT_EQ(compile_with_clang(function_text("Twice"), ""), "");
}

// A local whose address is taken may be changed through the address: it is
// declared volatile; the other locals are not.
TEST_F(CProcedureTest, LocalWhoseAddressIsTakenIsVolatile) {
    // Only x has its address taken, with @x. y is written but never addressed, so only x is
    // expected to be volatile.
    EXPECT_EQ(compile("Procedure Poke()\nx.l = 5\ny.l = 1\n*p = @x\nEndProcedure"), "");
    std::string text = function_text("Poke");
    EXPECT_NE(text.find("\nvolatile int v_x=0;\nint v_y=0;\n"), std::string::npos) << text;
    EXPECT_EQ(compile_with_clang(text, ""), "");
}

// The function first sets the string base position from sbp, then gives t its own copy by
// allocating into its own address. A ProcedureReturn without a value returns the empty string
// built by push, copy and pop. The copy is freed after end, which every exit passes through.
TEST_F(CProcedureTest, StringParametersAreCopiedAndEmptyStringIsTheDefault) {
    EXPECT_EQ(compile("Procedure.s Echo(t.s)\nProcedureReturn\nEndProcedure"), "");
    EXPECT_EQ(function_text("Echo"),
              "static void* f_echo(void* v_t,int sbp) {\n"
              "void* r=0;\n"
              "ZD_StringBasePosition=sbp;\n"
              "SYS_FastAllocateString4(&v_t,v_t);\n"
              "SYS_PushStringBasePosition();\n"
              "SYS_CopyString(\"\\0\");\n"
              "r=SYS_PopStringBasePositionValueNoUpdate();\n"
              "goto end;\n"
              "SYS_PushStringBasePosition();\n"
              "SYS_CopyString(\"\\0\");\n"
              "r=SYS_PopStringBasePositionValueNoUpdate();\n"
              "end:\n"
              "SYS_FreeString(v_t);\n"
              "return r;\n"
              "}\n");
    EXPECT_EQ(compile_with_clang(function_text("Echo"), ""), "");
}

// The expressions are computed in long double. An integer result rounds through SYS_BankerRound
// and a quad result through SYS_BankerRoundQuad. A double result takes the value as it is, and a
// float procedure returning a float variable needs no conversion.
TEST_F(CProcedureTest, FloatValuesAreRoundedIntoIntegerResults) {
    EXPECT_EQ(compile("Procedure I(x.d)\nProcedureReturn x / 2\nEndProcedure"), "");
    EXPECT_NE(function_text("I").find("r=SYS_BankerRound(((long double)v_x/2.0));\n"), std::string::npos);
    EXPECT_EQ(compile("Procedure.q Q(x.d)\nProcedureReturn x * 3\nEndProcedure"), "");
    EXPECT_NE(function_text("Q").find("r=SYS_BankerRoundQuad(((long double)v_x*3.0));\n"), std::string::npos);
    EXPECT_EQ(compile("Procedure.d D(x.d)\nProcedureReturn x * 3\nEndProcedure"), "");
    EXPECT_NE(function_text("D").find("r=((long double)v_x*3.0);\n"), std::string::npos);
    EXPECT_EQ(compile("Procedure.f F(x.f)\nProcedureReturn x\nEndProcedure"), "");
    EXPECT_NE(function_text("F").find("r=v_x;\n"), std::string::npos);
    EXPECT_EQ(compile_with_clang(function_text("I") + function_text("Q") + function_text("D") + function_text("F"), ""),
              "");
}

TEST_F(CProcedureTest, ProcedureReturnFreesTheOpenStringSelectorsOuterFirst) {
    // Two nested Select blocks on strings are still open when ProcedureReturn runs.
    EXPECT_EQ(compile("Procedure P(a$, b$)\nSelect a$\nCase \"x\"\nSelect b$\nCase \"y\"\nProcedureReturn 7\n"
                      "EndSelect\nEndSelect\nEndProcedure"),
              "");
    std::string text = function_text("P");
    // Both selector copies are freed before r is set: zd_select1, of the outer Select, before
    // zd_select2.
    EXPECT_NE(text.find("SYS_FreeString(zd_select1);\nSYS_FreeString(zd_select2);\nr=7;\n"), std::string::npos) << text;
}

TEST_F(CProcedureTest, DeclareWritesNoFunction) {
    // A Declare alone writes no prototype line and leaves no function text.
    EXPECT_EQ(compile("Declare Later(n)"), "");
    EXPECT_EQ(c_prototypes_text, "");
    EXPECT_EQ(function_text("Later"), "");
}

// ---------------------------------------------------------------------------
// Calls

TEST_F(CProcedureTest, ComplexArgumentsAreHoistedAndDefaultsFilledIn) {
    // b and c have defaults, so a call with one argument must fill in 10 and 0.5.
    const char* procedure = "Procedure Pick(a, b = 10, c.d = 0.5)\nProcedureReturn a + b\nEndProcedure\nx = 1\n";
    std::string code = compile(std::string(procedure) + "x = Pick(x + 1)");
    // x + 1 is not a plain operand, so it is computed into the local p0, cast to integer, before
    // the call. The call's result goes to r0, which the assignment then reads.
    EXPECT_EQ(code, "integer p0=(integer)((quad)((uquad)v_x+1));\ninteger r0=f_pick(p0,10,0.5);\nv_x=r0;\n");
    EXPECT_EQ(compile_with_clang(function_text("Pick") + globals(), code), "");
    // restart makes the second program number its locals from r0 again.
    restart();
    code = compile(std::string(procedure) + "x = Pick(x, -2, 3.0)");
    // Plain operands and literals are passed in place, and the given -2 and 3.0 replace the
    // defaults.
    EXPECT_EQ(code, "integer r0=f_pick(v_x,-2,3.0);\nv_x=r0;\n");
}

TEST_F(CProcedureTest, NestedCallsAreStoredInnermostFirst) {
    const char* procedure = "Procedure Inc(a)\nProcedureReturn a + 1\nEndProcedure\nx = 1\n";
    // Inc(Inc(x)) is stored innermost first: r0 is Inc(x), r1 is Inc(r0) and r2 is Inc(2). The
    // multiplication then reads r1 and r2.
    std::string code = compile(std::string(procedure) + "x = Inc(Inc(x)) * Inc(2)");
    EXPECT_EQ(code,
              "integer r0=f_inc(v_x);\n"
              "integer r1=f_inc(r0);\n"
              "integer r2=f_inc(2);\n"
              "v_x=((quad)((uquad)r1*(uquad)r2));\n");
    EXPECT_EQ(compile_with_clang(function_text("Inc") + globals(), code), "");
}

TEST_F(CProcedureTest, FloatArgumentsForIntegerParametersAreRounded) {
    const char* procedure = "Procedure.d Scale(n, f.f)\nProcedureReturn n * f\nEndProcedure\nd.d = 2.5\n";
    // n is an integer parameter and d is a double, so the argument is rounded into p0 by
    // SYS_BankerRound. The float parameter f takes v_d without a local, leaving the conversion to
    // C.
    std::string code = compile(std::string(procedure) + "d = Scale(d, d)");
    EXPECT_EQ(code,
              "integer p0=(integer)SYS_BankerRound(v_d);\n"
              "double r0=f_scale(p0,v_d);\n"
              "v_d=r0;\n");
    EXPECT_EQ(compile_with_clang(function_text("Scale") + globals(), code), "");
}

TEST_F(CProcedureTest, ResultNumbersRestartInEachProcedureAndResumeAfter) {
    // The main's first call uses r0, and inside Two the numbering starts again at r0. After
    // EndProcedure the main resumes at r1, so the last statement's calls are r1 and r2.
    std::string code = compile(
        "Procedure One()\nProcedureReturn 1\nEndProcedure\n"
        "x = One()\n"
        "Procedure Two()\nProcedureReturn One() + One()\nEndProcedure\n"
        "x = One() + Two()");
    EXPECT_EQ(code, "integer r1=f_one();\ninteger r2=f_two();\nv_x=((quad)((uquad)r1+(uquad)r2));\n");
    std::string two = function_text("Two");
    EXPECT_NE(two.find("integer r0=f_one();\ninteger r1=f_one();\nr=((quad)((uquad)r0+(uquad)r1));\n"), std::string::npos) << two;
    // compile returns only the last statement. The earlier main line that declares r0 is put back
    // in front, so the fragment has the numbering the main had.
    EXPECT_EQ(compile_with_clang(function_text("One") + two + globals(), "integer r0=f_one();\n" + code), "");
}

// What a statement reads before a call that it makes is read into a local
// first, as the x64 code holds it while the call runs: a left operand, an
// argument after the call, an element target's address, an earlier index,
// the Case values before it (which leave before the call when one matches).
TEST_F(CProcedureTest, WhatIsReadBeforeACallGoesIntoALocalFirst) {
    const char* procedures = "Procedure Inc(a)\nProcedureReturn a + 1\nEndProcedure\n"
                             "Procedure Pair(a, b)\nProcedureReturn a + b\nEndProcedure\n"
                             "Dim a.i(3)\nDim m.i(3, 3)\nx = 1\n";
    struct Case {
        const char* statement;
        const char* code;
    };
    // A constant left operand, as in 2 + Inc(1), needs no local. An argument written before the
    // call, as in Pair(x, Inc(1)), is passed in place, while one written after it is read into r0
    // first. In Case lists, values before the call are tested before the call is made, and a Case
    // that starts with the call needs no local.
    const Case cases[] = {
        {"x = x + Inc(1)", "__auto_type r0=v_x;\ninteger r1=f_inc(1);\nv_x=((quad)((uquad)r0+(uquad)r1));\n"},
        {"x = 2 + Inc(1)", "integer r0=f_inc(1);\nv_x=((quad)((uquad)r0+2));\n"},
        {"x = Pair(Inc(1), x)", "integer r0=(integer)v_x;\ninteger r1=f_inc(1);\ninteger r2=f_pair(r1,r0);\nv_x=r2;\n"},
        {"x = Pair(x, Inc(1))", "integer r0=f_inc(1);\ninteger r1=f_pair(v_x,r0);\nv_x=r1;\n"},
        {"a(x) = Inc(1)", "__auto_type r0=&(((integer*)a_a.a)[(integer)v_x]);\ninteger r1=f_inc(1);\n(*r0)=r1;\n"},
        {"x = m(x, Inc(1))", "__auto_type r0=v_x;\ninteger r1=f_inc(1);\nv_x=((integer*)a_m.a)[r0*a_m.b[0]+r1];\n"},
        {"Select 1\nCase x, Inc(1)",
         "integer c1=0;\nif (zd_select1==v_x) { goto ok1; }\ninteger r0=f_inc(1);\nif (zd_select1==r0) { goto ok1; }\n"
         "goto no1;\nok1:\nc1=1;\nno1:;\nif (c1) {\n"},
        {"Select 1\nCase x To Inc(1)",
         "integer c1=0;\nif (!(zd_select1>=v_x)) { goto no2; }\ninteger r0=f_inc(1);\nif (zd_select1<=r0) { goto ok1; }\n"
         "no2:;\ngoto no1;\nok1:\nc1=1;\nno1:;\nif (c1) {\n"},
        {"Select 1\nCase Inc(1), x", "integer r0=f_inc(1);\nif (zd_select1==r0 || zd_select1==v_x) {\n"},
    };
    // These are the smallest declarations the fragments use: the array structs, with the b field
    // that m's first index is multiplied by, and the globals a_a and a_m.
    const std::string arrays = "typedef struct zd_array { void *a; } zd_array;\n"
                               "typedef struct zd_array2 { void *a; integer b[2]; } zd_array2;\n"
                               "zd_array a_a;\nzd_array2 a_m;\n";
    for (const Case& c : cases) {
        // Each case is compiled as its own program, so its locals start at r0 and its labels at 1.
        restart();
        // An earlier case's Select block is still open; without this reset the next program would
        // begin inside it.
        reset_block_state();
        std::string code = compile(std::string(procedures) + c.statement);
        EXPECT_EQ(code, c.code) << c.statement;
        // A Case's body is closed as the next Case or EndSelect closes it.
        std::string select = code.find("zd_select1") != std::string::npos ? "integer zd_select1=1;\n" : "";
        std::string closing = code.ends_with("{\n") ? "}\n" : "";
        EXPECT_EQ(compile_with_clang(function_text("Inc") + function_text("Pair") + arrays + globals(),
                                     select + code + closing), "")
            << c.statement;
    }
    // The last Select stays open: later tests start without it.
    reset_block_state();
}

TEST_F(CProcedureTest, CallErrors) {
    // Three arguments for two parameters is too many.
    EXPECT_EQ(compile("Procedure P(a, b = 2)\nEndProcedure\nx = P(1, 2, 3)"), "error " + std::to_string(ERROR_INCORRECT_PARAMETER_COUNT));
    restart();
    // No arguments is too few, because only b has a default.
    EXPECT_EQ(compile("Procedure P(a, b = 2)\nEndProcedure\nx = P()"), "error " + std::to_string(ERROR_INCORRECT_PARAMETER_COUNT));
    restart();
    // A string argument for a numeric parameter and a number for a string parameter each give
    // their own error number.
    EXPECT_EQ(compile("Procedure P(a)\nEndProcedure\nx = P(\"text\")"), "error " + std::to_string(ERROR_NUMBER_PARAMETER_EXPECTED));
    restart();
    EXPECT_EQ(compile("Procedure P(a.s)\nEndProcedure\nx = P(1)"), "error " + std::to_string(ERROR_STRING_PARAMETER_EXPECTED));
}

}  // namespace

namespace {

// The procedure's own arrays, lists, maps and strings are C locals of its
// function (each call has its own) and are released at its exit; Static
// ones are not.
TEST_F(CProcedureTest, LocalContainersAreFunctionLocalsReleasedAtTheExit) {
    // The Protected string, the list, the map and the array belong to the procedure; kept is
    // Static.
    EXPECT_EQ(compile("Procedure P()\nProtected s.s\nNewList l.l()\nNewMap m.s()\nDim a.w(3)\n"
                      "Static NewList kept.l()\nEndProcedure"),
              "");
    std::string text = function_text("P");
    // All four are declared after r and zero-initialised inside the function, so each call has its
    // own.
    EXPECT_NE(text.find("integer r=0;\nvoid* v_s=0;\nzd_array a_a={0};\nzd_list t_l={0};\nzd_map m_m={0};\n"),
              std::string::npos)
        << text;
    // After end they are released in the order they were declared (string, array, list, map), and
    // then r is returned.
    EXPECT_NE(text.find("end:\nSYS_FreeString(v_s);\nSYS_FreeArray(((short*)a_a.a));\nZD_FreeList(t_l.a);\n"
                        "ZD_FreeMap(m_m.a);\nreturn r;\n}\n"),
              std::string::npos)
        << text;
    // The Static list does not appear anywhere in the function.
    EXPECT_EQ(text.find("kept"), std::string::npos) << text;
}

}  // namespace
