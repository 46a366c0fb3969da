# One run of timepiece-host with --trace (and --csv and --svg for a timing
# run), in a folder of its own, and trace-check on what it wrote: valid JSON,
# slices nested on every thread, each reading's flow from the stamp of the
# Start its verdict names, the CSV's figures and fields, the chart's plain
# numbers, and for the multi-frame scenario the order of each lock rule.
# With MODULE, the run is of that module (copied into the folder), with ENV
# (NAME=VALUE|...) set; it must end with STATUS (0 unless given), and its
# report must match STDOUT where given.
#
#   cmake -DPROGRAM=... -DCHECK=... -DEMULATOR=a|b -DWORKDIR=... -DARGS=a|b
#         [-DSCENARIO=ON] [-DMODULE=... -DENV=a|b -DSTATUS=N -DSTDOUT=regex]
#         -P trace_run.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
string(REPLACE "|" ";" ARGS "${ARGS}")
file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}")

set(outputs --trace run.json)
set(checks run.json)
if(NOT SCENARIO)
  list(APPEND outputs --csv run.csv --svg run.svg)
  list(APPEND checks --csv run.csv --svg run.svg)
elseif(ARGS MATCHES "multi-frame")
  list(APPEND checks --multi-frame)
endif()
if(NOT DEFINED STATUS OR STATUS STREQUAL "")
  set(STATUS 0)
endif()
set(environment "")
if(MODULE)
  get_filename_component(module_name "${MODULE}" NAME)
  file(COPY "${MODULE}" DESTINATION "${WORKDIR}")
  list(PREPEND ARGS --module "${module_name}")
  string(REPLACE "|" ";" environment "${ENV}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${EMULATOR} "${PROGRAM}" ${ARGS}
                        ${outputs}
  WORKING_DIRECTORY "${WORKDIR}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL STATUS OR NOT EXISTS "${WORKDIR}/run.json")
  message(FATAL_ERROR
    "timepiece-host exited ${status} (not ${STATUS}), or wrote no trace\n${out}\n${err}")
endif()
if(NOT STDOUT STREQUAL "" AND NOT out MATCHES "${STDOUT}")
  message(FATAL_ERROR "the report does not match '${STDOUT}':\n${out}")
endif()
execute_process(COMMAND ${EMULATOR} "${CHECK}" ${checks}
  WORKING_DIRECTORY "${WORKDIR}" OUTPUT_VARIABLE checked ERROR_VARIABLE problems
  RESULT_VARIABLE check_status)
file(SIZE "${WORKDIR}/run.json" size)
if(NOT check_status EQUAL 0)
  message(FATAL_ERROR "the trace (${size} bytes) does not hold:\n${problems}")
endif()
message(STATUS "${size} bytes: ${checked}")
