# timepiece-host on the command line. Every case of a run with good or bad
# input is a row of cases.txt, registered by cli_table.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/cli_table.cmake)
timepiece_cli_table(${CMAKE_CURRENT_LIST_DIR}/cases.txt)

# Not rows, but scripts of their own: the checks of the manual against
# --help and of the user's guide against the manual, which read files
# rather than run a case; the runs signalled while they render, where a
# second process watches the run's output until it is in its frames, and
# then signals it or one of its processes (a row runs the program once and
# waits for its end); Ctrl-C typed at a pseudo-terminal, which a row cannot
# give a run; and gdb's batch run, whose many lines a row's one line of
# standard error cannot hold.
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "|" cli_emulator)

# The manual's table of exit statuses and synopsis are the help's, and what
# docs/readings.md says of a reading the user's guide's.
add_test(NAME cli_manual_exit_statuses_are_the_help_s
  COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:timepiece-host>" "-DEMULATOR=${cli_emulator}"
          -DDOC=${PROJECT_SOURCE_DIR}/docs/timepiece-host.md
          -P ${CMAKE_CURRENT_LIST_DIR}/exit_status_table.cmake)
set_tests_properties(cli_manual_exit_statuses_are_the_help_s PROPERTIES LABELS cli)
add_test(NAME cli_manual_synopsis_names_the_help_s_options
  COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:timepiece-host>" "-DEMULATOR=${cli_emulator}"
          -DDOC=${PROJECT_SOURCE_DIR}/docs/timepiece-host.md
          -P ${CMAKE_CURRENT_LIST_DIR}/usage_synopsis.cmake)
set_tests_properties(cli_manual_synopsis_names_the_help_s_options PROPERTIES LABELS cli)
add_test(NAME cli_readings_doc_says_what_the_guide_says_of_a_reading
  COMMAND ${CMAKE_COMMAND} -DGUIDE=${PROJECT_SOURCE_DIR}/packaging/README.txt.in
          -DDOC=${PROJECT_SOURCE_DIR}/docs/readings.md
          -P ${CMAKE_CURRENT_LIST_DIR}/guide_section.cmake)
set_tests_properties(cli_readings_doc_says_what_the_guide_says_of_a_reading PROPERTIES LABELS cli)

# The manual's section Options has a row of each option --help names, with
# its argument, and every figure the manual gives of an option is the help's.
add_test(NAME cli_manual_options_are_the_help_s
  COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:timepiece-host>" "-DEMULATOR=${cli_emulator}"
          -DDOC=${PROJECT_SOURCE_DIR}/docs/timepiece-host.md
          -P ${CMAKE_CURRENT_LIST_DIR}/options_section.cmake)
set_tests_properties(cli_manual_options_are_the_help_s PROPERTIES LABELS cli)

# An interrupted run ends with the status the table gives it: natively, and
# under Wine through wine-run, which the signal is sent to.
if(NOT WIN32 OR CMAKE_CROSSCOMPILING_EMULATOR)
  if(WIN32)
    set(interrupted_timeout 240)
  else()
    set(interrupted_timeout 60)
  endif()
  foreach(signal HUP:129 INT:130 TERM:143)
    string(REPLACE ":" ";" signal "${signal}")
    list(GET signal 0 name)
    list(GET signal 1 status)
    add_test(NAME cli_interrupted_by_sig${name}
      COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/interrupted_run.sh $<TARGET_FILE:timepiece-host>
              ${CMAKE_CURRENT_BINARY_DIR}/cli/interrupted_by_sig${name} ${name} ${status}
              ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(cli_interrupted_by_sig${name}
      PROPERTIES LABELS cli TIMEOUT ${interrupted_timeout})
  endforeach()
  # A run stopped from outside (the whole group, as Ctrl-Z does, or the
  # watching process alone) for longer than its --command-timeout: the time
  # it stood still is not the module's.
  foreach(mode group watching-process)
    add_test(NAME cli_stopped_${mode}
      COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/stopped_run.sh ${mode} $<TARGET_FILE:timepiece-host>
              $<TARGET_FILE:crashing_module> ${CMAKE_CURRENT_BINARY_DIR}/cli/stopped_${mode}
              ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(cli_stopped_${mode}
      PROPERTIES LABELS cli TIMEOUT ${interrupted_timeout})
  endforeach()
  # The module's process killed from outside (SIGKILL, as the system's
  # out-of-memory killer sends it): a line that says so, not the module's end.
  # The supervising process killed (SIGKILL), also while the module has a
  # process of its own: every process of the run ends with it, and no
  # temporary file is left.
  foreach(mode module-killed parent-killed parent-killed-with-a-process)
    add_test(NAME cli_signalled_${mode}
      COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/signalled_processes.sh ${mode}
              $<TARGET_FILE:timepiece-host> $<TARGET_FILE:crashing_module>
              ${CMAKE_CURRENT_BINARY_DIR}/cli/signalled_${mode} ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(cli_signalled_${mode}
      PROPERTIES LABELS cli TIMEOUT ${interrupted_timeout})
  endforeach()
endif()
if(NOT WIN32)
  # The processes of a run signalled from outside: a crash of either
  # process's own code is worded as the host's, and leaves no temporary file.
  foreach(mode parent-crash host-crash)
    add_test(NAME cli_signalled_${mode}
      COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/signalled_processes.sh ${mode}
              $<TARGET_FILE:timepiece-host> $<TARGET_FILE:crashing_module>
              ${CMAKE_CURRENT_BINARY_DIR}/cli/signalled_${mode})
    set_tests_properties(cli_signalled_${mode} PROPERTIES LABELS cli TIMEOUT 60)
  endforeach()
  # gdb stops in the module's crash when it runs in the program's process,
  # as the excerpt in docs/debugging.md shows, whose command it runs.
  find_program(TIMEPIECE_GDB gdb)
  if(TIMEPIECE_GDB AND NOT TIMEPIECE_SANITIZE)
    add_test(NAME cli_gdb_stops_in_the_module_s_crash
      COMMAND ${CMAKE_COMMAND} -DDOC=${PROJECT_SOURCE_DIR}/docs/debugging.md
              -DBIN=$<TARGET_FILE_DIR:timepiece-host> -DWORK=${CMAKE_CURRENT_BINARY_DIR}/cli/gdb_in_process
              -P ${CMAKE_CURRENT_LIST_DIR}/gdb_excerpt.cmake)
    set_tests_properties(cli_gdb_stops_in_the_module_s_crash PROPERTIES LABELS cli TIMEOUT 120)
  endif()
  add_test(NAME cli_an_ignored_hangup_stays_ignored
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/ignored_hangup.sh $<TARGET_FILE:timepiece-host>
            ${CMAKE_CURRENT_BINARY_DIR}/cli/an_ignored_hangup)
  set_tests_properties(cli_an_ignored_hangup_stays_ignored PROPERTIES LABELS cli TIMEOUT 60)
endif()

# Ctrl-C at a terminal: natively, and the Windows program through wine-run.
find_program(TIMEPIECE_PYTHON python3)
if(TIMEPIECE_PYTHON)
  if(WIN32)
    list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 terminal_wine_run)
    list(GET CMAKE_CROSSCOMPILING_EMULATOR 1 terminal_wine_prefix)
    set(terminal_command ${terminal_wine_run} ${terminal_wine_prefix})
  else()
    set(terminal_command "")
  endif()
  add_test(NAME cli_ctrl_c_at_a_terminal
    COMMAND ${TIMEPIECE_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/terminal_interrupt.py
            ${CMAKE_CURRENT_BINARY_DIR}/cli/ctrl_c_at_a_terminal ${terminal_command}
            $<TARGET_FILE:timepiece-host>)
  set_tests_properties(cli_ctrl_c_at_a_terminal PROPERTIES LABELS cli TIMEOUT 240)
endif()

# Only the process the user started writes the report, standard error and the
# outputs: the module's process records, and writes nothing (natively, as
# strace sees every process's system calls; sanitize and the thread
# sanitizers' runtimes write reports of their own, so only this build's).
if(NOT WIN32 AND TIMEPIECE_PYTHON AND NOT TIMEPIECE_SANITIZE AND NOT TIMEPIECE_THREAD_SANITIZE)
  add_test(NAME cli_only_the_started_process_writes
    COMMAND ${TIMEPIECE_PYTHON} ${PROJECT_SOURCE_DIR}/bench/who-writes ${CMAKE_BINARY_DIR})
  set_tests_properties(cli_only_the_started_process_writes PROPERTIES LABELS cli TIMEOUT 120
    PASS_REGULAR_EXPRESSION "PASS: only the started process wrote the report and the outputs")
endif()
