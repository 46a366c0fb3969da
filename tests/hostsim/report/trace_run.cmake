# One run of timepiece-host with --trace (and --csv for a timing run), in a
# folder of its own, and trace-check on what it wrote: valid JSON, slices
# nested on every thread, each reading's flow from the stamp of the Start its
# verdict names, the CSV's figures, and for the multi-frame scenario the
# order of each lock rule; CHECKS are more of trace-check's arguments.
#
#   cmake -DPROGRAM=... -DCHECK=... -DEMULATOR=a|b -DWORKDIR=... -DARGS=a|b
#         [-DCHECKS=a|b] [-DSCENARIO=ON] -P trace_run.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
string(REPLACE "|" ";" ARGS "${ARGS}")
string(REPLACE "|" ";" CHECKS "${CHECKS}")
file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}")

set(outputs --trace run.json)
set(checks run.json)
if(NOT SCENARIO)
  list(APPEND outputs --csv run.csv)
  list(APPEND checks --csv run.csv)
elseif(ARGS MATCHES "multi-frame")
  list(APPEND checks --multi-frame)
endif()
list(APPEND checks ${CHECKS})
execute_process(COMMAND ${EMULATOR} "${PROGRAM}" ${ARGS} ${outputs}
  WORKING_DIRECTORY "${WORKDIR}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS "${WORKDIR}/run.json")
  message(FATAL_ERROR "timepiece-host exited ${status}, or wrote no trace\n${out}\n${err}")
endif()
execute_process(COMMAND ${EMULATOR} "${CHECK}" ${checks}
  WORKING_DIRECTORY "${WORKDIR}" OUTPUT_VARIABLE checked ERROR_VARIABLE problems
  RESULT_VARIABLE check_status)
file(SIZE "${WORKDIR}/run.json" size)
if(NOT check_status EQUAL 0)
  message(FATAL_ERROR "the trace (${size} bytes) does not hold:\n${problems}")
endif()
message(STATUS "${size} bytes: ${checked}")
