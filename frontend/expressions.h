// The expression compiler: expressions are compiled as they are read, with
// the current operand describing the value computed so far.
#pragma once

#include <cstdint>

// Expression option bits.
constexpr uint32_t EXPR_RESET_REGISTERS = 0x1;
constexpr uint32_t EXPR_NEW_STATEMENT = 0x2;  // a statement's expression (compile_expression_statement)
constexpr uint32_t EXPR_KEEP_STRING_BASE = 0x4;
constexpr uint32_t EXPR_INTEGER_ONLY = 0x8;
constexpr uint32_t EXPR_NUMERIC_ONLY = 0x10;
constexpr uint32_t EXPR_KEEP_FPU_RESULT = 0x20;
constexpr uint32_t EXPR_CONSTANT = 0x40;
constexpr uint32_t EXPR_WHOLE_STATEMENT = 0x80;
constexpr uint32_t EXPR_STRING_ONLY = 0x100;
constexpr uint32_t EXPR_DRY_RUN = 0x200;
constexpr uint32_t EXPR_CONDITION = 0x400;

// Compiles the expression at the parse pointer. Returns 1 when no error is set.
int compile_expression(uint32_t options, uint32_t mode);
// Compiles the constant expression at the parse pointer for a value of
// `type` (a static item's initial value, a parameter's default): a Float or
// Double value is folded in float arithmetic, as its assignment computes
// (7 / 2 is 3.5). Returns 1 when no error is set.
int compile_constant_for_type(int32_t type, uint32_t options);
// Compiles the statement without keyword at `start`: an assignment, an update
// or an expression compiled for what it does (frontend/assignment.cpp).
// Returns 1 when no error is set.
int compile_expression_statement(char* start);
// Parentheses opened and not yet closed (checked at the end of the source).
int32_t open_parentheses_count();
// How many expression levels are being compiled (0 outside any).
int32_t current_expression_depth();
// Before each compilation.
void reset_expression_compiler();

// What compile_expression_level reads.
enum ExpressionLevel : int32_t {
    EXPRESSION_LEVEL_CHAIN = 0,           // the chain of operators after the operand
    EXPRESSION_LEVEL_OPERAND = 6,         // the first operand (with a leading '-', '~' or Not)
    EXPRESSION_LEVEL_FRESH_OPERAND = 22,  // a fresh operand in argument position
};
void compile_expression_level(int level);
// Reads one operand into the current operand.
void compile_operand();

// What a statement's first operand was read as: the target that an
// assignment after it writes.
enum TargetKind : int32_t {
    TARGET_NONE = 0,          // no target: a value, a call, a constant declaration
    TARGET_VARIABLE,          // a variable (or an interface item, whose method call is no target)
    TARGET_FIELD,             // a field reached through a structured variable's base
    TARGET_ARRAY_ELEMENT,     // an array element (or a field of one)
    TARGET_LIST_MAP_ELEMENT,  // a list or map element (or a field of one)
};
struct StatementTarget {
    TargetKind kind = TARGET_NONE;
    bool typed = false;  // named with its type ("p.Pair", "x.l"): alone, it declares the name
};

struct ModuleRecord;
// Compiles the operand named by `word` (the lexer's word just read): a
// number in `radix` (0 when no "$" or "%" came before), a compile-time
// function, a call, an element, or a variable or its field; `pointer` for
// "*name", `module` the module prefix written before it (or null). When the
// operand `starts_statement`, what it was read as comes back as the
// statement's target.
StatementTarget compile_call_or_index(const char* word, int radix, bool pointer, const ModuleRecord* module,
                                      bool starts_statement);
// The chain of operators of one precedence level (PRECEDENCE_UNARY: unary
// minus and "~"; PRECEDENCE_LOGICAL: a condition).
void compile_numeric_expression(int level);
// compile_numeric_expression, false when it consumed nothing: its error was
// silenced by a tentative parse, and a loop over the operators must stop.
bool compile_operator_pass(int level);
// Non-zero while the operand after "@" is read: its address is wanted
// (a whole array names its data, an interface method its address).
extern int32_t address_of_depth;
// A comparison in the current operand, taken as the operand of an operator
// or a call, becomes its truth as a 0/1 integer value.
void take_comparison_value();
// A leading Not: compiles the rest as a condition and returns 1; otherwise
// puts everything back and returns 0.
int compile_not_prefix();

// Built with the string expressions and the conditions.
void compile_string_expression();
void compile_condition(int mode);

// Condition index of a comparison token ("<>" 0, "=" 1, "<=" 2, ">=" 3,
// "<" 4, ">" 5), -1 for any other token.
int condition_index_of(int token);
