# The chart --svg draws, held by chart-check to the run's CSV (chart_run.cmake):
# in a run of few frames, each frame a point of the module's reading and of
# its own span in the upper panel and of its error in the lower one, at the
# CSV's figures. The real module's readings lie on their own spans; the
# hostile module's fixed reading lies far from them, so that a line drawn
# from the other's column shows.
add_executable(chart-check ${CMAKE_CURRENT_LIST_DIR}/../../support/chart_check.cpp)
target_include_directories(chart-check PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../..)
target_link_libraries(chart-check PRIVATE timepiece_flags)
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "|" chart_emulator)
function(timepiece_chart_case name status)
  cmake_parse_arguments(ARG "" "ENV" "ARGS" ${ARGN})
  list(JOIN ARG_ARGS "|" joined)
  add_test(NAME chart_${name}
    COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:timepiece-host>"
            "-DCHECK=$<TARGET_FILE:chart-check>" "-DEMULATOR=${chart_emulator}"
            "-DARGS=${joined}" "-DENV=${ARG_ENV}" -DSTATUS=${status}
            -DWORKDIR=${CMAKE_CURRENT_BINARY_DIR}/chart/${name}
            -P ${CMAKE_CURRENT_LIST_DIR}/chart_run.cmake)
  set_tests_properties(chart_${name} PROPERTIES LABELS cli TIMEOUT 300)
endfunction()
timepiece_chart_case(points_are_the_csv_s 0
  ARGS --frames 12 --width 64 --height 32 --effect busy --busy-ms 0.5 --quiet)
timepiece_chart_case(points_of_a_reading_apart_from_its_span 1
  ENV "TIMEPIECE_HOSTILE=reading=2.000000000(msec)"
  ARGS --module $<TARGET_FILE:hostile_module> --frames 12 --width 16 --height 8
       --effect busy --busy-ms 0.5 --quiet)
