# Reads a table of command-line cases (cases.txt says how a row reads) and
# registers a CTest test of each row of this platform; cli_case.cmake runs it.
#   timepiece_cli_table(TABLE)

set(TIMEPIECE_CLI_CASE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/cli_case.cmake)
set(TIMEPIECE_CLI_WORD_COLUMNS prepare args env wrap writes may-write)
set(TIMEPIECE_CLI_VALUE_COLUMNS
  stderr stdout stdout-not stdout-file stdin memory-kb file-kb timeout needs)
set(TIMEPIECE_CLI_COLUMNS ${TIMEPIECE_CLI_WORD_COLUMNS} ${TIMEPIECE_CLI_VALUE_COLUMNS})

function(timepiece_cli_table table)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  file(READ ${table} text)
  if(WIN32)
    set(platform windows)
  else()
    set(platform native)
  endif()
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "|" emulator)
  # A word of the table's own: the lines --scenario list prints, one a
  # scenario of the scenarios' table, in its order.
  include(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scenario_names.cmake)
  set(word_scenario-list "^")
  foreach(scenario IN LISTS TIMEPIECE_SCENARIOS)
    string(APPEND word_scenario-list "${scenario} +[^\\n]+\\n")
  endforeach()
  string(APPEND word_scenario-list "$")
  set(words scenario-list)
  set(name "")
  set(number 0)
  # Line by line, each a plain string: a list of lines would break at a ';'
  # or an unmatched '[' of a pattern.
  while(NOT text STREQUAL "")
    string(FIND "${text}" "\n" end)
    if(end EQUAL -1)
      string(LENGTH "${text}" end)
    endif()
    string(SUBSTRING "${text}" 0 ${end} line)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${text}" ${end} -1 text)
    math(EXPR number "${number} + 1")
    set(where "${table}:${number}")
    string(REGEX REPLACE "[ \t\r]+$" "" line "${line}")
    foreach(word IN LISTS words)
      string(REPLACE "{${word}}" "${word_${word}}" line "${line}")
    endforeach()

    if(line MATCHES "^[ \t]*(#|$)")
      continue()
    elseif(line MATCHES "^{([a-z0-9-]+)} = (.+)$")
      list(APPEND words "${CMAKE_MATCH_1}")
      set(word_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    elseif(line MATCHES
           "^(([A-Za-z0-9_-]|{scenario})+)[ \t]+(all|native|windows)[ \t]+exit[ \t]+([0-9]+)$")
      timepiece_cli_row_register()
      set(name "${CMAKE_MATCH_1}")
      set(row_platform "${CMAKE_MATCH_3}")
      set(row_exit "${CMAKE_MATCH_4}")
      foreach(column IN LISTS TIMEPIECE_CLI_COLUMNS)
        set(row_${column} "")
      endforeach()
    elseif(line MATCHES "^[ \t]+([a-z-]+)[ \t]+(.+)$" AND NOT name STREQUAL "")
      set(column "${CMAKE_MATCH_1}")
      set(value "${CMAKE_MATCH_2}")
      if(NOT column IN_LIST TIMEPIECE_CLI_COLUMNS)
        message(FATAL_ERROR "${where}: no column is named '${column}'")
      elseif(NOT "${row_${column}}" STREQUAL "")
        message(FATAL_ERROR "${where}: ${name} gives ${column} twice")
      elseif(column IN_LIST TIMEPIECE_CLI_WORD_COLUMNS)
        timepiece_cli_words("${value}" value)
      elseif(column MATCHES "^(memory-kb|file-kb|timeout)$"
             AND NOT value MATCHES "^[0-9]+(\\.[0-9]+)?$")
        message(FATAL_ERROR "${where}: ${column} is a number, not '${value}'")
      else()
        string(REPLACE "\\n" "\n" value "${value}")
        string(REPLACE "\\r" "\r" value "${value}")
        string(REPLACE "\\t" "\t" value "${value}")
      endif()
      set(row_${column} "${value}")
    else()
      message(FATAL_ERROR "${where}: neither a row 'NAME all|native|windows exit N', "
        "nor an indented 'COLUMN VALUE' of one, nor '{WORD} = VALUE': ${line}")
    endif()
  endwhile()
  timepiece_cli_row_register()
endfunction()

# The words of a value as CMake code, each a bracket argument, which
# cli_case.cmake splices into its commands: "..." or '...' keeps a word's
# spaces, and "" is an empty word.
function(timepiece_cli_words value variable)
  set(code "")
  while(value MATCHES "^[ \t]*(\"([^\"]*)\"|'([^']*)'|([^ \t]+))(.*)$")
    set(word "${CMAKE_MATCH_2}${CMAKE_MATCH_3}${CMAKE_MATCH_4}")
    set(value "${CMAKE_MATCH_5}")
    if(word MATCHES "]=]")
      message(FATAL_ERROR "${where}: a word of ${column} cannot hold ']=]'")
    endif()
    string(APPEND code " [=[${word}]=]")
  endwhile()
  string(STRIP "${code}" code)
  set(${variable} "${code}" PARENT_SCOPE)
endfunction()

# The row read so far: a row whose name holds {scenario} is a row of each
# scenario, {scenario} in its name and values standing for the scenario's.
function(timepiece_cli_row_register)
  if(NOT name MATCHES "{scenario}")
    timepiece_cli_row_add()
    return()
  endif()
  set(row_name "${name}")
  foreach(column IN LISTS TIMEPIECE_CLI_COLUMNS)
    set(template_${column} "${row_${column}}")
  endforeach()
  foreach(scenario IN LISTS TIMEPIECE_SCENARIOS)
    string(REPLACE "{scenario}" "${scenario}" name "${row_name}")
    foreach(column IN LISTS TIMEPIECE_CLI_COLUMNS)
      string(REPLACE "{scenario}" "${scenario}" row_${column} "${template_${column}}")
    endforeach()
    timepiece_cli_row_add()
  endforeach()
endfunction()

# A row, as a test, when it is one of this platform's (and of this build's:
# AddressSanitizer runs under no limit of virtual memory).
function(timepiece_cli_row_add)
  if(name STREQUAL "" OR NOT row_platform MATCHES "^(all|${platform})$"
     OR (TIMEPIECE_SANITIZE AND NOT row_memory-kb STREQUAL ""))
    return()
  endif()
  string(REGEX REPLACE "^cli_" "" folder "${name}")
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:timepiece-host>"
            "-DEMULATOR=${emulator}" "-DCRAFT=$<TARGET_FILE:module-craft>"
            "-DMODULE=$<TARGET_FILE:PravonTimepiece>" "-DCRASHING=$<TARGET_FILE:crashing_module>"
            "-DODD=$<TARGET_FILE:odd_exports_module>" "-DHOSTILE=$<TARGET_FILE:hostile_module>"
            "-DWORKDIR=${CMAKE_CURRENT_BINARY_DIR}/cli/${folder}" "-DEXIT=${row_exit}"
            "-DPREPARE=${row_prepare}" "-DARGS=${row_args}" "-DENV=${row_env}"
            "-DWRAP=${row_wrap}" "-DWRITES=${row_writes}" "-DMAY_WRITE=${row_may-write}"
            "-DSTDERR=${row_stderr}" "-DSTDOUT=${row_stdout}" "-DSTDOUT_NOT=${row_stdout-not}"
            "-DSTDOUT_FILE=${row_stdout-file}" "-DSTDIN=${row_stdin}"
            "-DMEMORY_KB=${row_memory-kb}" "-DFILE_KB=${row_file-kb}" "-DNEEDS=${row_needs}"
            -P ${TIMEPIECE_CLI_CASE_SCRIPT})
  if(row_timeout STREQUAL "")
    set(row_timeout 120)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS cli TIMEOUT ${row_timeout})
  if(NOT row_needs STREQUAL "")
    set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "cli_case: skipped: ")
  endif()
endfunction()
