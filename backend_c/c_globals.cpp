/*
 * Defines the C back end's shared state with its start values: marks and counters at 0, empty
 * tables and maps, no fixup lists, and the current and lowest expression slots both at
 * c_first_expression_slot.
 */
#include "backend_c/c_globals.h"

int32_t executable_at_output_path = 0;

int32_t string_manager_used = 0;
int32_t runtime_used = 0;
int32_t gosub_used = 0;
int32_t c_threaded_items_used = 0;
int64_t c_threaded_object_size = 0;
int32_t data_array_open = 0;
// The value -1 means that no empty literal has been numbered yet.
int32_t empty_literal_number = -1;
int32_t lists_created = 0;
int32_t maps_created = 0;
uint8_t c_runtime_used[C_RUNTIME_ROUTINE_COUNT] = {};

std::vector<CLiteralString> c_literal_table;
std::vector<int32_t> fixed_string_size_table;
std::vector<int32_t> wide_array_dimension_table;

int32_t c_function_takes_label_addresses = 0;
int32_t c_main_takes_label_addresses = 0;
int32_t c_label_jump_written = 0;
CLabelPlace c_label_place;
CLabelPlace c_main_label_place;
std::unordered_map<std::string, std::string> c_label_run_firsts;
std::vector<std::string> c_outer_code_labels;

CursorList* global_fixup_list = nullptr;
CursorList* local_fixup_list = nullptr;

int32_t c_slot_marks[c_expression_slot_count] = {};
int32_t c_slot_stack_depth = 0;
int32_t c_current_slot = c_first_expression_slot;
int32_t c_lowest_slot = c_first_expression_slot;
