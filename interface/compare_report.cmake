# cmake -DREPORT=<file> -DEXPECTED=<file> [-DREPORT_AS=<words>]
#       [-DEXPECTED_AS=<words>] [-DDIFFERENCES=<file>] -P compare_report.cmake
#
# Passes when REPORT, written by interface-report, is EXPECTED byte for byte.
# Otherwise fails, with one line for each fact that differs, the two sides
# beside each other, grouped as records (and types), functions and values:
#
#   PF_InData.current_time: ours offset 40 size 4, the SDK's offset 52 size 4
#
# REPORT_AS and EXPECTED_AS name the two sides (by default "this build's" and
# "checked in"); DIFFERENCES, when given, receives the same lines. A record's
# size is marked as mattering for the records the module makes or copies
# whole and the host reads or fills whole, and as not mattering for the
# records that the host makes, where only the fields' offsets count. When no
# fact differs, the line says how the bytes do (line ends, order, repeats).
cmake_minimum_required(VERSION 3.25)

# The records whose size the module relies on; of every other record only
# the fields' offsets and sizes count.
set(SIZE_MATTERS PF_ParamDef PF_RenderRequest PF_CheckoutResult PF_LRect)

foreach(file REPORT EXPECTED)
  if(NOT EXISTS "${${file}}")
    message(FATAL_ERROR "${file} ${${file}} does not exist")
  endif()
endforeach()
if(NOT DEFINED REPORT_AS)
  set(REPORT_AS "this build's")
endif()
if(NOT DEFINED EXPECTED_AS)
  set(EXPECTED_AS "checked in")
endif()

# Bytes, not text: a text read drops carriage returns.
file(READ "${REPORT}" report_bytes HEX)
file(READ "${EXPECTED}" expected_bytes HEX)
if(report_bytes STREQUAL expected_bytes)
  message(STATUS "the report is ${EXPECTED}")
  return()
endif()

# Reads FILE's facts: the list of their keys, in order, into <side>_keys;
# each fact's value into <side>.<key>, and its kind, name and group into
# kind.<key>, name.<key> and group.<key>.
function(read_facts file side)
  file(STRINGS "${file}" lines)
  set(keys "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^(type|record|field|function|value) ([^ ]+) (.*)$")
      set(kind "${CMAKE_MATCH_1}")
      set(name "${CMAKE_MATCH_2}")
      set(value "${CMAKE_MATCH_3}")
    elseif(line MATCHES "^(platform|pointer size) (.*)$")
      set(kind "${CMAKE_MATCH_1}")
      set(name "${CMAKE_MATCH_1}")
      set(value "${CMAKE_MATCH_2}")
    else()
      # The first line, and any line of no known form: compared whole.
      set(kind line)
      set(name "the line")
      set(value "${line}")
    endif()
    if(kind MATCHES "^(type|record|field|platform|pointer size)$")
      set(group records)
    elseif(kind STREQUAL "function")
      set(group functions)
    elseif(kind STREQUAL "value")
      set(group values)
    else()
      set(group other)
    endif()
    string(MAKE_C_IDENTIFIER "${kind} ${name} ${group}" key)
    if(group STREQUAL "other")
      string(MAKE_C_IDENTIFIER "${line}" key)
    endif()
    list(APPEND keys "${key}")
    set("${side}.${key}" "${value}" PARENT_SCOPE)
    set("group.${key}" "${group}" PARENT_SCOPE)
    set("name.${key}" "${name}" PARENT_SCOPE)
    set("kind.${key}" "${kind}" PARENT_SCOPE)
  endforeach()
  set(${side}_keys "${keys}" PARENT_SCOPE)
endfunction()

read_facts("${EXPECTED}" expected)
read_facts("${REPORT}" report)
set(all_keys ${expected_keys} ${report_keys})
list(REMOVE_DUPLICATES all_keys)

foreach(group records functions values other)
  set(lines_${group} "")
endforeach()
foreach(key IN LISTS all_keys)
  set(ours "${EXPECTED_AS}: none")
  set(theirs "${REPORT_AS}: none")
  if(DEFINED "expected.${key}")
    set(ours "${EXPECTED_AS} ${expected.${key}}")
  endif()
  if(DEFINED "report.${key}")
    set(theirs "${REPORT_AS} ${report.${key}}")
  endif()
  if(ours STREQUAL "${EXPECTED_AS} ${report.${key}}" AND DEFINED "report.${key}")
    continue()
  endif()
  set(line "  ${name.${key}}: ${ours}, ${theirs}")
  if(kind.${key} STREQUAL "record")
    if(name.${key} IN_LIST SIZE_MATTERS)
      string(APPEND line " (matters: the module makes or copies this record whole)")
    else()
      string(APPEND line " (does not matter: the host makes this record; only its fields' "
                         "offsets count)")
    endif()
  endif()
  string(APPEND lines_${group.${key}} "${line}\n")
endforeach()

set(problems "")
foreach(group records functions values other)
  if(NOT lines_${group} STREQUAL "")
    string(APPEND problems "${group}:\n${lines_${group}}")
  endif()
endforeach()

if(problems STREQUAL "")
  # The same facts: count the carriage returns, the usual way for the bytes
  # to differ.
  foreach(side report expected)
    string(REGEX MATCHALL "[0-9a-f][0-9a-f]" bytes "${${side}_bytes}")
    list(FILTER bytes INCLUDE REGEX "^0d$")
    list(LENGTH bytes ${side}_returns)
  endforeach()
  if(NOT report_returns EQUAL expected_returns)
    string(CONCAT problems "the same facts, but other line ends: ${REPORT_AS} has "
                           "${report_returns} carriage returns, ${EXPECTED_AS} ${expected_returns}\n")
  else()
    set(problems "the same facts, but in another order or repeated\n")
  endif()
endif()

if(DEFINED DIFFERENCES)
  file(WRITE "${DIFFERENCES}" "${problems}")
endif()
message(FATAL_ERROR "the interface report ${REPORT} is not ${EXPECTED}:\n${problems}")
