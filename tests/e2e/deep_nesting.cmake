# Nesting far beyond 256 levels, through both compilers (included by
# CMakeLists.txt): a sum of 3,000 terms, products of 400 integers and of 400
# doubles, an XOr of 301 truth values, 300 nested For, While, Repeat and
# Select blocks. The program is written into the build folder here; it exits
# with 31 when every part gave its value.
set(deep_source ${CMAKE_CURRENT_BINARY_DIR}/deep_nesting.zd)
string(REPEAT " + x" 2999 deep_sum)
string(REPEAT " * x" 399 deep_product)
string(REPEAT " * y" 399 deep_doubles)
string(REPEAT " XOr x" 300 deep_xor)
string(REPEAT "For k = 1 To 1\n" 300 deep_for_open)
string(REPEAT "Next\n" 300 deep_for_close)
string(REPEAT "While w = 0\n" 300 deep_while_open)
string(REPEAT "Wend\n" 300 deep_while_close)
string(REPEAT "Repeat\n" 300 deep_repeat_open)
string(REPEAT "Until 1\n" 300 deep_repeat_close)
string(REPEAT "Select x\nCase 1\n" 300 deep_select_open)
string(REPEAT "EndSelect\n" 300 deep_select_close)
file(WRITE ${deep_source}
  "x = 1\ny.d = 1.0\nr = 0\nn = 0\nw = 0\n"
  "s = x${deep_sum}\nIf s = 3000 : r + 1 : EndIf\n"
  "p = x${deep_product}\nIf p = 1 : r + 2 : EndIf\n"
  "d.d = y${deep_doubles}\nIf d = 1.0 : r + 4 : EndIf\n"
  "If x${deep_xor} : r + 8 : EndIf\n"
  "${deep_for_open}n + 1\n${deep_for_close}"
  "${deep_while_open}w = 1 : n + 1\n${deep_while_close}"
  "${deep_repeat_open}n + 1\n${deep_repeat_close}"
  "${deep_select_open}n + 1\n${deep_select_close}"
  "If n = 4 : r + 16 : EndIf\nEnd r\n")
add_e2e_test(e2e_program_deep_nesting sh ${E2E_DIR}/run_program.sh ${ZDCOMPILER} ${deep_source} 31 /CONSOLE)
add_e2e_test(e2e_c_program_deep_nesting sh ${E2E_DIR}/run_program.sh ${ZDCOMPILERC} ${deep_source} 31 /CONSOLE)
