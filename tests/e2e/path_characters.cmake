# Paths holding '%' (included by CMakeLists.txt): sources, include files, an
# included binary, the program, a DLL and its import library in such
# folders, through both compilers.
foreach(percent_compiler zdcompiler zdcompilerc)
  add_e2e_test(e2e_percent_folders_${percent_compiler} sh ${E2E_DIR}/run_percent_folders.sh
    ${ZANDREL_HOME}/Compilers/${percent_compiler} ${E2E_DATA}/percent_folders ${E2E_DATA}/dll_pair)
endforeach()
