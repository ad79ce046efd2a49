# With before every form that reads a name, and fixed strings as map keys
# (included by CMakeLists.txt; the programs registered with add_e2e_program
# are built by zdcompilerc too through the shared-program list).
# Fixed strings that fill their length as map keys from every place a fixed
# string lives, also thread-safe and with the debugger's checks.
add_e2e_output_program(map_fixed_string_keys 9 "2 1\\r\\n" /CONSOLE)
add_e2e_output_program_switches(map_fixed_string_keys 9 "2 1\\r\\n" /THREAD /DEBUGGER)
# Every form that reads a variable, field, list, map or array inside With,
# checked beside the form written out, in each context a With stands in;
# also thread-safe and with the debugger.
add_e2e_program(with_every_form 5 /CONSOLE)
add_e2e_program_switches(with_every_form 5 /THREAD /DEBUGGER)
