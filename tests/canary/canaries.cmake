# Canaries: the warning flags and the sanitizers must each catch a fault made
# on purpose, and say which.

# The warning flags must turn each of these warnings into an error: building
# the canary with the fault must fail, and for that reason. Without a fault
# the canary must build.
#
#   timepiece_warning_canary(FAULT [GCC WARNING] [CLANG WARNING] [GCC_OPTIMIZED])
#
# FAULT chooses the canary's fault (TIMEPIECE_CANARY_<FAULT>); GCC and CLANG
# name the warning as each compiler prints it, left out where that compiler
# has no such check. GCC_OPTIMIZED: gcc finds this fault in its optimizer
# only, as in the optimized builds of the module, and not at all under
# -fsanitize=undefined, which keeps every null pointer check: there the
# sanitizer catches it when it happens (sanitizer_catches_null_dereference).
function(timepiece_warning_canary fault)
  cmake_parse_arguments(ARG "GCC_OPTIMIZED" "GCC;CLANG" "" ${ARGN})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(diagnostic "${ARG_CLANG}")
    set(prefix "\\[-Werror,-W")
  else()
    set(diagnostic "${ARG_GCC}")
    set(prefix "\\[-Werror=")
  endif()
  if(diagnostic STREQUAL "")
    return()
  endif()
  set(optimize OFF)
  if(ARG_GCC_OPTIMIZED AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    if(TIMEPIECE_SANITIZE)
      return()
    endif()
    set(optimize ON)
  endif()
  string(MAKE_C_IDENTIFIER "${fault}" macro)
  add_library(warning_canary_${macro} OBJECT EXCLUDE_FROM_ALL
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/warning_canary.cpp)
  target_compile_definitions(warning_canary_${macro} PRIVATE TIMEPIECE_CANARY_${macro})
  target_link_libraries(warning_canary_${macro} PRIVATE timepiece_flags)
  if(optimize)
    target_compile_options(warning_canary_${macro} PRIVATE -O2)
  endif()
  add_test(NAME warning_flag_${fault}_is_an_error
    COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target warning_canary_${macro})
  set_tests_properties(warning_flag_${fault}_is_an_error PROPERTIES
    PASS_REGULAR_EXPRESSION "${prefix}${diagnostic}\\]" LABELS flags)
endfunction()

if(NOT MSVC)
  add_library(warning_canary OBJECT EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/warning_canary.cpp)
  target_link_libraries(warning_canary PRIVATE timepiece_flags)
  add_test(NAME warning_canary_builds_without_a_fault
    COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target warning_canary)
  set_tests_properties(warning_canary_builds_without_a_fault PROPERTIES LABELS flags)

  timepiece_warning_canary(shadow GCC shadow CLANG shadow)
  timepiece_warning_canary(shadow-member GCC shadow CLANG shadow-field-in-constructor)
  timepiece_warning_canary(conversion GCC conversion CLANG shorten-64-to-32)
  timepiece_warning_canary(sign-conversion GCC sign-conversion CLANG sign-conversion)
  timepiece_warning_canary(unused-variable GCC unused-variable CLANG unused-variable)
  timepiece_warning_canary(unused-parameter GCC unused-parameter CLANG unused-parameter)
  timepiece_warning_canary(old-style-cast GCC old-style-cast CLANG old-style-cast)
  timepiece_warning_canary(cast-align GCC cast-align CLANG cast-align)
  timepiece_warning_canary(non-virtual-dtor GCC non-virtual-dtor CLANG non-virtual-dtor)
  timepiece_warning_canary(overloaded-virtual GCC overloaded-virtual CLANG overloaded-virtual)
  timepiece_warning_canary(null-dereference GCC null-dereference CLANG null-dereference
    GCC_OPTIMIZED)
  timepiece_warning_canary(double-promotion GCC double-promotion CLANG double-promotion)
  timepiece_warning_canary(format-nonliteral GCC format-nonliteral CLANG format-nonliteral)
  timepiece_warning_canary(implicit-fallthrough
    GCC implicit-fallthrough= CLANG implicit-fallthrough)
  timepiece_warning_canary(missing-declarations GCC missing-declarations CLANG missing-prototypes)
  timepiece_warning_canary(undef GCC undef CLANG undef)
  timepiece_warning_canary(pedantic GCC pedantic CLANG gnu-statement-expression)
endif()

if(TIMEPIECE_SANITIZE)
  # The sanitizers must stop a program at its first fault, and say which.
  add_executable(sanitizer_canary ${CMAKE_CURRENT_LIST_DIR}/sanitizer_canary.cpp)
  target_link_libraries(sanitizer_canary PRIVATE timepiece_flags)
  add_test(NAME sanitizer_catches_heap_overflow COMMAND sanitizer_canary address)
  set_tests_properties(sanitizer_catches_heap_overflow PROPERTIES
    PASS_REGULAR_EXPRESSION "AddressSanitizer: heap-buffer-overflow" LABELS flags)
  add_test(NAME sanitizer_catches_signed_overflow COMMAND sanitizer_canary undefined)
  set_tests_properties(sanitizer_catches_signed_overflow PROPERTIES
    PASS_REGULAR_EXPRESSION "runtime error: signed integer overflow" LABELS flags)
  add_test(NAME sanitizer_catches_null_dereference COMMAND sanitizer_canary null)
  set_tests_properties(sanitizer_catches_null_dereference PROPERTIES
    PASS_REGULAR_EXPRESSION "runtime error: load of null pointer" LABELS flags)
endif()
