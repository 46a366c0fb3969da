# Render threads, label `threads`: timing runs on four threads under each
# lock rule, on demand and in sequence, and the multi-frame scenario, through
# timepiece-host and the built module; each must render every frame, leave
# nothing behind, give only the verdicts the manual's table allows and, in
# the ThreadSanitizer build (the tsan preset, which runs this label), draw no
# report. That build also runs the lock rules'
# tests of hostsim_render_tests, and must catch the deliberate race of its canary.
#
# Under a rule of a lock per instance (--lock instance) the Start's and the
# Stop's renders run at once on two threads, and the module's one record is
# then written and read at once: a data race in the module, the very hazard
# of such a rule. The sanitizer build must report it
# (threads_instance_races_in_the_module); the runs under such a rule
# suppress that one race by name, and nothing else.
# The runs of the timing program under each rule --lock offers (as the lock
# rules' table names them, lock_rule_names.cmake), each in a folder of its
# own: its verdicts held to the table of readings in docs/readings.md, its
# CSV's threads and Starts to what the run did (threads_run.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/../lock_rule_names.cmake)
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "|" threads_emulator)
foreach(rule IN LISTS TIMEPIECE_LOCK_RULES)
  foreach(order on-demand sequential)
    add_test(NAME threads_${rule}_${order}
      COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:timepiece-host>"
              "-DEMULATOR=${threads_emulator}" -DRULE=${rule} -DORDER=${order}
              -DDOC=${PROJECT_SOURCE_DIR}/docs/readings.md
              -DWORKDIR=${CMAKE_CURRENT_BINARY_DIR}/threads/${rule}_${order}
              -P ${CMAKE_CURRENT_LIST_DIR}/threads_run.cmake)
    set_tests_properties(threads_${rule}_${order} PROPERTIES LABELS threads TIMEOUT 300)
    if(rule IN_LIST TIMEPIECE_PER_INSTANCE_LOCK_RULES)
      set_tests_properties(threads_${rule}_${order} PROPERTIES ENVIRONMENT
        "TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/module_record_race.supp")
    endif()
  endforeach()
endforeach()
add_test(NAME threads_scenario_multi_frame COMMAND timepiece-host --scenario multi-frame)
set_tests_properties(threads_scenario_multi_frame PROPERTIES LABELS threads TIMEOUT 300
  PASS_REGULAR_EXPRESSION "global set-down: nothing left behind"
  FAIL_REGULAR_EXPRESSION "ThreadSanitizer|failed:" ENVIRONMENT
  "TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/module_record_race.supp")

if(TIMEPIECE_THREAD_SANITIZE)
  # The race shows when no lock the host takes in between happens to order
  # the two renders (the records of each render are written under one lock
  # too): in one pair of 400 frames' at the least on an idle machine, in
  # fewer on a loaded one. The run ends at the first report, within 4000.
  add_test(NAME threads_instance_races_in_the_module
    COMMAND timepiece-host --threads 4 --lock instance --order sequential --frames 4000
            --width 16 --height 8 --effect none --quiet)
  set_tests_properties(threads_instance_races_in_the_module PROPERTIES LABELS threads TIMEOUT 300
    ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1"
    PASS_REGULAR_EXPRESSION "#0 timepiece::(Store|Load)StartCount")
  add_test(NAME threads_lock_rules_in_process
    COMMAND hostsim_render_tests --gtest_filter=*LockRule*:*LateStamp*:*multi_frame*
            --gtest_color=no)
  set_tests_properties(threads_lock_rules_in_process PROPERTIES LABELS threads TIMEOUT 600
    FAIL_REGULAR_EXPRESSION "ThreadSanitizer" ENVIRONMENT
    "TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/module_record_race.supp")
  # The sanitizer must catch a data race: two threads adding to one count.
  add_executable(thread_sanitizer_canary ${CMAKE_CURRENT_LIST_DIR}/../../canary/thread_canary.cpp)
  target_link_libraries(thread_sanitizer_canary PRIVATE timepiece_flags)
  add_test(NAME thread_sanitizer_catches_a_data_race COMMAND thread_sanitizer_canary race)
  set_tests_properties(thread_sanitizer_catches_a_data_race PROPERTIES LABELS threads
    PASS_REGULAR_EXPRESSION "WARNING: ThreadSanitizer: data race")
  add_test(NAME thread_sanitizer_canary_without_a_race COMMAND thread_sanitizer_canary)
  set_tests_properties(thread_sanitizer_canary_without_a_race PROPERTIES LABELS threads
    FAIL_REGULAR_EXPRESSION "ThreadSanitizer")
endif()
