# Killing cmake/wine-run with TERM, INT or HUP ends the Windows program it
# runs, not just the shell around Wine: a long timing run of timepiece-host
# is started through the build's own wine-run and prefix, wine-run is sent
# the signal, and no process of that run may be left 10 seconds later
# (wine_run_kill_case.sh). And when wine-run cannot run the program itself
# (no temporary file, no prefix), it says so in one line, with status 125.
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
    # What stops wine-run itself is one line of its own and status 125.
    add_test(NAME wine_run_says_why_it_cannot_run_a_program
      COMMAND ${CMAKE_COMMAND} -DWINE_RUN=${wine_run} -DPREFIX=${wine_prefix}
              -DPROGRAM=$<TARGET_FILE:timepiece-host>
              -DWORK=${CMAKE_CURRENT_BINARY_DIR}/wine_run_cannot_run
              -P ${CMAKE_CURRENT_SOURCE_DIR}/wine_run_cannot_run.cmake)
    set_tests_properties(wine_run_says_why_it_cannot_run_a_program PROPERTIES LABELS wine)
  endif()
endif()
