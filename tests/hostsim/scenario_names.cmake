# The scenarios' names, as the scenarios' one table names them
# (DEFINITIONS in hostsim/render/scenarios.cpp), in its order, into
# TIMEPIECE_SCENARIOS: what the tests of every scenario iterate, what
# --scenario list prints (a case holds the two together) and what the
# sections of docs/readings.md are held to. Read when the build is
# configured and by the scripts a test runs (cmake -P).
set(scenarios_source ${CMAKE_CURRENT_LIST_DIR}/../../hostsim/render/scenarios.cpp)
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${scenarios_source})
endif()
file(READ ${scenarios_source} scenarios_text)
string(FIND "${scenarios_text}" "constexpr Definition DEFINITIONS[]" definitions_at)
if(definitions_at LESS 0)
  message(FATAL_ERROR "${scenarios_source} holds no table of DEFINITIONS")
endif()
string(SUBSTRING "${scenarios_text}" ${definitions_at} -1 scenarios_text)
string(REGEX MATCHALL "\\{\\{\"[a-z0-9-]+\"" scenario_entries "${scenarios_text}")
set(TIMEPIECE_SCENARIOS "")
foreach(entry IN LISTS scenario_entries)
  string(REGEX REPLACE "^\\{\\{\"([a-z0-9-]+)\"$" "\\1" scenario "${entry}")
  list(APPEND TIMEPIECE_SCENARIOS ${scenario})
endforeach()
if(NOT TIMEPIECE_SCENARIOS)
  message(FATAL_ERROR "${scenarios_source} names no scenario in DEFINITIONS")
endif()
