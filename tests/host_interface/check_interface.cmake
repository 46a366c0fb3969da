# scripts/check-interface as a developer with an SDK runs it, against the
# invented SDK (tests/invented_sdk), whose headers lie in two folders that
# include each other, given with --include:
# - it finds each fact that the SDK moves against our declarations, once,
#   and nothing more, ours and the SDK's side by side under records,
#   functions and values, with a size marked as mattering or not, then a
#   last line that says what follows, and ends with status 1;
# - it builds in a fresh folder: nothing left there before survives it;
# - against a copy of our own header it finds no difference (status 0);
# - against a copy of the SDK that lacks two names it ends with status 2,
#   in a few lines that give the first error and the names, and then the
#   log's path, not the log;
# - against one whose return_msg is too short for the module, it lists that
#   fact, and ends with status 2 at the module's check of that need.
# Each run takes the jobs CMAKE_BUILD_PARALLEL_LEVEL says, and says so.
#   cmake -DSOURCE_DIR=<sources> -DWORK=<folder> -DPRESET=<preset> -P check_interface.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
set(sdk ${SOURCE_DIR}/tests/invented_sdk)
set(build ${SOURCE_DIR}/build/${PRESET}-interface)
set(failures "")

# Runs check-interface with ARGN; sets status, output (standard output) and
# errors (standard error).
function(check_interface)
  execute_process(
    COMMAND bash ${SOURCE_DIR}/scripts/check-interface ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(status "${result}" PARENT_SCOPE)
  set(output "${out}" PARENT_SCOPE)
  set(errors "${err}" PARENT_SCOPE)
endfunction()

macro(expect what)
  if(NOT (${ARGN}))
    string(APPEND failures "  ${what}\n")
  endif()
endmacro()

# ---- the invented SDK: what it moves, and only that ----
file(MAKE_DIRECTORY ${build})
file(WRITE ${build}/left-by-an-earlier-run "")
check_interface(--include ${sdk}/effect --include ${sdk}/broker ${sdk}/sdk_interface.h ${PRESET})
expect("the SDK's check ends with ${status}, not 1:\n${errors}" status EQUAL 1)
expect("the SDK's check reuses its build folder" NOT EXISTS ${build}/left-by-an-earlier-run)
string(FIND "${output}" "(${PRESET}, $ENV{CMAKE_BUILD_PARALLEL_LEVEL} jobs)" at)
expect("the SDK's check does not build with $ENV{CMAKE_BUILD_PARALLEL_LEVEL} jobs:\n${output}"
  NOT at EQUAL -1)
set(host_makes "(does not matter: the host makes this record; only its fields' offsets count)")
string(JOIN "\n" wanted
  "records:"
  "  PF_InData: ours size 72 align 8, the SDK's size 80 align 8 ${host_makes}"
  "  PF_InData.effect_ref: ours offset 32 size 8, the SDK's offset 40 size 8"
  "  PF_InData.current_time: ours offset 40 size 4, the SDK's offset 48 size 4"
  "  PF_InData.time_step: ours offset 44 size 4, the SDK's offset 52 size 4"
  "  PF_InData.time_scale: ours offset 48 size 4, the SDK's offset 56 size 4"
  "  PF_InData.global_data: ours offset 56 size 8, the SDK's offset 64 size 8"
  "  PF_InData.pica_basicP: ours offset 64 size 8, the SDK's offset 72 size 8"
  "  PF_OutData: ours size 288 align 8, the SDK's size 296 align 8 ${host_makes}"
  "  PF_ParamDef: ours size 144 align 8, the SDK's size 160 align 8 (matters: the module makes or copies this record whole)"
  "functions:"
  "  SPBasicSuite.ReleaseSuite: ours position 2, the SDK's position 3"
  "values:"
  "  PF_Err_BAD_CALLBACK_PARAM: ours 516, the SDK's 517"
  "")
string(FIND "${output}" "in 11 facts, 9 of which matter:\n${wanted}check-interface: what follows: " at)
expect("the SDK's check does not list the 11 facts the SDK moves, and only those:\n${output}"
  NOT at EQUAL -1)
string(REGEX MATCH "[^\n]*\n$" last "${output}")
string(FIND "${last}" ", not ours: " at)
expect("the SDK's check does not end with what follows:\n${last}" NOT at EQUAL -1)

# ---- our own header, under another name in another folder ----
file(COPY ${SOURCE_DIR}/src/host/host_interface.h DESTINATION ${WORK}/renamed)
file(RENAME ${WORK}/renamed/host_interface.h ${WORK}/renamed/declarations_of_ours.h)
check_interface(${WORK}/renamed/declarations_of_ours.h ${PRESET})
expect("the check of our own header ends with ${status}, not 0:\n${output}${errors}" status EQUAL 0)
string(FIND "${output}" "check-interface: no difference: " at)
expect("the check of our own header does not say there is no difference:\n${output}"
  NOT at EQUAL -1)

# ---- an SDK that lacks two names ----
file(COPY ${sdk}/ DESTINATION ${WORK}/lacking)
file(READ ${WORK}/lacking/effect/iv_effect.h text)
string(REPLACE "PF_UtilCallbacks *utils;" "PF_UtilCallbacks *utilities;" lacking "${text}")
string(REPLACE "PF_Stage_RELEASE }" "PF_Stage_FINAL }" lacking "${lacking}")
file(WRITE ${WORK}/lacking/effect/iv_effect.h "${lacking}")
check_interface(--include ${WORK}/lacking/effect --include ${WORK}/lacking/broker
  ${WORK}/lacking/sdk_interface.h ${PRESET})
expect("the check of an SDK that lacks names ends with ${status}, not 2" status EQUAL 2)
string(REGEX MATCHALL "\n" line_ends "${errors}")
list(LENGTH line_ends lines)
expect("the check of an SDK that lacks names writes ${lines} lines, not a few:\n${errors}"
  lines LESS 6)
foreach(says "first error: " "names it lacks: PF_InData::utils, PF_Stage_RELEASE\n"
             "check-interface: the full log is ${build}.log\n")
  string(FIND "${errors}" "${says}" at)
  expect("the check of an SDK that lacks names does not say \"${says}\":\n${errors}"
    NOT at EQUAL -1)
endforeach()

# ---- an SDK whose report builds and whose module does not ----
file(COPY ${sdk}/ DESTINATION ${WORK}/short)
file(READ ${WORK}/short/effect/iv_effect.h text)
string(REPLACE "A_char return_msg[PF_MAX_EFFECT_MSG_LEN + 1];" "A_char return_msg[100];" short
  "${text}")
file(WRITE ${WORK}/short/effect/iv_effect.h "${short}")
check_interface(--include ${WORK}/short/effect --include ${WORK}/short/broker
  ${WORK}/short/sdk_interface.h ${PRESET})
expect("the check of an SDK with a short return_msg ends with ${status}, not 2" status EQUAL 2)
string(FIND "${output}"
  "  PF_OutData.return_msg: ours offset 28 size 256, the SDK's offset 28 size 100\n" at)
expect("the check of an SDK with a short return_msg does not list it:\n${output}" NOT at EQUAL -1)
string(REGEX MATCH "first error: [^\n]*" first "${errors}")
string(FIND "${first}" "src/host/about.h:" in_about)
string(FIND "${first}" "PF_OutData::return_msg must hold the About text" says)
expect("the check of an SDK with a short return_msg does not stop at its need:\n${errors}"
  NOT in_about EQUAL -1 AND NOT says EQUAL -1)

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "check-interface (${PRESET}):\n${failures}")
endif()
message(STATUS "check-interface (${PRESET}) finds what the invented SDK moves, and only that")
