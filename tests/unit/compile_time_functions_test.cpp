// Compile-time functions: SizeOf, OffsetOf, TypeOf, Defined, Subsystem and
// Bool folded into constants, with their errors.
#include <string>

#include "frontend/compile_time_functions.h"
#include "frontend/lexer.h"
#include "frontend/libraries.h"
#include "preprocess_test_support.h"

namespace {

// Brings the fixture's `compile` and `printed` into public view, so that the free function `fold`
// can compile through a test pointer and the check macros can print what the compiler reported.
class CompileTimeFunctionsTest : public PreprocessTest {
public:
    using PreprocessTest::compile;
    using PreprocessTest::printed;
};

// Shared by most checks: `fold` prefixes every expression with this text, so each `#Result` line
// sees these structures, this interface and these variables. The checks below derive Shape's
// layout from it: kind.b takes 1 byte and name.s takes 8, so corner starts at offset 9.
const char* const declarations =
    "Structure Point\n  x.l\n  y.l\nEndStructure\n"
    "Structure Shape\n  kind.b\n  name.s\n  corner.Point\n  *next.Shape\n  codes.w[5]\n  big.d\nEndStructure\n"
    "Interface Drawable\n  Draw()\n  Move(x, y)\n  Hide()\nEndInterface\n"
    "Define q.q, w.w, pt.Point, *ps.Shape, f.f, s$\n";

// Compiles the declarations plus `#Result = expression` and reads the folded constant back. It
// returns -1 when compiling fails or `Result` was not made, and the error number goes to `*error`,
// so an error check looks only at that number.
int64_t fold(CompileTimeFunctionsTest* test, const std::string& expression, int* error)
{
    *error = test->compile(std::string(declarations) + "#Result = " + expression + "\n");
    if (*error) {
        return -1;
    }
    ConstantRecord* record = find_constant("Result");
    return record ? record->value.integer_value : -1;
}

// Uses `this`, so it works only inside a TEST_F body. The do/while(0) keeps it one statement after
// an `if`. On failure it prints the expression and the compiler's messages.
#define EXPECT_FOLDS(expression, value)                                   \
    do {                                                                  \
        int error_ = 0;                                                   \
        EXPECT_EQ(fold(this, expression, &error_), value) << expression;  \
        EXPECT_EQ(error_, 0) << expression << "\n" << printed;            \
    } while (0)

#define EXPECT_FOLD_ERROR(expression, number)                             \
    do {                                                                  \
        int error_ = 0;                                                   \
        fold(this, expression, &error_);                                  \
        EXPECT_EQ(error_, number) << expression << "\n" << printed;       \
    } while (0)

TEST_F(CompileTimeFunctionsTest, SizeOfStructuresInterfacesAndVariables)
{
    EXPECT_FOLDS("SizeOf(Point)", 8);
    // Names are matched without case: `point` finds Point, so 8 * 2 + 1 gives 17.
    EXPECT_FOLDS("sizeof(point) * 2 + 1", 17);
    EXPECT_FOLDS("SizeOf(Drawable)", 24);
    EXPECT_FOLDS("SizeOf(q)", 8);
    EXPECT_FOLDS("SizeOf(w)", 2);
    EXPECT_FOLDS("SizeOf(pt)", 8);
    EXPECT_FOLDS("SizeOf(*ps)", 8);
    // `codes.w[5]` holds five 2-byte words, so its size is 10, not the 2 of one element.
    EXPECT_FOLDS("SizeOf(Shape\\codes)", 10);
    EXPECT_FOLDS("SizeOf(Shape\\corner)", 8);
    EXPECT_FOLDS("SizeOf(Shape\\big)", 8);
    EXPECT_FOLDS("SizeOf(pt\\y)", 4);
    EXPECT_FOLDS("SizeOf(Drawable\\Move())", 8);
    EXPECT_FOLD_ERROR("SizeOf(Nothing)", 92);
    EXPECT_FOLD_ERROR("SizeOf(Point\\z)", 1);
    EXPECT_FOLD_ERROR("SizeOf(Point", 1);
}

TEST_F(CompileTimeFunctionsTest, OffsetOfFieldsAndMethods)
{
    EXPECT_FOLDS("OffsetOf(Point\\y)", 4);
    // corner sits at 9, after kind (1) and name (8), with no padding, and Point's y at 4; together
    // they give 13.
    EXPECT_FOLDS("OffsetOf(Shape\\corner) + OffsetOf(Point\\y)", 13);
    EXPECT_FOLDS("OffsetOf(Drawable\\Draw())", 0);
    EXPECT_FOLDS("OffsetOf(Drawable\\Move())", 8);
    EXPECT_FOLDS("OffsetOf(Drawable\\Hide())", 16);
    // A method named without its parentheses is refused.
    EXPECT_FOLD_ERROR("OffsetOf(Drawable\\Move)", 1);
    EXPECT_FOLD_ERROR("OffsetOf(Drawable\\Jump())", 167);
    EXPECT_FOLD_ERROR("OffsetOf(Point\\z)", 51);
    EXPECT_FOLD_ERROR("OffsetOf(Circle\\r)", 71);
    EXPECT_FOLD_ERROR("OffsetOf(Point)", 1);
}

TEST_F(CompileTimeFunctionsTest, TypeOfObjectsAndFields)
{
    EXPECT_FOLDS("TypeOf(Point)", 7);
    EXPECT_FOLDS("TypeOf(Drawable)", 52);
    EXPECT_FOLDS("TypeOf(q)", 13);
    EXPECT_FOLDS("TypeOf(f)", 9);
    EXPECT_FOLDS("TypeOf(s$)", 8);
    EXPECT_FOLDS("TypeOf(Shape\\kind)", 1);
    EXPECT_FOLDS("TypeOf(Shape\\name)", 8);
    EXPECT_FOLDS("TypeOf(Shape\\corner)", 7);
    EXPECT_FOLDS("TypeOf(Drawable\\Hide())", 21);
    EXPECT_FOLD_ERROR("TypeOf(Nothing)", 263);
    EXPECT_FOLD_ERROR("TypeOf(Point\\z)", 51);
    EXPECT_FOLD_ERROR("TypeOf(Drawable\\Jump)", 167);
}

// Arrays, lists and maps are found in the scope they were declared in: a
// procedure's own while it is open (with the global ones, not the main
// program's others), a module's through its prefix.
TEST_F(CompileTimeFunctionsTest, DefinedFindsContainersInTheirScope)
{
    // Main is 7 because the first three terms hold, while asking about `a` with `l`'s kind and `l`
    // with `m`'s kind gives 0. Inside is 7 because b, k and the Global g are found but the main
    // program's a is not. Outside is 0 because the procedure's containers are gone after
    // EndProcedure. Prefixed is 1 because M::ma is found and a bare ma is not.
    const char* program =
        "Dim a(3)\nNewList l()\nNewMap m()\nGlobal Dim g(1)\n"
        "#Main = Defined(a, 15) + 2 * Defined(l, 14) + 4 * Defined(m, 22) + 8 * Defined(a, 14) + 16 * Defined(l, 22)\n"
        "Procedure p()\n  Dim b(2)\n  NewList k()\n"
        "  #Inside = Defined(b, 15) + 2 * Defined(k, 14) + 4 * Defined(g, 15) + 8 * Defined(a, 15)\nEndProcedure\n"
        "#Outside = Defined(b, 15) + 2 * Defined(k, 14)\n"
        "DeclareModule M\n  Dim ma(2)\nEndDeclareModule\nModule M\nEndModule\n"
        "#Prefixed = Defined(M::ma, 15) + 2 * Defined(ma, 15)\n";
    ASSERT_EQ(compile(program), 0) << printed;
    const char* names[] = {"Main", "Inside", "Outside", "Prefixed"};
    const int64_t wanted[] = {7, 7, 0, 1};
    // Each of the four constants must exist before its value is compared.
    for (int i = 0; i < 4; i++) {
        ConstantRecord* record = find_constant(names[i]);
        ASSERT_NE(record, nullptr) << names[i];
        EXPECT_EQ(record->value.integer_value, wanted[i]) << names[i];
    }
}

TEST_F(CompileTimeFunctionsTest, DefinedKinds)
{
    EXPECT_FOLDS("Defined(Point, 7)", 1);
    EXPECT_FOLDS("Defined(Drawable, 7)", 0);
    EXPECT_FOLDS("Defined(Drawable, 52)", 1);
    EXPECT_FOLDS("Defined(q, 51)", 1);
    EXPECT_FOLDS("Defined(*ps, 51)", 1);
    EXPECT_FOLDS("Defined(nothing, 51)", 0);
    EXPECT_FOLDS("Defined(ZD_Compiler_Line, 50)", 1);
    EXPECT_FOLDS("Defined(NoSuchConstant, 50)", 0);
    EXPECT_FOLDS("Defined(NoSuchList, 14)", 0);
    EXPECT_FOLDS("Defined(NoSuchArray, 15)", 0);
    EXPECT_FOLDS("Defined(NoSuchMap, 22)", 0);
    EXPECT_FOLDS("Defined(NoSuchProcedure, 53)", 0);
    EXPECT_FOLDS("Defined(NoSuchLabel, 56)", 0);
    EXPECT_FOLDS("Defined(NoSuchPrototype, 57)", 0);
    EXPECT_FOLDS("Defined(NoSuchMacro, 58)", 0);
    EXPECT_FOLDS("Defined(NoSuchEnumeration, 59)", 0);
    // The kind may be any constant expression; 3 + 4 folds to the same kind as 7.
    EXPECT_FOLDS("Defined(Point, 3 + 4)", 1);
    EXPECT_FOLD_ERROR("Defined(Point)", 1);
    EXPECT_FOLD_ERROR("Defined(Point, 99)", 1);
    EXPECT_FOLD_ERROR("Defined(Point, 7.5)", 1);

    // Macros and enumerations are declared in a separate compile, because the shared declarations
    // hold neither.
    ASSERT_EQ(compile("Macro Twice(x) : x * 2 : EndMacro\nEnumeration Colors\n#Red\nEndEnumeration\n"
                      "#M = Defined(Twice, 58)\n#E = Defined(Colors, 59)\n"),
              0)
        << printed;
    EXPECT_EQ(integer_constant("M"), 1);
    EXPECT_EQ(integer_constant("E"), 1);

    // A procedure is found where a call finds it: in a module in use too.
    ASSERT_EQ(compile("DeclareModule Mo\nDeclare P()\nEndDeclareModule\nModule Mo\nProcedure P()\nEndProcedure\n"
                      "EndModule\nUseModule Mo\n#U = Defined(P, 53)\nUnuseModule Mo\n#N = Defined(P, 53)\n"
                      "#Q = Defined(Mo::P, 53)\n"),
              0)
        << printed;
    EXPECT_EQ(integer_constant("U"), 1);
    EXPECT_EQ(integer_constant("N"), 0);
    EXPECT_EQ(integer_constant("Q"), 1);
}

// The marks before the name: "#" asks for a constant (no variable has such
// a name), "*" for a pointer; a module prefix applies to the lookup only.
TEST_F(CompileTimeFunctionsTest, DefinedNameMarksAndPrefix)
{
    // V1 is 0 because the "#" mark asks for a constant named q. P2 is 0 because pq is known only
    // with its "*". M2 is 0 because Mo is never used. L1 is 0 because the Mo:: prefix limits the
    // lookup to the module, where Subsystem is not found.
    ASSERT_EQ(compile("DeclareModule Mo\nGlobal mv\nEndDeclareModule\nModule Mo\nEndModule\n"
                      "Global q, *pq\nPrototype Proto()\n"
                      "#C1 = Defined(#ZD_Compiler_Line, 50)\n#V1 = Defined(#q, 51)\n#V2 = Defined(q, 51)\n"
                      "#P1 = Defined(*pq, 51)\n#P2 = Defined(pq, 51)\n#M1 = Defined(Mo::mv, 51)\n#M2 = Defined(mv, 51)\n"
                      "#L1 = Defined(Mo::Subsystem, 54)\n#R1 = Defined(Proto, 57)\n"),
              0)
        << printed;
    EXPECT_EQ(integer_constant("C1"), 1);
    EXPECT_EQ(integer_constant("V1"), 0);
    EXPECT_EQ(integer_constant("V2"), 1);
    EXPECT_EQ(integer_constant("P1"), 1);
    EXPECT_EQ(integer_constant("P2"), 0);
    EXPECT_EQ(integer_constant("M1"), 1);
    EXPECT_EQ(integer_constant("M2"), 0);
    EXPECT_EQ(integer_constant("L1"), 0);
    EXPECT_EQ(integer_constant("R1"), 1);
}

TEST_F(CompileTimeFunctionsTest, DefinedLibraryCommands)
{
    ASSERT_EQ(compile("#S = Defined(Subsystem, 54)\n"), 0) << printed;
    EXPECT_EQ(integer_constant("S"), 1);
    ASSERT_EQ(compile("#S = Defined(NoSuchCommand, 54)\n"), 0) << printed;
    EXPECT_EQ(integer_constant("S"), 0);
}

TEST_F(CompileTimeFunctionsTest, SubsystemComparesWithoutCase)
{
    // The list is emptied first so that only the entry added here is compared.
    list_clear(subsystem_list);
    ListNode* node = static_cast<ListNode*>(list_add(subsystem_list));
    *reinterpret_cast<const char**>(reinterpret_cast<char*>(node) + sizeof(ListNode)) = "OpenGL";
    ASSERT_EQ(compile("#A = Subsystem(\"opengl\")\n#B = Subsystem(\"DirectX\")\n"), 0) << printed;
    // Emptied again before the checks, so later compiles in the process see no subsystem.
    list_clear(subsystem_list);
    EXPECT_EQ(integer_constant("A"), 1);
    EXPECT_EQ(integer_constant("B"), 0);
    EXPECT_EQ(compile("#A = Subsystem(5)\n"), ERROR_LITERAL_STRING_EXPECTED_AFTER);
    EXPECT_NE(printed.find("Only a literal string can be put after 'Subsystem'."), std::string::npos) << printed;
}

TEST_F(CompileTimeFunctionsTest, BoolOfConstants)
{
    EXPECT_FOLDS("Bool(5)", 1);
    EXPECT_FOLDS("Bool(0)", 0);
    // Bool(2 - 2) is Bool(0), which is 0; adding 10 gives 10.
    EXPECT_FOLDS("Bool(2 - 2) + 10", 10);
    EXPECT_FOLD_ERROR("Bool(\"text\")", 182);
}

TEST_F(CompileTimeFunctionsTest, ResultOperandCarriesTheMark)
{
    // Compiling the declarations first makes Point known to the direct call below.
    ASSERT_EQ(compile(declarations), 0) << printed;
    // A writable copy of the text after the opening parenthesis. `parse_pointer` and `token_code`
    // are set as the lexer would leave them when it stands on "(".
    char text[] = "Point)";
    parse_pointer = text;
    token_code = '(';
    eval_compiler_function(find_compiler_function("SIZEOF"));
    ASSERT_EQ(error_number, 0);
    EXPECT_EQ(current_operand.kind, OPERAND_CONSTANT);
    EXPECT_EQ(current_operand.size, 8);
    EXPECT_EQ(current_operand.constant, 8);
    EXPECT_DOUBLE_EQ(current_operand.constant_float, 8.0);
    // The folded size fills the integer, the float and the size of the operand alike. The flag
    // marks it as a compile-time result.
    EXPECT_TRUE(current_operand.flags & OP_COMPILE_TIME_RESULT);
    // The result is also placed in `statement_word` as decimal text, and the whole text up to ")"
    // is consumed, which leaves the token at its end.
    EXPECT_STREQ(statement_word, "8");
    EXPECT_EQ(token_code, TOKEN_END);
    // Only compile-time functions are found by this lookup; Sqr is not one of them.
    EXPECT_EQ(find_compiler_function("Sqr"), nullptr);
}

}  // namespace
