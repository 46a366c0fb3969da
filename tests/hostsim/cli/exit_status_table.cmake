# The README's table of exit statuses says what --help says, row for row:
# the help's section is made from the program's own table, and the README
# must not drift from it.
#   cmake -DPROGRAM=... -DREADME=... [-DEMULATOR=a|b] -P exit_status_table.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/help_and_readme.cmake)

string(FIND "${help}" "\nexit status:\n" at)
if(at LESS 0)
  message(FATAL_ERROR "--help has no exit status section:\n${help}")
endif()
string(SUBSTRING "${help}" ${at} -1 section)
string(REPLACE "\n" ";" lines "${section}")
set(from_help "")
foreach(line IN LISTS lines)
  if(line MATCHES "^ +([0-9]+)  (.*)$")
    list(APPEND from_help "${CMAKE_MATCH_1}: ${CMAKE_MATCH_2}")
  elseif(line MATCHES "^ +([^ ].*)$" AND from_help)
    # A meaning's next line: joined to it with a space.
    list(POP_BACK from_help last)
    list(APPEND from_help "${last} ${CMAKE_MATCH_1}")
  endif()
endforeach()

set(from_readme "")
set(in_table FALSE)
foreach(line IN LISTS readme_lines)
  if(line STREQUAL "Exit status:")
    set(in_table TRUE)
  elseif(in_table AND line MATCHES "^\\| ([0-9]+) \\| (.*) \\|$")
    list(APPEND from_readme "${CMAKE_MATCH_1}: ${CMAKE_MATCH_2}")
  elseif(in_table AND from_readme AND NOT line MATCHES "^\\|")
    break()
  endif()
endforeach()

if(NOT from_help STREQUAL from_readme)
  string(REPLACE ";" "\n  " from_help "${from_help}")
  string(REPLACE ";" "\n  " from_readme "${from_readme}")
  string(REPLACE "<semicolon>" ";" from_help "${from_help}")
  string(REPLACE "<semicolon>" ";" from_readme "${from_readme}")
  message(FATAL_ERROR "the README's exit statuses differ from --help's:\n"
    "--help:\n  ${from_help}\nREADME:\n  ${from_readme}")
endif()
list(LENGTH from_help rows)
message(STATUS "${rows} exit statuses, the same in the README and in --help")
