# ---- The scripts a developer or user runs, through their own entry points ----

# check-interface and package given bad arguments: one line each, status 2.
add_test(NAME scripts_name_each_bad_argument
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/scripts/bad_arguments
          -P ${CMAKE_CURRENT_LIST_DIR}/bad_arguments.cmake)
set_tests_properties(scripts_name_each_bad_argument PROPERTIES LABELS scripts)

# check-style's verdict, with stand-ins for clang-format and clang-tidy,
# against this native build's compile commands and a Windows build's made
# up beside them.
if(NOT WIN32 AND CMAKE_EXPORT_COMPILE_COMMANDS)
  add_test(NAME check_style_checks_what_it_can_and_names_each_problem
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_style.sh ${PROJECT_SOURCE_DIR}
            ${CMAKE_BINARY_DIR}/compile_commands.json ${CMAKE_CURRENT_BINARY_DIR}/scripts/check_style)
  set_tests_properties(check_style_checks_what_it_can_and_names_each_problem PROPERTIES
    LABELS scripts)
endif()

if(MINGW AND CMAKE_CROSSCOMPILING_EMULATOR)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(package_preset windows-clang)
  else()
    set(package_preset windows)
  endif()
  # Two package runs at once, after a source changed, in a copy of the
  # sources: the second waits for the first, and the package's checksum is
  # its module's. With few jobs: other tests run beside it.
  add_test(NAME package_runs_at_once_do_not_mix_their_files
    COMMAND ${CMAKE_COMMAND} -E env CMAKE_BUILD_PARALLEL_LEVEL=2
            bash ${CMAKE_CURRENT_LIST_DIR}/package_at_once.sh ${PROJECT_SOURCE_DIR}
            ${CMAKE_CURRENT_BINARY_DIR}/scripts/package_at_once ${package_preset})
  set_tests_properties(package_runs_at_once_do_not_mix_their_files PROPERTIES
    LABELS scripts TIMEOUT 900)
  # The demo called from another folder, with its outputs: it builds and
  # runs build/native and build/windows of these sources, so it runs only in
  # the build that is build/windows, and alone, since it configures that
  # build again (with nothing changed) while its tests run.
  if(CMAKE_BINARY_DIR STREQUAL "${PROJECT_SOURCE_DIR}/build/windows")
    add_test(NAME demo_writes_its_outputs_where_it_is_called
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/demo_outputs.sh ${PROJECT_SOURCE_DIR}
              ${CMAKE_CURRENT_BINARY_DIR}/scripts/demo_outputs)
    set_tests_properties(demo_writes_its_outputs_where_it_is_called PROPERTIES
      LABELS scripts TIMEOUT 1800 RUN_SERIAL TRUE)
  endif()
endif()
