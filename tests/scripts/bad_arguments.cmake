# scripts/check-interface and scripts/package given a bad argument: each
# ends with status 2 and one line that names what is wrong, before it
# installs or builds anything. Run from WORK, where a folder, a file and a
# header are made, so that relative names are the caller's.
#   cmake -DSOURCE_DIR=<sources> -DWORK=<folder> -P bad_arguments.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/a-folder)
file(WRITE ${WORK}/a-file "")
file(WRITE ${WORK}/header.h "#pragma once\n")

# SCRIPT|ARGUMENTS, split at spaces|the one line on standard error
set(cases
  "check-interface|a-folder|check-interface: 'a-folder' is a folder, not a header"
  "check-interface|a-folder windows-clang|check-interface: 'a-folder' is a folder, not a header"
  "check-interface|header.h frobnicate|check-interface: unknown preset 'frobnicate': windows, windows-clang or native"
  "check-interface|missing.h|check-interface: no header at 'missing.h'"
  "check-interface|--include a-file header.h|check-interface: --include '${WORK}/a-file' is a file, not a folder"
  "check-interface|--include missing header.h|check-interface: no folder at '${WORK}/missing'"
  "package|frobnicate|package: unknown preset 'frobnicate': windows or windows-clang"
  "package|--interface a-folder|package: '${WORK}/a-folder' is a folder, not a header"
  "package|--interface missing.h|package: no header at '${WORK}/missing.h'"
  "package|--interface header.h --include a-file|package: --include '${WORK}/a-file' is a file, not a folder")

set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 script)
  list(GET case 1 arguments)
  list(GET case 2 expected)
  separate_arguments(arguments UNIX_COMMAND "${arguments}")
  execute_process(COMMAND bash ${SOURCE_DIR}/scripts/${script} ${arguments}
    WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 2 OR NOT out STREQUAL "" OR NOT err STREQUAL "${expected}\n")
    string(REPLACE "\n" "\n      " err "${err}")
    list(JOIN arguments " " arguments)
    string(APPEND failures "  ${script} ${arguments}: status ${status}, standard output '${out}', "
                           "standard error\n      ${err}\n    not status 2 and the one line\n"
                           "      ${expected}\n")
  endif()
endforeach()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "bad arguments:\n${failures}")
endif()
list(LENGTH cases count)
message(STATUS "${count} bad arguments, each named in one line with status 2")
