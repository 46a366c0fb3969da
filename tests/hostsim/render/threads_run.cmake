# One timing run on four render threads under a lock rule and an order,
# through timepiece-host and the built module, in a folder of its own. It
# must render every frame and leave nothing behind; its verdicts must be
# those the manual's table of readings allows for that rule and order; and
# its CSV must say which thread rendered each frame (from 1) and which
# frame's Start each reading measured from.
#
#   cmake -DPROGRAM=... -DEMULATOR=a|b -DRULE=... -DORDER=... -DDOC=... -DWORKDIR=...
#         -P threads_run.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../cli/rule_order_table.cmake)
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
set(FRAMES 32)
set(THREADS 4)

function(fail why)
  message(FATAL_ERROR "${why}\n--- exit status: ${status}\n--- standard output:\n${out}\n"
    "--- standard error:\n${err}")
endfunction()

file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}")
execute_process(
  COMMAND ${EMULATOR} "${PROGRAM}" --threads ${THREADS} --lock ${RULE} --order ${ORDER}
          --frames ${FRAMES} --width 64 --height 32 --effect busy --busy-ms 0.5 --quiet
          --csv frames.csv
  WORKING_DIRECTORY "${WORKDIR}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
string(REPLACE "\r" "" out "${out}")
if(NOT status EQUAL 0)
  fail("the run did not exit 0")
endif()
if("${out}${err}" MATCHES "ThreadSanitizer|render failed|drew no reading|the module left behind")
  fail("the run reported a fault")
endif()
if(NOT out MATCHES "${FRAMES} frames on ${THREADS} threads, --lock ${RULE}: ([^\n]*)\n")
  fail("no count of the verdicts")
endif()
set(counts "${CMAKE_MATCH_1}")

# What the manual's table allows for this rule and order.
rule_order_rows("${DOC}" rows)
set(readings "")
foreach(row IN LISTS rows)
  if(row MATCHES "^${RULE}\\|${ORDER}\\|(.*)$")
    set(readings "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(readings STREQUAL "")
  fail("${DOC} has no row for --lock ${RULE} --order ${ORDER}")
endif()
verdicts_allowed("${readings}" allowed)
string(REPLACE ", " ";" counted "${counts}")
foreach(item IN LISTS counted)
  if(NOT item MATCHES "^([0-9]+) (.*)$")
    fail("a count that reads '${item}'")
  endif()
  set(count ${CMAKE_MATCH_1})
  set(verdict "${CMAKE_MATCH_2}")
  if(count GREATER 0 AND NOT verdict IN_LIST allowed)
    fail("${count} ${verdict}: ${DOC} says of --lock ${RULE} --order ${ORDER} '${readings}'")
  endif()
  if(verdict STREQUAL "exact" AND allowed STREQUAL "exact" AND NOT count EQUAL FRAMES)
    fail("${count} exact of ${FRAMES}: ${DOC} says of --lock ${RULE} --order ${ORDER} "
      "'${readings}'")
  endif()
endforeach()

# The CSV, a row a frame, in frame order.
file(STRINGS "${WORKDIR}/frames.csv" lines)
list(POP_FRONT lines header)
string(REPLACE "," ";" header "${header}")
foreach(column frame verdict thread start_frame)
  list(FIND header ${column} at_${column})
  if(at_${column} LESS 0)
    fail("the CSV has no column ${column}")
  endif()
endforeach()
list(LENGTH lines rows_written)
if(NOT rows_written EQUAL FRAMES)
  fail("the CSV has ${rows_written} rows, not ${FRAMES}")
endif()
set(expected_frame 1)
set(threads_seen "")
foreach(line IN LISTS lines)
  string(REPLACE "," ";" fields "${line}")
  list(APPEND fields "")  # an empty last field
  list(GET fields ${at_frame} frame)
  list(GET fields ${at_verdict} verdict)
  list(GET fields ${at_thread} thread)
  list(GET fields ${at_start_frame} start_frame)
  if(NOT frame EQUAL expected_frame)
    fail("the CSV's row ${expected_frame} is of frame ${frame}")
  endif()
  math(EXPR expected_frame "${expected_frame} + 1")
  if(NOT thread MATCHES "^[0-9]+$" OR thread LESS 1 OR thread GREATER THREADS)
    fail("frame ${frame} was rendered by thread '${thread}', not one of 1 to ${THREADS}")
  endif()
  list(APPEND threads_seen ${thread})
  if(verdict STREQUAL "exact" OR verdict STREQUAL "includes other work")
    if(NOT start_frame STREQUAL frame)
      fail("frame ${frame} is '${verdict}', from its own Start, but its start_frame is "
        "'${start_frame}'")
    endif()
  elseif(verdict STREQUAL "later Start")
    if(start_frame STREQUAL "" OR start_frame STREQUAL frame)
      fail("frame ${frame} measured from a later Start, but its start_frame is '${start_frame}'")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES threads_seen)
message(STATUS "--lock ${RULE} --order ${ORDER}: ${counts}, as '${readings}' allows; "
  "threads seen: ${threads_seen}")
