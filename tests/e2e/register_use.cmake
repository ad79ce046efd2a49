# Values kept in registers while the x64 code reuses them (included by
# CMakeLists.txt; each program is built by zdcompilerc too through the
# shared-program list, and the switch groups run through both compilers:
# add_e2e_program_switches of CMakeLists.txt).
# Threaded variables of every type assigned from elements, fields, list and
# map elements and calls, in the main code, procedures, a module, macros,
# With blocks and a started thread.
add_e2e_program(threaded_targets 10 /CONSOLE)
add_e2e_program_switches(threaded_targets 10 /THREAD /DEBUGGER /OPTIMIZER /THREAD+/DEBUGGER)
# A fourth live value in the register that calls return in while a map
# lookup, a list element's debugger check or a key's string helpers call the
# runtime, as values and in conditions.
add_e2e_program(live_values_across_calls 11 /CONSOLE)
add_e2e_program_switches(live_values_across_calls 11 /DEBUGGER /THREAD /OPTIMIZER)
# A null structure pointer under a field that needs more than its offset,
# with the debugger: FORM n (on line 44 + n, the With form on line 73, the
# last on 76) reports "Pointer is null." in both compilers; FORM 0 runs every
# form with valid pointers.
foreach(compiler_pair x:${ZDCOMPILER} c:${ZDCOMPILERC})
  string(REPLACE ":" ";" compiler_fields ${compiler_pair})
  list(GET compiler_fields 0 compiler_tag)
  list(GET compiler_fields 1 compiler_path)
  add_e2e_test(e2e_program_null_field_bases_valid_${compiler_tag} sh ${E2E_DIR}/run_program.sh ${compiler_path}
    ${E2E_PROGRAMS}/null_field_bases.zd 42 /CONSOLE /DEBUGGER /CONSTANT FORM=0)
  foreach(form RANGE 1 28)
    math(EXPR line "44 + ${form}")
    if(form EQUAL 27)
      set(line 73)
    elseif(form EQUAL 28)
      set(line 76)
    endif()
    set(name e2e_program_null_field_bases_${form}_${compiler_tag})
    add_e2e_test(${name} sh ${E2E_DIR}/run_program_output.sh ${compiler_path} ${E2E_PROGRAMS}/null_field_bases.zd
      103 "Error 3 at line ${line}: Pointer is null.\\n" /CONSOLE /DEBUGGER /CONSTANT FORM=${form})
  endforeach()
endforeach()
