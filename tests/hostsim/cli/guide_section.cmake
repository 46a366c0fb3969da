# The section "Getting a reading that means what it says" of
# docs/readings.md says what the user's guide says, word for word: its list,
# read from the guide's source (packaging/README.txt.in) and from the
# document, compared with the wrapping, Markdown's marks and the bullets'
# indents taken out.
#   cmake -DGUIDE=... -DDOC=... -P guide_section.cmake
cmake_minimum_required(VERSION 3.25)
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
