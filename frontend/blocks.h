// Blocks and control-flow statements: If, Select, loops, Break, Continue,
// With and the block stacks (records in frontend/frontend_globals.h); Goto,
// Gosub, Return, FakeReturn and End live in frontend/labels.cpp.
#pragma once

#include <cstdint>

// Statement handlers, called by the statement dispatcher after the keyword
// with the argument of its row of the keyword table (0 where the keyword
// has no variants).
void compile_break_statement(int32_t);
void compile_case_statement(int32_t);
void compile_continue_statement(int32_t);
void compile_default_statement(int32_t);
void compile_else_statement(int32_t);
void compile_elseif_statement(int32_t);
void compile_endif_statement(int32_t);
void compile_endselect_statement(int32_t);
void compile_end_statement(int32_t);
void compile_endwith_statement();
void compile_for_statement(int32_t);
void compile_foreach_statement(int32_t);
void compile_forever_statement(int32_t);
void compile_fakereturn_statement(int32_t);
void compile_gosub_statement(int32_t);
void compile_goto_statement(int32_t);
void compile_if_statement(int32_t);
void compile_next_statement(int32_t);
void compile_procedurereturn_statement(int32_t);
void compile_repeat_statement(int32_t);
void compile_return_statement(int32_t);
void compile_select_statement(int32_t);
void compile_until_statement(int32_t);
void compile_while_statement(int32_t);
void compile_wend_statement(int32_t);
void compile_with_statement(int32_t);
// Inside a With block, before a statement is read: the statement at the
// parse pointer and the rest of its line are read from a copy in which the
// With base stands in front of each "\" that begins a field access (at the
// start, or after a byte that cannot end an operand: not a name character,
// "]" or ")"), whatever reads the name after it. Nothing changes outside a
// With, or for a statement of a line read from such a copy already. True
// when the parse pointer moved to a new copy.
bool insert_with_base();
// The place in the text the copy was made from that a place in the copy
// stands for (a place inside an inserted base: its "\"); any other place
// as it is.
char* locate_in_original_text(char* position);

// Before each compilation: the block stacks, the label counters and the
// condition state.
void reset_block_state();

// The number of a new block label (If, loops, ForEach), from the back end
// when it numbers its own labels.
int32_t take_block_label_number();

// Kind of the innermost open block (0 when none; 4 a Select without Case yet).
int32_t innermost_block_kind();
// Number of open blocks.
int32_t block_stack_depth();
// Records the error of a block that is still open (end of source, EndProcedure).
void report_open_block();
// End of source: ERROR_GOSUB_WITHOUT_RETURN when a Gosub was compiled and no
// Return.
void check_gosub_return();
