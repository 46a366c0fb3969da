# docs/readings.md has a section of each scenario --scenario list names, as
# the scenarios' one table has them (DEFINITIONS, read by
# scenario_names.cmake), one each, and none of a scenario the program lacks:
# under "## Render orders of real hosts: the scenarios", a scenario's section
# is a heading that names it in a code span, `--scenario NAME`.
# The docs are ROOT's; the scenarios' table is always this tree's.
#   cmake -DROOT=<sources> -P scenario_sections.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../hostsim/scenario_names.cmake)

set(readings docs/readings.md)
set(chapter "## Render orders of real hosts: the scenarios")

# The scenarios the headings of the chapter name, in their order, once for
# each heading.
file(STRINGS "${ROOT}/${readings}" lines)
set(named "")
set(inside FALSE)
set(problems "")
foreach(line IN LISTS lines)
  if(line STREQUAL "${chapter}")
    set(inside TRUE)
  elseif(inside AND line MATCHES "^## ")
    break()
  elseif(inside AND line MATCHES "^### .*`--scenario ([^`]+)`")
    list(APPEND named "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT inside)
  string(APPEND problems "\n  ${readings} has no heading '${chapter}'")
endif()

set(missing "")
set(twice "")
foreach(scenario IN LISTS TIMEPIECE_SCENARIOS)
  set(count 0)
  foreach(name IN LISTS named)
    if(name STREQUAL scenario)
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  if(count EQUAL 0)
    list(APPEND missing ${scenario})
  elseif(count GREATER 1)
    string(APPEND problems "\n  ${readings} has ${count} sections of ${scenario}")
  endif()
endforeach()
set(unknown ${named})
list(REMOVE_ITEM unknown ${TIMEPIECE_SCENARIOS})
list(REMOVE_DUPLICATES unknown)
if(missing)
  list(JOIN missing ", " missing)
  string(APPEND problems "\n  ${readings} has no section of a scenario the program has: ${missing}")
endif()
if(unknown)
  list(JOIN unknown ", " unknown)
  string(APPEND problems
    "\n  ${readings} has a section of a scenario the program lacks: ${unknown}")
endif()

if(problems)
  list(JOIN TIMEPIECE_SCENARIOS ", " scenarios)
  message(FATAL_ERROR "the scenarios' sections differ from the scenarios' table:\n"
    "  --scenario list names ${scenarios}${problems}")
endif()
list(LENGTH TIMEPIECE_SCENARIOS count)
message(STATUS "${count} scenarios, each with its section in ${readings}")
