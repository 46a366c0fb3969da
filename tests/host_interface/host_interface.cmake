# ---- Building for the host: the interface check, the shapes, the guide ----

# The comparison of interface reports that the report's test and
# check-interface share: bytes, and the facts side by side.
add_test(NAME interface_report_comparison_holds_every_case
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/report_comparison
          -P ${CMAKE_CURRENT_LIST_DIR}/compare_report_cases.cmake)

# The package's guide, for a module of our declarations and for one built
# against a header of the SDK.
add_test(NAME package_guide_says_what_it_was_built_against
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/package_guide
          -P ${CMAKE_CURRENT_LIST_DIR}/package_guide.cmake)
set_tests_properties(interface_report_comparison_holds_every_case
  package_guide_says_what_it_was_built_against PROPERTIES LABELS interface)

# With each compiler the module is built with (not again under a sanitizer):
# its needs of the host's declarations, and check-interface against the
# invented SDK with the preset of this build.
if(NOT TIMEPIECE_SANITIZE AND NOT TIMEPIECE_THREAD_SANITIZE)
  add_test(NAME interface_needs_stop_the_build_where_used
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/interface_needs -DCXX=${CMAKE_CXX_COMPILER}
            -DCXX_TARGET=${CMAKE_CXX_COMPILER_TARGET} "-DCXX_FLAGS=${CMAKE_CXX_FLAGS}"
            "-DOPTIONS=$<JOIN:$<TARGET_PROPERTY:timepiece_flags,INTERFACE_COMPILE_OPTIONS>,|>"
            -P ${CMAKE_CURRENT_LIST_DIR}/interface_needs.cmake)
  if(NOT WIN32)
    set(preset native)
  elseif(MINGW AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(preset windows-clang)
  elseif(MINGW)
    set(preset windows)
  endif()
  if(DEFINED preset)
    # It builds in the sources' build/<preset>-interface, as a developer's
    # run does, with few jobs: other tests run beside it.
    add_test(NAME check_interface_against_an_invented_sdk
      COMMAND ${CMAKE_COMMAND} -E env CMAKE_BUILD_PARALLEL_LEVEL=2
              ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
              -DWORK=${CMAKE_CURRENT_BINARY_DIR}/check_interface -DPRESET=${preset}
              -P ${CMAKE_CURRENT_LIST_DIR}/check_interface.cmake)
    set_tests_properties(check_interface_against_an_invented_sdk PROPERTIES
      LABELS interface TIMEOUT 600)
  endif()
  set_tests_properties(interface_needs_stop_the_build_where_used PROPERTIES LABELS interface)
endif()
