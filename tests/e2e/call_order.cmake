# The order in which a statement reads what a call changes (included by
# CMakeLists.txt; each program is built by zdcompilerc too through the
# shared-program list): the left operands before a call on their right, an
# assignment's target before its right side, a call's arguments from the
# last to the first. One self-checking program per class; the operands also
# thread-safe, where Threaded variables live in the thread's block.
add_e2e_output_program(call_order_operands 0 "checked 41\\r\\n" /CONSOLE)
add_e2e_output_program_as(call_order_operands_thread call_order_operands 0 "checked 41\\r\\n" /CONSOLE /THREAD)
add_e2e_test(e2e_c_program_call_order_operands_thread sh ${E2E_DIR}/run_program_output.sh ${ZDCOMPILERC}
  ${E2E_PROGRAMS}/call_order_operands.zd 0 "checked 41\\r\\n" /CONSOLE /THREAD)
add_e2e_output_program(call_order_targets 0 "checked 10\\r\\n" /CONSOLE)
add_e2e_output_program(call_order_arguments 0 "checked 9\\r\\n" /CONSOLE)
# Case values computed past 32 bits against narrow selectors: the compare
# takes all 64 bits in both compilers.
add_e2e_program(select_wide_values 0 /CONSOLE)
# String arguments and the left side of string comparisons, read before the
# calls that assign them; also thread-safe, where the string routines and
# Threaded variables take their other forms.
add_e2e_output_program(call_order_strings 0 "checked 24\\r\\n" /CONSOLE)
add_e2e_output_program_as(call_order_strings_thread call_order_strings 0 "checked 24\\r\\n" /CONSOLE /THREAD)
add_e2e_test(e2e_c_program_call_order_strings_thread sh ${E2E_DIR}/run_program_output.sh ${ZDCOMPILERC}
  ${E2E_PROGRAMS}/call_order_strings.zd 0 "checked 24\\r\\n" /CONSOLE /THREAD)
# A string Select's selector stays what it was at Select when a Case
# value's call assigns its string; also thread-safe, where the string stack's
# position is kept by the runtime's routines.
add_e2e_output_program(call_order_select_strings 0 "checked 19\\r\\n" /CONSOLE)
add_e2e_output_program_as(call_order_select_strings_thread call_order_select_strings 0 "checked 19\\r\\n" /CONSOLE
  /THREAD)
add_e2e_test(e2e_c_program_call_order_select_strings_thread sh ${E2E_DIR}/run_program_output.sh ${ZDCOMPILERC}
  ${E2E_PROGRAMS}/call_order_select_strings.zd 0 "checked 19\\r\\n" /CONSOLE /THREAD)
# The object of a method call and the function of a prototype call when an
# argument changes them: a variable's is read at the call, a field's or an
# element's before the arguments.
add_e2e_program(call_order_callees 0 /CONSOLE)
