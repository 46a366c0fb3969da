# What the module needs of the host's declarations beyond their names, each
# checked where the module's sources take the interface in, before the code
# that relies on it (src/host/interface_needs.h; the room of return_msg at
# the end of src/host/about.h): against a copy of the invented SDK
# (tests/invented_sdk) that gets one shape wrong, the source that relies on
# it stops the build with the check's message, as its first error and on the
# line of that check. Against the SDK as it is, each of those sources builds
# with the project's warnings as errors, which do not apply inside the SDK's
# folders: they are system include folders, as the option makes them. A
# copy whose PF_InData::inter is a record of no name of its own, as the list
# of names allows, builds every source of the module and interface-report,
# and a shape broken there still stops the build at its check.
#   cmake -DSOURCE_DIR=<sources> -DWORK=<folder> -DCXX=<compiler>
#         [-DCXX_TARGET=<target>] [-DCXX_FLAGS=<flags>] [-DOPTIONS=<a|b|...>]
#         -P interface_needs.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
set(failures "")

separate_arguments(flags UNIX_COMMAND "${CXX_FLAGS}")
if(CXX_TARGET)
  list(APPEND flags "--target=${CXX_TARGET}")
endif()
string(REPLACE "|" ";" options "${OPTIONS}")
list(APPEND flags ${options})

# Compiles SOURCE (under src/) against the copy of the SDK in FOLDER; sets
# status and output.
function(compile folder source)
  execute_process(
    COMMAND ${CXX} ${flags} -std=c++20 -fsyntax-only -I${SOURCE_DIR}/src
            -isystem ${folder}/effect -isystem ${folder}/broker
            "-DTIMEPIECE_HOST_INTERFACE=\"${folder}/sdk_interface.h\"" ${SOURCE_DIR}/src/${source}
    WORKING_DIRECTORY ${SOURCE_DIR}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(status "${result}" PARENT_SCOPE)
  set(output "${out}" PARENT_SCOPE)
endfunction()

# The lines of the check in FILE (under src/) whose message holds TEXT: from
# the line of its static_assert to the line of the message, from 1. A
# compiler names one of them: clang the first, gcc that of the condition, or
# of the part of it that fails.
function(lines_of_check file text first_out last_out)
  file(STRINGS ${SOURCE_DIR}/src/${file} lines)
  set(number 0)
  set(start 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "static_assert\\(")
      set(start ${number})
    endif()
    string(FIND "${line}" "${text}" at)
    if(NOT at EQUAL -1)
      set(${first_out} ${start} PARENT_SCOPE)
      set(${last_out} ${number} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no line of src/${file} holds '${text}'")
endfunction()

# One case: in the SDK's FILE, FROM becomes TO; compiling SOURCE must then
# fail first at the check in CHECK_FILE whose message begins with MESSAGE.
# The SDK is the copy in case_sdk.
set(case_sdk ${SOURCE_DIR}/tests/invented_sdk)
function(shape_case name file from to source check_file message)
  set(copy ${WORK}/${name})
  file(COPY ${case_sdk}/ DESTINATION ${copy})
  file(READ ${copy}/${file} text)
  string(REPLACE "${from}" "${to}" changed "${text}")
  if(changed STREQUAL text)
    message(FATAL_ERROR "case ${name}: ${file} holds no '${from}'")
  endif()
  file(WRITE ${copy}/${file} "${changed}")

  compile(${copy} ${source})
  string(REGEX MATCH "[^\n]*: error: [^\n]*" first "${output}")
  lines_of_check(${check_file} "\"${message}" from to)
  set(at_the_check NO)
  string(FIND "${first}" "${message}" message_at)
  if(first MATCHES "src/${check_file}:([0-9]+):[0-9]+: error: .*static.assert"
     AND NOT message_at EQUAL -1)
    if(NOT CMAKE_MATCH_1 LESS from AND NOT CMAKE_MATCH_1 GREATER to)
      set(at_the_check YES)
    endif()
  endif()
  if(status EQUAL 0)
    string(APPEND failures "  ${name}: src/${source} builds\n")
  elseif(NOT at_the_check)
    string(APPEND failures "  ${name}: the first error is not the check at src/${check_file}:"
                           "${from}-${to} (\"${message}...\"), but\n    ${first}\n")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# The SDK as it is: every source the cases break builds.
foreach(source host/about.cpp host/suite_cache.cpp effect/smart_render.cpp effect/params_setup.cpp)
  compile(${SOURCE_DIR}/tests/invented_sdk ${source})
  if(NOT status EQUAL 0)
    string(APPEND failures "  src/${source} does not build against the invented SDK:\n${output}\n")
  endif()
endforeach()

shape_case(return_msg_of_100_bytes effect/iv_effect.h
  "A_char return_msg[PF_MAX_EFFECT_MSG_LEN + 1];" "A_char return_msg[100];"
  host/about.cpp host/about.h "PF_OutData::return_msg must hold the About text")
shape_case(acquire_suite_takes_void_pointers broker/iv_broker.h
  "const void **suite" "void **suite"
  host/suite_cache.cpp host/interface_needs.h "SPBasicSuite::AcquireSuite must take")
shape_case(handle_without_a_pointer_behind_it effect/iv_effect.h
  "typedef void **PF_Handle;" "typedef void *PF_Handle;"
  effect/smart_render.cpp host/interface_needs.h "PF_Handle must point to")
shape_case(effect_ref_of_another_type effect/iv_effect.h
  "  PF_ProgPtr effect_ref;" "  void *effect_ref;"
  effect/params_setup.cpp host/interface_needs.h
  "PF_InData::inter.checkout_param must take PF_InData::effect_ref")
shape_case(suite_name_of_wide_characters broker/iv_suites.h
  "#define kPFHandleSuite \"PF Handle Suite\"" "#define kPFHandleSuite L\"PF Handle Suite\""
  host/suite_cache.cpp host/interface_needs.h "kPFHandleSuite must convert to const char*")

# The list of names gives PF_InData's inter only its members, not a name of
# its own: against a copy of the SDK whose inter is a record of no name,
# every source of the module and interface-report build, and a shape broken
# in that record still stops the build at its check.
set(nameless ${WORK}/inter_of_no_name)
file(COPY ${SOURCE_DIR}/tests/invented_sdk/ DESTINATION ${nameless})
file(READ ${nameless}/effect/iv_effect.h text)
set(opening "typedef struct PF_InteractCallbacks {")
set(closing "} PF_InteractCallbacks;\n")
set(field "  PF_InteractCallbacks inter;\n")
string(FIND "${text}" "${opening}" from)
string(FIND "${text}" "${closing}" to)
if(from EQUAL -1 OR to LESS from)
  message(FATAL_ERROR "effect/iv_effect.h declares no PF_InteractCallbacks as this test takes it")
endif()
string(LENGTH "${opening}" length)
math(EXPR members_at "${from} + ${length}")
math(EXPR length "${to} - ${members_at}")
string(SUBSTRING "${text}" ${members_at} ${length} members)
string(LENGTH "${closing}" length)
math(EXPR after "${to} + ${length}")
string(SUBSTRING "${text}" 0 ${from} before)
string(SUBSTRING "${text}" ${after} -1 rest)
string(REPLACE "${field}" "  struct {${members}} inter;\n" changed "${rest}")
if(changed STREQUAL rest)
  message(FATAL_ERROR "effect/iv_effect.h holds no '${field}'")
endif()
file(WRITE ${nameless}/effect/iv_effect.h "${before}${changed}")
file(GLOB module_sources RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/host/*.cpp
  ${SOURCE_DIR}/src/effect/*.cpp)
foreach(source IN LISTS module_sources ITEMS ../interface/interface_report.cpp)
  compile(${nameless} ${source})
  if(NOT status EQUAL 0)
    string(APPEND failures "  src/${source} does not build against an SDK whose inter has no name "
                           "of its own (${nameless}):\n${output}\n")
  endif()
endforeach()
set(case_sdk ${nameless})
shape_case(inter_of_no_name_taking_another_type effect/iv_effect.h
  "PF_Err (*checkin_param)(PF_ProgPtr effect_ref," "PF_Err (*checkin_param)(void *effect_ref,"
  effect/params_setup.cpp host/interface_needs.h
  "PF_InData::inter.checkin_param must take PF_InData::effect_ref")

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "the module's needs of the host's declarations (cases in ${WORK}):\n"
                      "${failures}")
endif()
message(STATUS "each of the module's needs stops the build where it is used (${WORK})")
