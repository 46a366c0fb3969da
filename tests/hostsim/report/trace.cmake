# The timeline --trace writes, held by trace-check (trace_run.cmake): a
# timing run on four threads under the call rule, on one thread, and the
# multi-frame scenario, whose order under each lock rule the manual describes.
add_executable(trace-check ${CMAKE_CURRENT_LIST_DIR}/../../support/trace_check.cpp)
target_link_libraries(trace-check PRIVATE timepiece_hostsim timepiece_flags)
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "|" trace_emulator)
function(timepiece_trace_case name)
  cmake_parse_arguments(ARG "SCENARIO;HOSTILE" "STATUS;STDOUT" "ARGS;ENV" ${ARGN})
  list(JOIN ARG_ARGS "|" joined)
  set(hostile "")
  if(ARG_HOSTILE)
    list(JOIN ARG_ENV "|" environment)
    set(hostile "-DMODULE=$<TARGET_FILE:hostile_module>" "-DENV=${environment}"
                "-DSTATUS=${ARG_STATUS}" "-DSTDOUT=${ARG_STDOUT}")
  endif()
  add_test(NAME trace_${name}
    COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:timepiece-host>"
            "-DCHECK=$<TARGET_FILE:trace-check>" "-DEMULATOR=${trace_emulator}"
            "-DARGS=${joined}" -DSCENARIO=${ARG_SCENARIO} ${hostile}
            -DWORKDIR=${CMAKE_CURRENT_BINARY_DIR}/trace/${name}
            -P ${CMAKE_CURRENT_LIST_DIR}/trace_run.cmake)
  set_tests_properties(trace_${name} PROPERTIES LABELS cli TIMEOUT 300)
endfunction()
set(small --frames 12 --width 64 --height 32 --effect busy --busy-ms 0.5 --quiet)
timepiece_trace_case(four_threads_call ARGS --threads 4 --lock call ${small})
timepiece_trace_case(four_threads_instance_in_sequence
  ARGS --threads 4 --lock instance --order sequential ${small})
timepiece_trace_case(one_thread ARGS ${small})
timepiece_trace_case(scenario_multi_frame SCENARIO ARGS --scenario multi-frame)
# What a module does to its own process reaches no output: a number that is
# no finite one is null in the trace beside its text, its text in the CSV,
# no point of the chart; a locale of a decimal comma changes no figure of
# the report or the outputs; closed descriptors cut nothing.
set(hostile_run --frames 6 --width 16 --height 8 --effect busy --busy-ms 0.5)
set(fits_no_start "6 frames on 1 thread: 0 exact, 6 fit no Start")
timepiece_trace_case(hostile_reading_nan HOSTILE ENV "TIMEPIECE_HOSTILE=reading=nan(msec)"
  STATUS 1 STDOUT "${fits_no_start}\n  6 readings are no finite number" ARGS ${hostile_run})
timepiece_trace_case(hostile_reading_beyond_a_double HOSTILE
  ENV "TIMEPIECE_HOSTILE=reading=-1e309(msec)" STATUS 1 STDOUT "${fits_no_start}"
  ARGS ${hostile_run})
timepiece_trace_case(hostile_reading_of_1e300_ms HOSTILE
  ENV "TIMEPIECE_HOSTILE=reading=-1e300(msec)" STATUS 1
  STDOUT "module \\(Info panel\\) +-1e\\+300 ms" ARGS ${hostile_run})
timepiece_trace_case(hostile_closes_every_descriptor HOSTILE ENV "TIMEPIECE_HOSTILE=close-fds@3"
  STDOUT "frame    6  Processing time[^\n]*\n.*6 frames on 1 thread: 6 exact" ARGS ${hostile_run})
if(WIN32)
  set(decimal_comma "TIMEPIECE_HOSTILE=locale=German_Germany.1252")
else()
  # localedef makes de_DE.UTF-8 where the test looks for it, from Debian's locales.
  set(locales ${CMAKE_CURRENT_BINARY_DIR}/locales)
  add_test(NAME trace_hostile_locale_made
    COMMAND sh -c "mkdir -p '${locales}' && localedef -i de_DE -f UTF-8 '${locales}/de_DE.UTF-8'")
  set_tests_properties(trace_hostile_locale_made PROPERTIES FIXTURES_SETUP decimal_comma
    LABELS cli)
  set(decimal_comma "TIMEPIECE_HOSTILE=locale=de_DE.UTF-8" "LOCPATH=${locales}")
endif()
timepiece_trace_case(hostile_decimal_comma HOSTILE ENV ${decimal_comma}
  STDOUT "6 exact\n.*costs [0-9]+\\.[0-9] ns here" ARGS ${hostile_run})
if(NOT WIN32)
  set_tests_properties(trace_hostile_decimal_comma PROPERTIES FIXTURES_REQUIRED decimal_comma)
endif()
foreach(scenario cached-input bounds-only nested interleaved)
  timepiece_trace_case(scenario_${scenario} SCENARIO ARGS --scenario ${scenario} --busy-ms 0.5)
endforeach()
