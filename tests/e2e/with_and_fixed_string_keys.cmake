# With before every form that reads a name, and fixed strings as map keys
# (included by CMakeLists.txt; the programs registered with add_e2e_program
# are built by zdcompilerc too through the shared-program list).
# Fixed strings that fill their length as map keys from every place a fixed
# string lives, also thread-safe and with the debugger's checks.
add_e2e_output_program(map_fixed_string_keys 9 "2 1\\r\\n" /CONSOLE)
foreach(compiler_pair x:${ZDCOMPILER} c:${ZDCOMPILERC})
  string(REPLACE ":" ";" compiler_fields ${compiler_pair})
  list(GET compiler_fields 0 compiler_tag)
  list(GET compiler_fields 1 compiler_path)
  foreach(switch_group "/THREAD" "/DEBUGGER")
    string(REPLACE "/" "_" group_name "${switch_group}")
    string(TOLOWER "${group_name}" group_name)
    add_e2e_test(e2e_map_fixed_string_keys${group_name}_${compiler_tag} sh ${E2E_DIR}/run_program_output.sh
      ${compiler_path} ${E2E_PROGRAMS}/map_fixed_string_keys.zd 9 "2 1\\r\\n" /CONSOLE ${switch_group})
  endforeach()
endforeach()
# Every form that reads a variable, field, list, map or array inside With,
# checked beside the form written out, in each context a With stands in;
# also thread-safe and with the debugger.
add_e2e_program(with_every_form 5 /CONSOLE)
foreach(compiler_pair x:${ZDCOMPILER} c:${ZDCOMPILERC})
  string(REPLACE ":" ";" compiler_fields ${compiler_pair})
  list(GET compiler_fields 0 compiler_tag)
  list(GET compiler_fields 1 compiler_path)
  foreach(switch_group "/THREAD" "/DEBUGGER")
    string(REPLACE "/" "_" group_name "${switch_group}")
    string(TOLOWER "${group_name}" group_name)
    add_e2e_test(e2e_with_every_form${group_name}_${compiler_tag} sh ${E2E_DIR}/run_program.sh
      ${compiler_path} ${E2E_PROGRAMS}/with_every_form.zd 5 /CONSOLE ${switch_group})
  endforeach()
endforeach()
