# ---- Building for the host: the interface check, the shapes, the guide ----

# With each compiler the module is built with (not again under a sanitizer):
# its needs of the host's declarations.
if(NOT TIMEPIECE_SANITIZE AND NOT TIMEPIECE_THREAD_SANITIZE)
  add_test(NAME interface_needs_stop_the_build_where_used
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/interface_needs -DCXX=${CMAKE_CXX_COMPILER}
            -DCXX_TARGET=${CMAKE_CXX_COMPILER_TARGET} "-DCXX_FLAGS=${CMAKE_CXX_FLAGS}"
            "-DOPTIONS=$<JOIN:$<TARGET_PROPERTY:timepiece_flags,INTERFACE_COMPILE_OPTIONS>,|>"
            -P ${CMAKE_CURRENT_LIST_DIR}/interface_needs.cmake)
  set_tests_properties(interface_needs_stop_the_build_where_used PROPERTIES LABELS interface)
endif()
