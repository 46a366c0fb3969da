# cmake -DREPORT=<file> -DEXPECTED=<file> -P compare_report.cmake
#
# Passes when the report interface-report wrote in this build is the expected
# file, byte for byte. Otherwise fails, naming every expected line that the
# report lacks or has otherwise (missing or wrong) and every line it has that
# is not expected; each line names one fact, so a line that differs is the
# fact that differs.
foreach(file REPORT EXPECTED)
  if(NOT EXISTS "${${file}}")
    message(FATAL_ERROR "${file} ${${file}} does not exist")
  endif()
endforeach()

file(READ "${REPORT}" report_text)
file(READ "${EXPECTED}" expected_text)
if(report_text STREQUAL expected_text)
  message(STATUS "the report is ${EXPECTED}")
  return()
endif()

file(STRINGS "${REPORT}" report_lines)
file(STRINGS "${EXPECTED}" expected_lines)
set(problems "")
foreach(line IN LISTS expected_lines)
  list(FIND report_lines "${line}" at)
  if(at EQUAL -1)
    string(APPEND problems "  missing or wrong: ${line}\n")
  endif()
endforeach()
foreach(line IN LISTS report_lines)
  list(FIND expected_lines "${line}" at)
  if(at EQUAL -1)
    string(APPEND problems "  not expected:     ${line}\n")
  endif()
endforeach()
if(problems STREQUAL "")
  set(problems "  the same lines, but in another order, repeated, or with other line ends\n")
endif()
message(FATAL_ERROR "the interface report ${REPORT} is not ${EXPECTED}:\n${problems}")
