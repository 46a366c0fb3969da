# cmake/wine-run when it cannot run the program itself: one line of its own
# and status 125, never a status of the program's table (1 would say that a
# frame failed), nothing of mktemp's or wineboot's own words, and no output
# of the program, which never started.
#   cmake -DWINE_RUN=... -DPREFIX=... -DPROGRAM=... -DWORK=... -P wine_run_cannot_run.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/a-file "")

# ENVIRONMENT (NAME=VALUE, or -)|PREFIX|ARGUMENTS (split at spaces)|the line
set(cases
  "TMPDIR=/nonexistent|${PREFIX}|--version|wine-run: cannot make a temporary file in '/nonexistent' (TMPDIR): there is no such folder"
  "TMPDIR=${WORK}/a-file|${PREFIX}|--version|wine-run: cannot make a temporary file in '${WORK}/a-file' (TMPDIR): it is no folder"
  "-|${WORK}/a-file/prefix|--version|wine-run: cannot make the Wine prefix's folder '${WORK}/a-file/prefix'"
  "-|${PREFIX}|-|wine-run: usage: wine-run PREFIX PROGRAM [ARG...]")

set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 environment)
  list(GET case 1 prefix)
  list(GET case 2 arguments)
  list(GET case 3 expected)
  if(environment STREQUAL "-")
    set(environment "")
  endif()
  if(arguments STREQUAL "-")
    set(command ${WINE_RUN} ${prefix})
  else()
    separate_arguments(arguments UNIX_COMMAND "${arguments}")
    set(command ${WINE_RUN} ${prefix} ${PROGRAM} ${arguments})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${command}
    WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 125 OR NOT out STREQUAL "" OR NOT err STREQUAL "${expected}\n")
    string(APPEND failures "  ${environment} wine-run ${prefix} ...: status ${status}, "
                           "standard output '${out}', standard error '${err}'; not status 125 "
                           "and the one line\n    ${expected}\n")
  endif()
endforeach()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "wine-run's own failures:\n${failures}")
endif()
list(LENGTH cases count)
message(STATUS "wine-run says why it cannot run the program, in one line with status 125, in ${count} cases")
