# Symbols joined from user names (included by CMakeLists.txt; each program is
# built by zdcompilerc too through the shared-program list). Pairs of items
# whose joined symbols would be one text (Static and module items, labels of
# two procedures, a main data label beside a procedure's label, a structure
# table and a module item, a prototype and a procedure, two structures' tables,
# a label address macro and another module's label, a procedure and a system
# function, Import block functions and a prototype or a system function, the
# names inline assembly gives a procedure's locals and a module's items) and
# items of 128-character names, all kept apart.
add_e2e_program(symbols_never_meet 61 /CONSOLE)
# The program's zd_datapointer is the data pointer of Read and Restore.
add_e2e_output_program(data_pointer_variable 62 "11 22\\r\\n" /CONSOLE)
