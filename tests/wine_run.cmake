# Killing cmake/wine-run with TERM, INT or HUP ends the Windows program it
# runs, not just the shell around Wine: a long timing run of timepiece-host
# is started through the build's own wine-run and prefix, wine-run is sent
# the signal, and no process of that run may be left 10 seconds later
# (wine_run_kill_case.sh).
if(WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR)
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 wine_run)
  if(wine_run STREQUAL "${PROJECT_SOURCE_DIR}/cmake/wine-run")
    list(GET CMAKE_CROSSCOMPILING_EMULATOR 1 wine_prefix)
    foreach(signal TERM INT HUP)
      add_test(NAME wine_run_ends_its_program_on_${signal}
        COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/wine_run_kill_case.sh ${signal} ${wine_run} ${wine_prefix}
                $<TARGET_FILE:timepiece-host> --frames 100000000 --width 16 --height 8 --effect none --quiet)
      set_tests_properties(wine_run_ends_its_program_on_${signal} PROPERTIES LABELS wine TIMEOUT 240)
    endforeach()
  endif()
endif()
