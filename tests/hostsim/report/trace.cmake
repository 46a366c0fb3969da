# The timeline --trace writes, held by trace-check (trace_run.cmake): a
# timing run on four threads under the call rule, on one thread, one of more
# frames than a trace holds, and the multi-frame scenario, whose order under
# each lock rule the manual describes.
add_executable(trace-check ${CMAKE_CURRENT_LIST_DIR}/../../support/trace_check.cpp)
target_include_directories(trace-check PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../..)
target_link_libraries(trace-check PRIVATE timepiece_flags)
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "|" trace_emulator)
function(timepiece_trace_case name)
  cmake_parse_arguments(ARG "SCENARIO" "" "ARGS;CHECKS" ${ARGN})
  list(JOIN ARG_ARGS "|" joined)
  list(JOIN ARG_CHECKS "|" checks)
  add_test(NAME trace_${name}
    COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:timepiece-host>"
            "-DCHECK=$<TARGET_FILE:trace-check>" "-DEMULATOR=${trace_emulator}"
            "-DARGS=${joined}" "-DCHECKS=${checks}" -DSCENARIO=${ARG_SCENARIO}
            -DWORKDIR=${CMAKE_CURRENT_BINARY_DIR}/trace/${name}
            -P ${CMAKE_CURRENT_LIST_DIR}/trace_run.cmake)
  set_tests_properties(trace_${name} PROPERTIES LABELS cli TIMEOUT 300)
endfunction()
set(small --frames 12 --width 64 --height 32 --effect busy --busy-ms 0.5 --quiet)
timepiece_trace_case(four_threads_call ARGS --threads 4 --lock call ${small})
timepiece_trace_case(four_threads_instance_in_sequence
  ARGS --threads 4 --lock instance --order sequential ${small})
timepiece_trace_case(one_thread ARGS ${small})
# A trace holds the first 1,000 frames of a run that renders more.
timepiece_trace_case(bounded_to_its_first_frames
  ARGS --frames 1200 --width 16 --height 8 --effect none --quiet CHECKS --frames-traced 1000)
timepiece_trace_case(scenario_multi_frame SCENARIO ARGS --scenario multi-frame)
foreach(scenario cached-input bounds-only nested interleaved)
  timepiece_trace_case(scenario_${scenario} SCENARIO ARGS --scenario ${scenario} --busy-ms 0.5)
endforeach()
