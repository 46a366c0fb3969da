# The lock rules, as their one table names them (LOCK_RULES in
# hostsim/record/vocabulary.h), in its order: those --lock offers into
# TIMEPIECE_LOCK_RULES, the offered ones that keep a lock for each instance
# into TIMEPIECE_PER_INSTANCE_LOCK_RULES, and every rule of the table,
# offered or not, into TIMEPIECE_ALL_LOCK_RULES. What the tests of every
# rule iterate, and what the docs' tables of the rules are held to. Read
# when the build is configured and by the scripts a test runs (cmake -P).
set(lock_rules_source ${CMAKE_CURRENT_LIST_DIR}/../../hostsim/record/vocabulary.h)
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${lock_rules_source})
endif()
file(READ ${lock_rules_source} lock_rules_text)
string(FIND "${lock_rules_text}" "LOCK_RULES{{" lock_rules_at)
if(lock_rules_at LESS 0)
  message(FATAL_ERROR "${lock_rules_source} holds no table LOCK_RULES")
endif()
string(SUBSTRING "${lock_rules_text}" ${lock_rules_at} -1 lock_rules_text)
string(FIND "${lock_rules_text}" "}};" lock_rules_end)
string(SUBSTRING "${lock_rules_text}" 0 ${lock_rules_end} lock_rules_text)
# An entry: {.value = ..., .name = "...", ..., .offered = ..., .per_instance = ..., ...}.
string(REGEX MATCHALL "\\{\\.value = [^}]*\\}" lock_rule_entries "${lock_rules_text}")
set(TIMEPIECE_LOCK_RULES "")
set(TIMEPIECE_PER_INSTANCE_LOCK_RULES "")
set(TIMEPIECE_ALL_LOCK_RULES "")
foreach(entry IN LISTS lock_rule_entries)
  if(NOT entry MATCHES "\\.name = \"([a-z][a-z0-9-]*)\"")
    message(FATAL_ERROR "an entry of LOCK_RULES in ${lock_rules_source} has no name:\n${entry}")
  endif()
  set(rule "${CMAKE_MATCH_1}")
  if(NOT entry MATCHES "\\.offered = (true|false)")
    message(FATAL_ERROR "the entry of ${rule} in LOCK_RULES says not whether --lock offers it")
  endif()
  set(offered "${CMAKE_MATCH_1}")
  if(NOT entry MATCHES "\\.per_instance = (true|false)")
    message(FATAL_ERROR "the entry of ${rule} in LOCK_RULES says not whether its lock is an "
      "instance's")
  endif()
  set(per_instance "${CMAKE_MATCH_1}")
  list(APPEND TIMEPIECE_ALL_LOCK_RULES ${rule})
  if(offered STREQUAL "true")
    list(APPEND TIMEPIECE_LOCK_RULES ${rule})
    if(per_instance STREQUAL "true")
      list(APPEND TIMEPIECE_PER_INSTANCE_LOCK_RULES ${rule})
    endif()
  endif()
endforeach()
if(NOT TIMEPIECE_LOCK_RULES)
  message(FATAL_ERROR "${lock_rules_source} offers no lock rule in LOCK_RULES")
endif()
