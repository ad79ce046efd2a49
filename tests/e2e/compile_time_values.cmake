# Values the compiler fixes while it compiles (included by CMakeLists.txt;
# each program is built by zdcompilerc too through the shared-program list).
# #ZD_Compiler_Procedure in the main code, procedures, a module and a macro.
add_e2e_output_program(compiler_procedure_name 4
  "main []\\r\\nmodule body [] in Shapes\\r\\nplain [Plain]\\r\\ntyped [Typed5]\\r\\nmacro <MacroUser>\\r\\nmodule [Area] in Shapes\\r\\nafter <>\\r\\n"
  /CONSOLE)
# Constant divisions folded for Float and Double targets of every kind.
add_e2e_program(float_target_folding 18 /CONSOLE)
# Fixed-string lengths computed by SizeOf and OffsetOf, in fields and in
# every declaration.
add_e2e_output_program(fixed_string_computed_lengths 94
  "abcdefghijkl abcd ab abcde\\r\\nab abcde abcd abc abcdefghijkl\\r\\nab abc\\r\\n" /CONSOLE)
# String constants and constant string expressions as String, Ascii and
# Unicode data.
add_e2e_output_program(data_constant_strings 20
  "[tt]\\r\\n[ttq]\\r\\n[abc]\\r\\n[tt-tt]\\r\\n[x\\tyB]\\r\\n[mod!]\\r\\n[<tt>]\\r\\n[plain]\\r\\n329\\r\\n8364 116 116 0\\r\\ntt in procedure\\r\\n"
  /CONSOLE)
