# The module's tests, the render room's (which render through the loaded
# module) and the robustness tests again, natively under valgrind's
# memcheck. The sanitizer build is left out (its runtime and valgrind do not
# mix), and so are Windows programs. Under valgrind the random sequence runs
# some 70 times slower (100,000 commands in about 30 s); a shorter run can be
# asked for. Valgrind runs one thread at a time; its fair scheduling hands
# the turn round the threads, so that the render threads of the lock rules'
# tests meet inside commands as they do natively (without it, a thread that
# spins in the host's busy effect kept its turn, and the call rule's test saw
# no reading from another frame's Start in 800 frames, 3 runs in 8 on the
# build machine, 2027-01-04).
find_program(TIMEPIECE_VALGRIND valgrind)
if(TIMEPIECE_VALGRIND AND NOT CMAKE_CROSSCOMPILING AND NOT TIMEPIECE_SANITIZE
   AND NOT TIMEPIECE_THREAD_SANITIZE)
  set(TIMEPIECE_MEMCHECK_RANDOM_COMMANDS 100000 CACHE STRING
    "Commands of the random sequence when it runs under valgrind")
  foreach(target module_tests hostsim_render_tests robustness_tests)
    add_test(NAME memcheck_${target}
      COMMAND ${TIMEPIECE_VALGRIND} --tool=memcheck --fair-sched=yes --error-exitcode=1
              --leak-check=full $<TARGET_FILE:${target}> --gtest_color=no)
    set_tests_properties(memcheck_${target} PROPERTIES
      LABELS memcheck TIMEOUT 1800
      ENVIRONMENT "TIMEPIECE_RANDOM_COMMANDS=${TIMEPIECE_MEMCHECK_RANDOM_COMMANDS}")
  endforeach()


  # timepiece-host itself under valgrind, which follows it into the module's
  # process: memcheck finds no error in either, callgrind profiles the
  # module's code there.
  foreach(tool memcheck callgrind)
    add_test(NAME memcheck_timepiece_host_under_${tool}
      COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/hostsim/cli/valgrind_follows.sh ${tool}
              $<TARGET_FILE:timepiece-host> ${CMAKE_CURRENT_BINARY_DIR}/valgrind/${tool})
    set_tests_properties(memcheck_timepiece_host_under_${tool} PROPERTIES LABELS memcheck TIMEOUT 300)
  endforeach()
endif()
