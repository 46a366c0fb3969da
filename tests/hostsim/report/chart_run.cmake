# One run of timepiece-host with --svg and --csv, in a folder of its own,
# ending with STATUS, and chart-check on what it wrote.
#
#   cmake -DPROGRAM=... -DCHECK=... -DEMULATOR=a|b -DWORKDIR=... -DARGS=a|b
#         -DSTATUS=N [-DENV=NAME=VALUE] -P chart_run.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
string(REPLACE "|" ";" ARGS "${ARGS}")
file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}")

execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ENV} ${EMULATOR} "${PROGRAM}" ${ARGS}
                        --csv run.csv --svg run.svg
  WORKING_DIRECTORY "${WORKDIR}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL STATUS OR NOT EXISTS "${WORKDIR}/run.svg")
  message(FATAL_ERROR "timepiece-host exited ${status}, not ${STATUS}, or drew no chart\n${out}\n${err}")
endif()
execute_process(COMMAND ${EMULATOR} "${CHECK}" run.svg run.csv
  WORKING_DIRECTORY "${WORKDIR}" OUTPUT_VARIABLE checked ERROR_VARIABLE problems
  RESULT_VARIABLE check_status)
if(NOT check_status EQUAL 0)
  message(FATAL_ERROR "the chart does not hold:\n${problems}")
endif()
message(STATUS "${checked}")
