// Compiler directives, evaluated in the single pass: each directive's
// expression must be an integer constant, compiled with output suppressed.
#include "frontend/directives.h"

#include "core/core_globals.h"
#include "frontend/expressions.h"
#include "frontend/frontend_globals.h"
#include "frontend/lexer.h"
#include "frontend/statement_dispatcher.h"

int32_t compiler_if_depth = 0;
int32_t compiler_select_depth = 0;
int32_t skipped_branch_depth = 0;

namespace {

struct CompilerIfLevel {
    uint8_t state;
    uint8_t else_seen;  // no CompilerElse or CompilerElseIf may follow
    int32_t line;
};

struct CompilerSelectLevel {
    uint8_t saved_suppress;
    int32_t saved_skipped;
    uint8_t matched;
    uint8_t default_seen;  // no CompilerCase or CompilerDefault may follow
    int64_t selector;
};

CompilerIfLevel compiler_if_stack[max_directive_depth + 1];
CompilerSelectLevel compiler_select_stack[max_directive_depth + 1];

constexpr uint32_t if_expression_options = EXPR_CONDITION | EXPR_WHOLE_STATEMENT | EXPR_CONSTANT;
constexpr uint32_t select_expression_options = EXPR_WHOLE_STATEMENT | EXPR_CONSTANT;

bool token_is_operator_word()
{
    return token_code >= TOKEN_TO && token_code <= TOKEN_OR;
}

bool keyword_stands_alone()
{
    return token_code == TOKEN_END;
}

// Compiles the directive's expression with no code written. Returns false
// when an error is set. `value` receives the integer constant; a result of
// another kind is ERROR_DIRECTIVE_INTEGER_CONSTANT_EXPECTED (with the form
// that ignores suppress_errors when `always` is set).
bool evaluate_directive_expression(uint32_t options, bool step_back, int64_t* value, bool always)
{
    if (step_back && parse_pointer > statement_start) {
        parse_pointer--;
    }
    no_output_depth++;
    compile_expression(options, 0);
    no_output_depth--;
    if (error_number) {
        return false;
    }
    if (current_operand.kind != OPERAND_CONSTANT || (current_operand.flags & (OP_FLOAT | OP_STRING))) {
        if (always) {
            set_error_always(ERROR_DIRECTIVE_INTEGER_CONSTANT_EXPECTED);
        } else {
            set_error(ERROR_DIRECTIVE_INTEGER_CONSTANT_EXPECTED);
        }
        *value = 0;
        return error_number == 0;
    }
    *value = current_operand.constant;
    return true;
}

// A branch not taken: its statements are skipped and their errors suppressed.
void raise_suppress()
{
    suppress_errors++;
    skipped_branch_depth++;
}

void lower_suppress()
{
    if (suppress_errors > 0) {
        suppress_errors--;
    }
    if (skipped_branch_depth > 0) {
        skipped_branch_depth--;
    }
}

// The innermost CompilerIf level, or null with `missing_error` when none is
// open.
CompilerIfLevel* innermost_if_level(int32_t missing_error)
{
    if (compiler_if_depth <= 0) {
        set_error_always(missing_error);
        return nullptr;
    }
    return &compiler_if_stack[compiler_if_depth];
}

// The level whose next branch a CompilerElseIf (`with_condition`) or a
// CompilerElse opens. Null when the line is passed over (the whole
// CompilerIf lies in a skipped region) or refused: no CompilerIf open, a
// condition missing or where none belongs, a branch after CompilerElse.
CompilerIfLevel* level_of_next_branch(bool with_condition)
{
    CompilerIfLevel* level = innermost_if_level(ERROR_COMPILERELSE_WITHOUT_COMPILERIF);
    if (!level) {
        return nullptr;
    }
    if (level->state == COMPILERIF_INSIDE_SKIPPED) {
        skip_statement();
        return nullptr;
    }
    if (keyword_stands_alone() == with_condition || level->else_seen) {
        set_error_always(ERROR_SYNTAX);
        return nullptr;
    }
    return level;
}

// What a directive inside a CompilerSelect asks of its line.
constexpr uint32_t SELECT_WORD_ALONE = 0x1;      // nothing after the word
constexpr uint32_t SELECT_BEFORE_DEFAULT = 0x2;  // no CompilerDefault before it

// The innermost CompilerSelect level, or null with the error set:
// `missing_error` when none is open, a syntax error when the line breaks
// one of the `rules` (SELECT_*).
CompilerSelectLevel* innermost_select_level(int32_t missing_error, uint32_t rules)
{
    if (compiler_select_depth <= 0) {
        set_error_always(missing_error);
        return nullptr;
    }
    CompilerSelectLevel& level = compiler_select_stack[compiler_select_depth];
    if (((rules & SELECT_WORD_ALONE) && !keyword_stands_alone()) ||
        ((rules & SELECT_BEFORE_DEFAULT) && level.default_seen)) {
        set_error_always(ERROR_SYNTAX);
        return nullptr;
    }
    return &level;
}

// Back to the suppression in force at the CompilerSelect: each CompilerCase
// and the CompilerDefault decide their branch anew.
void resume_select_suppression(const CompilerSelectLevel& level)
{
    suppress_errors = level.saved_suppress;
    skipped_branch_depth = level.saved_skipped;
}

}  // namespace

void reset_directive_state()
{
    compiler_if_depth = 0;
    compiler_select_depth = 0;
    skipped_branch_depth = 0;
}

uint8_t compiler_if_state(int32_t level)
{
    return level >= 1 && level <= compiler_if_depth ? compiler_if_stack[level].state : 0;
}

int32_t compiler_if_line(int32_t level)
{
    return level >= 1 && level <= compiler_if_depth ? compiler_if_stack[level].line : 0;
}

// compilerif_statement: "CompilerIf" constant statements {compilerelseif_statement statements}
//                      [compilerelse_statement statements] compilerendif_statement
void compile_compilerif_statement(int32_t)
{
    // Checked before the level is opened, and also inside a skipped
    // region: the level would lie past the stack.
    if (compiler_if_depth + 1 >= max_directive_depth) {
        set_error_format_always(ERROR_TOO_DEEPLY_NESTED, "CompilerIf");
        return;
    }
    compiler_if_depth++;
    CompilerIfLevel& level = compiler_if_stack[compiler_if_depth];
    level.line = current_line;
    level.else_seen = 0;
    int64_t value = 0;
    if (skipping_compiler_branch()) {
        level.state = COMPILERIF_INSIDE_SKIPPED;
        evaluate_directive_expression(if_expression_options, !token_is_operator_word(), &value, false);
        return;
    }
    level.state = COMPILERIF_SKIPPED;
    if (!evaluate_directive_expression(if_expression_options, !token_is_operator_word(), &value, true)) {
        return;
    }
    if (value != 0) {
        level.state = COMPILERIF_TAKEN;
    } else {
        raise_suppress();
    }
}

// compilerelseif_statement: "CompilerElseIf" constant
void compile_compilerelseif_statement(int32_t)
{
    CompilerIfLevel* branch = level_of_next_branch(true);
    if (!branch) {
        return;
    }
    CompilerIfLevel& level = *branch;
    if (level.state == COMPILERIF_TAKEN) {
        raise_suppress();
        level.state = COMPILERIF_DONE;
        skip_statement();
        return;
    }
    if (level.state == COMPILERIF_DONE) {
        skip_statement();
        return;
    }
    lower_suppress();
    int64_t value = 0;
    if (!evaluate_directive_expression(if_expression_options, !token_is_operator_word(), &value, false)) {
        return;
    }
    if (value != 0) {
        level.state = COMPILERIF_TAKEN;
    } else {
        raise_suppress();
        level.state = COMPILERIF_SKIPPED;
    }
}

// compilerelse_statement: "CompilerElse"
void compile_compilerelse_statement(int32_t)
{
    CompilerIfLevel* branch = level_of_next_branch(false);
    if (!branch) {
        return;
    }
    CompilerIfLevel& level = *branch;
    level.else_seen = 1;
    switch (level.state) {
    case COMPILERIF_SKIPPED:
        lower_suppress();
        level.state = COMPILERIF_TAKEN;
        break;
    case COMPILERIF_TAKEN:
        raise_suppress();
        level.state = COMPILERIF_SKIPPED;
        break;
    default:
        level.state = COMPILERIF_SKIPPED;
        break;
    }
}

// compilerendif_statement: "CompilerEndIf"
void compile_compilerendif_statement(int32_t)
{
    const CompilerIfLevel* level = innermost_if_level(ERROR_COMPILERENDIF_WITHOUT_COMPILERIF);
    if (!level) {
        return;
    }
    if (level->state != COMPILERIF_INSIDE_SKIPPED) {
        if (!keyword_stands_alone()) {
            set_error_always(ERROR_SYNTAX);
            return;
        }
        if (level->state == COMPILERIF_SKIPPED || level->state == COMPILERIF_DONE) {
            lower_suppress();
        }
    } else {
        skip_statement();
    }
    compiler_if_depth--;
}

// compilerselect_statement: "CompilerSelect" constant {compilercase_statement statements}
//                          [compilerdefault_statement statements] compilerendselect_statement
void compile_compilerselect_statement(int32_t)
{
    // Checked before the level is opened, and also inside a skipped
    // region: the level would lie past the stack.
    if (compiler_select_depth + 1 >= max_directive_depth) {
        set_error_format_always(ERROR_TOO_DEEPLY_NESTED, "CompilerSelect");
        return;
    }
    compiler_select_depth++;
    CompilerSelectLevel& level = compiler_select_stack[compiler_select_depth];
    level.saved_suppress = suppress_errors;
    level.saved_skipped = skipped_branch_depth;
    level.matched = 0;
    level.default_seen = 0;
    level.selector = 0;
    int64_t value = 0;
    if (!evaluate_directive_expression(select_expression_options, !token_is_operator_word(), &value, false)) {
        return;
    }
    level.selector = value;
}

// compilercase_statement: "CompilerCase" constant
void compile_compilercase_statement(int32_t)
{
    CompilerSelectLevel* select =
        innermost_select_level(ERROR_COMPILERCASE_WITHOUT_COMPILERSELECT, SELECT_BEFORE_DEFAULT);
    if (!select) {
        return;
    }
    CompilerSelectLevel& level = *select;
    resume_select_suppression(level);
    int64_t value = 0;
    if (!evaluate_directive_expression(select_expression_options, true, &value, false)) {
        return;
    }
    if (value == level.selector && !level.matched) {
        level.matched = 1;
    } else {
        raise_suppress();
    }
}

// compilerdefault_statement: "CompilerDefault"
void compile_compilerdefault_statement(int32_t)
{
    CompilerSelectLevel* level = innermost_select_level(ERROR_COMPILERDEFAULT_WITHOUT_COMPILERSELECT,
                                                        SELECT_WORD_ALONE | SELECT_BEFORE_DEFAULT);
    if (!level) {
        return;
    }
    level->default_seen = 1;
    resume_select_suppression(*level);
    if (level->matched) {
        raise_suppress();
    }
}

// compilerendselect_statement: "CompilerEndSelect"
void compile_compilerendselect_statement(int32_t)
{
    const CompilerSelectLevel* level =
        innermost_select_level(ERROR_COMPILERENDSELECT_WITHOUT_COMPILERSELECT, SELECT_WORD_ALONE);
    if (!level) {
        return;
    }
    resume_select_suppression(*level);
    compiler_select_depth--;
}

// compilererror_statement: "CompilerError" literal_string
void compile_compilererror_statement(int32_t)
{
    if (error_number) {
        return;
    }
    if (!read_literal_string_arg("CompilerError")) {
        return;
    }
    set_error_format(ERROR_CUSTOM_TEXT, literal_text);
    if (error_number == ERROR_CUSTOM_TEXT) {
        compiler_error_raised = 1;
    }
}

// compilerwarning_statement: "CompilerWarning" literal_string
void compile_compilerwarning_statement(int32_t)
{
    if (!read_literal_string_arg("CompilerWarning")) {
        return;
    }
    report_warning(ERROR_CUSTOM_TEXT, literal_text);
}
