# The section "Getting a reading that means what it says" of
# docs/readings.md says what the user's guide says, word for word: its list,
# read from the guide's source (packaging/README.txt.in) and from the
# document, compared with the wrapping, Markdown's marks and the bullets'
# indents taken out; and its table of readings by lock rule and order, row
# for row.
#   cmake -DGUIDE=... -DDOC=... -P guide_section.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/rule_order_table.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../lock_rule_names.cmake)
set(HEADING "Getting a reading that means what it says")

# The list of bullets right after the heading in FILE, as one line of words.
function(bullets_after file heading out)
  file(STRINGS "${file}" lines)
  set(text "")
  set(state before)
  foreach(line IN LISTS lines)
    if(state STREQUAL "before")
      if(line MATCHES "^(## )?${heading}$")
        set(state heading)
      endif()
    elseif(line MATCHES "^-+$" AND state STREQUAL "heading")
      # The guide's underline.
    elseif(line STREQUAL "")
      if(state STREQUAL "list")
        set(state gap)
      endif()
    elseif(line MATCHES "^- " OR (line MATCHES "^  " AND state STREQUAL "list"))
      set(state list)
      string(APPEND text " ${line}")
    elseif(state STREQUAL "list" OR state STREQUAL "gap")
      break()
    endif()
  endforeach()
  string(REPLACE "`" "" text "${text}")
  string(REPLACE "*" "" text "${text}")
  string(REGEX REPLACE "[ \t]+" " " text "${text}")
  string(STRIP "${text}" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

bullets_after("${GUIDE}" "${HEADING}" from_guide)
bullets_after("${DOC}" "${HEADING}" from_doc)
if(from_guide STREQUAL "")
  message(FATAL_ERROR "the user's guide has no list under '${HEADING}'")
endif()
if(NOT from_guide STREQUAL from_doc)
  string(REPLACE " - " "\n  - " from_guide "${from_guide}")
  string(REPLACE " - " "\n  - " from_doc "${from_doc}")
  message(FATAL_ERROR "'${HEADING}' in ${DOC} differs from the user's guide's:\n"
    "guide:\n  ${from_guide}\n${DOC}:\n  ${from_doc}")
endif()
message(STATUS "'${HEADING}': ${DOC} says what the user's guide says")

rule_order_rows("${GUIDE}" guide_rows)
rule_order_rows("${DOC}" doc_rows)
list(LENGTH guide_rows count)
list(LENGTH TIMEPIECE_LOCK_RULES rules)
math(EXPR rows "${rules} * 2")
if(NOT count EQUAL rows)
  message(FATAL_ERROR "the user's guide's table of readings has ${count} rows, not one for each "
    "of the ${rules} lock rules --lock offers in each of the two orders:\n  ${guide_rows}")
endif()
if(NOT guide_rows STREQUAL doc_rows)
  string(REPLACE ";" "\n  " guide_rows "${guide_rows}")
  string(REPLACE ";" "\n  " doc_rows "${doc_rows}")
  message(FATAL_ERROR "the table of readings in ${DOC} differs from the user's guide's:\n"
    "guide:\n  ${guide_rows}\ndocument:\n  ${doc_rows}")
endif()
message(STATUS "the table of readings by lock rule and order: the same in both")
