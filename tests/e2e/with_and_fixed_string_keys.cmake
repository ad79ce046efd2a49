# With before every form that reads a name, and fixed strings as map keys
# (included by CMakeLists.txt; each program is built by zdcompilerc too
# through the shared-program list).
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
