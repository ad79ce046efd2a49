# Edges where the two back ends must give one answer (included by
# CMakeLists.txt): each program runs through both compilers with the same
# exit code and output.

# The symbol banks of a debugged program in one order in both compilers:
# module by module in the module table's order.
set(debugger_bank_order_output
  "variable total type 21 scope 1 value 11\\nvariable M::count type 21 scope 1 public value 3\\n"
  "procedure M::Advance parameters 0 result 21 index 0 public\\nprocedure Other parameters 0 result 21 index 3\\n"
  "procedure Main parameters 0 result 21 index 2\\nprocedure Zz::Last parameters 0 result 21 index 1 public\\n"
  "array grid type 21 dimensions 1 elements 3\\narray M::cells type 21 dimensions 1 elements 4\\n"
  "list items type 21 created\\nmap M::names type 8 created\\nmodule M\\nmodule Zz\\n")
string(REPLACE ";" "" debugger_bank_order_output "${debugger_bank_order_output}")
foreach(compiler_pair x:${ZDCOMPILER} c:${ZDCOMPILERC})
  string(REPLACE ":" ";" compiler_fields ${compiler_pair})
  list(GET compiler_fields 0 compiler_tag)
  list(GET compiler_fields 1 compiler_path)
  add_e2e_test(e2e_debugger_bank_order_${compiler_tag} sh ${E2E_DIR}/run_program_output.sh ${compiler_path}
    ${E2E_PROGRAMS}/debugger_bank_order.zd 11 "${debugger_bank_order_output}" /CONSOLE /DEBUGGER)
  set_tests_properties(e2e_debugger_bank_order_${compiler_tag} PROPERTIES ENVIRONMENT "ZANDREL_DEBUGGER_DUMP=1")
endforeach()

# "@" of a list's or map's current element is 0 without one, in every place
# a list or map is named.
set(current_element_address_output
  "list 0\\r\\nstructure list 0\\r\\nfixed string list 0\\r\\npointer list 0\\r\\nmap 0\\r\\nstructure map 0\\r\\n"
  "threaded list 0\\r\\nfield list 0\\r\\nfield map 0\\r\\nelement field list 0\\r\\nWith field list 0\\r\\n"
  "With field map 0\\r\\nmodule list 0\\r\\nparameters 0\\r\\n"
  "macro 0\\r\\nsum 0\\r\\nif 0\\r\\nif not 0\\r\\npointer variable 0\\r\\nwith element 0\\r\\n"
  "element read through its address 0\\r\\nafter ResetList 0\\r\\nafter ResetMap 0\\r\\n"
  "after the last NextElement 0\\r\\nafter ForEach 0\\r\\nafter the last NextMapElement 0\\r\\n"
  "empty after NextElement 0\\r\\nempty after ForEach 0\\r\\n")
string(REPLACE ";" "" current_element_address_output "${current_element_address_output}")
add_e2e_output_program(current_element_address 3 "${current_element_address_output}" /CONSOLE)

# DataSections of labels alone (no Data anywhere): Restore and "?" build.
add_e2e_program(data_labels_only 14 /CONSOLE)

# For counters of every integer type that pass their type's end, up and
# down: the same passes, and the counter left wrapped by the last step.
set(for_counter_ends_output
  ".b -128 2\\r\\n.b down 127 2\\r\\n.b step 5 -126 2\\r\\n.a 0 2\\r\\n.a down 255 2\\r\\n"
  ".w -32768 2\\r\\n.w down 32767 2\\r\\n.u 0 2\\r\\n.u down step 2 65534 2\\r\\n.c 0 2\\r\\n"
  ".c down 65535 2\\r\\n.l -2147483648 2\\r\\n.l down 2147483647 2\\r\\n.q -9223372036854775808 2\\r\\n"
  ".q down 9223372036854775807 2\\r\\n.i step 4 -9223372036854775808 2\\r\\n"
  ".i down 9223372036854775807 2\\r\\nthreaded .u 0 1\\r\\nprocedure .b -128 2\\r\\n"
  "procedure .l down 2147483647 2\\r\\nmodule .w step 4 -32768 2\\r\\n")
string(REPLACE ";" "" for_counter_ends_output "${for_counter_ends_output}")
add_e2e_output_program(for_counter_ends 16 "${for_counter_ends_output}" /CONSOLE)

# Comparisons with a NaN: false but "<>", in every condition form, at run
# time and folded; ordered values through the same forms.
add_e2e_program(nan_comparisons 17 /CONSOLE)
