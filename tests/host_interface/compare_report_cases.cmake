# The comparison of two interface reports (interface/compare_report.cmake),
# which the report's test and check-interface share, on copies of the
# checked-in report with one kind of change each: it passes only on the same
# bytes, so that a report with carriage returns fails although every fact is
# the same, and otherwise lists exactly the facts that differ, one line each
# with both sides, under records, functions and values in that order, with a
# record's size marked as mattering or not.
#   cmake -DSOURCE_DIR=<sources> -DWORK=<folder> -P compare_report_cases.cmake
cmake_minimum_required(VERSION 3.25)
set(expected ${SOURCE_DIR}/interface/interface-windows.txt)
file(READ ${expected} original)
file(REMOVE_RECURSE ${WORK})

set(failures "")

# Writes the checked-in report with each FROM replaced by its TO (pairs in
# ARGN) as WORK/NAME.txt, compares it, and holds the outcome: PASSES, or the
# lines the comparison lists (WANTED, "|" between lines).
function(compare_case name wanted)
  set(text "${original}")
  set(changes ${ARGN})
  while(changes)
    list(POP_FRONT changes from to)
    string(REPLACE "${from}" "${to}" changed "${text}")
    if(changed STREQUAL text)
      message(FATAL_ERROR "case ${name}: the report holds no '${from}'")
    endif()
    set(text "${changed}")
  endwhile()
  set(report ${WORK}/${name}.txt)
  set(differences ${WORK}/${name}.differences)
  file(WRITE ${report} "${text}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DREPORT=${report} -DEXPECTED=${expected}
            -DDIFFERENCES=${differences} -P ${SOURCE_DIR}/interface/compare_report.cmake
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(wanted STREQUAL "PASSES")
    if(NOT status EQUAL 0)
      string(APPEND failures "  ${name}: fails, and should pass:\n${errors}\n")
    endif()
  elseif(status EQUAL 0)
    string(APPEND failures "  ${name}: passes, and should fail\n")
  elseif(NOT EXISTS ${differences})
    string(APPEND failures "  ${name}: fails, and lists nothing:\n${errors}\n")
  else()
    file(READ ${differences} listed)
    string(REPLACE "|" "\n" wanted "${wanted}")
    if(NOT listed STREQUAL "${wanted}\n")
      string(APPEND failures "  ${name}: lists\n${listed}  and should list\n${wanted}\n")
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

compare_case(the_same_bytes PASSES)

# Every line ends in CR LF: the same facts, other bytes.
string(REGEX MATCHALL "\n" line_ends "${original}")
list(LENGTH line_ends lines)
compare_case(carriage_returns
  "the same facts, but other line ends: this build's has ${lines} carriage returns, checked in 0"
  "\n" "\r\n")

compare_case(a_field_moved
  "records:|  PF_InData.current_time: checked in offset 40 size 4, this build's offset 52 size 4"
  "field PF_InData.current_time offset 40 size 4" "field PF_InData.current_time offset 52 size 4")

# A record the host makes, whose size does not matter, and one the module
# makes, whose size does, each with a function and a value: the groups come
# in their order, whatever the order of the lines.
compare_case(one_fact_of_each_group
  "records:|  PF_OutData: checked in size 288 align 8, this build's size 296 align 8 (does not matter: the host makes this record; only its fields' offsets count)|  PF_CheckoutResult: checked in size 68 align 4, this build's size 72 align 4 (matters: the module makes or copies this record whole)|functions:|  SPBasicSuite.ReleaseSuite: checked in position 2, this build's position 3|values:|  PF_Cmd_ABOUT: checked in 0, this build's 1"
  "value PF_Cmd_ABOUT 0" "value PF_Cmd_ABOUT 1"
  "function SPBasicSuite.ReleaseSuite position 2" "function SPBasicSuite.ReleaseSuite position 3"
  "record PF_CheckoutResult size 68 align 4" "record PF_CheckoutResult size 72 align 4"
  "record PF_OutData size 288 align 8" "record PF_OutData size 296 align 8")

# A fact on one side only.
compare_case(a_fact_missing
  "values:|  PF_Stage_RELEASE: checked in 3, this build's: none"
  "value PF_Stage_RELEASE 3\n" "")

compare_case(a_line_repeated
  "the same facts, but in another order or repeated"
  "pointer size 8\n" "pointer size 8\npointer size 8\n")

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "the comparison of interface reports (cases in ${WORK}):\n${failures}")
endif()
message(STATUS "the comparison of interface reports holds in every case (${WORK})")
