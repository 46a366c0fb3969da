# ---- What ships beside the code: the interface report, the module's symbols ----

# The interface report: what the module relies on of the host's layout.
# The build runs interface-report (under Wine in the Windows builds); its
# output must be the checked-in file of this platform in interface/, which
# the package carries. In a build against the host's SDK
# (TIMEPIECE_HOST_INTERFACE) a failure here lists what our declarations get
# wrong.
add_test(NAME interface_report_matches_checked_in
  COMMAND ${CMAKE_COMMAND} -DREPORT=${TIMEPIECE_INTERFACE_REPORT}
          -DEXPECTED=${TIMEPIECE_INTERFACE_EXPECTED}
          -P ${PROJECT_SOURCE_DIR}/interface/compare_report.cmake)
# Every number of the checked-in report is held by a check beside its
# declaration in our header, so that moving a field fails the build.
add_test(NAME interface_layout_is_held_in_the_header
  COMMAND ${CMAKE_COMMAND} -DHEADER=${PROJECT_SOURCE_DIR}/src/host/host_interface.h
          -DEXPECTED=${TIMEPIECE_INTERFACE_EXPECTED}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/shipped_files/check_layout_asserts.cmake)
set_tests_properties(interface_report_matches_checked_in interface_layout_is_held_in_the_header
  PROPERTIES LABELS interface)

# The Windows module that the tests load and the package ships is stripped;
# its symbols file, linked by name and CRC, still reads its addresses.
if(MINGW)
  find_program(TIMEPIECE_MINGW_OBJDUMP x86_64-w64-mingw32-objdump REQUIRED)
  find_program(TIMEPIECE_MINGW_ADDR2LINE x86_64-w64-mingw32-addr2line REQUIRED)
  add_test(NAME shipped_module_reads_through_its_symbols
    COMMAND ${CMAKE_COMMAND} -DMODULE=$<TARGET_FILE:PravonTimepiece>
            -DSYMBOLS=${TIMEPIECE_SYMBOLS_FILE} -DOBJDUMP=${TIMEPIECE_MINGW_OBJDUMP}
            -DADDR2LINE=${TIMEPIECE_MINGW_ADDR2LINE}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/shipped_files/check_symbols.cmake)
  set_tests_properties(shipped_module_reads_through_its_symbols PROPERTIES LABELS module)
endif()
# ---- end of what ships ----
