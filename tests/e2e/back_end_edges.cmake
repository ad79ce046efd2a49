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
