# Each table of the lock rules in the docs names every rule --lock offers,
# as the rules' one table has them (LOCK_RULES, read by
# lock_rule_names.cmake), and no rule the program lacks: the manual's list
# under "Render threads"; in docs/readings.md, the list of what
# --scenario multi-frame reads under each rule and the table of readings by
# rule and order; and that table in the user's guide (packaging/README.txt.in).
# A table by rule and order has one row of each rule in each order.
# The docs are ROOT's; the rules' table is always this tree's.
#   cmake -DROOT=<sources> -P lock_rule_tables.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../hostsim/lock_rule_names.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../hostsim/cli/rule_order_table.cmake)
set(ORDERS on-demand sequential)

set(problems "")
# The rules FOUND in WHERE against those --lock offers.
function(hold_to_the_table where found)
  set(missing ${TIMEPIECE_LOCK_RULES})
  set(unknown ${found})
  if(found)
    list(REMOVE_ITEM missing ${found})
  endif()
  list(REMOVE_ITEM unknown ${TIMEPIECE_LOCK_RULES})
  list(REMOVE_DUPLICATES unknown)
  set(said "")
  if(missing)
    list(JOIN missing ", " missing)
    string(APPEND said "\n  ${where} lacks a rule --lock offers: ${missing}")
  endif()
  if(unknown)
    list(JOIN unknown ", " unknown)
    string(APPEND said "\n  ${where} names a rule --lock does not offer: ${unknown}")
  endif()
  set(problems "${problems}${said}" PARENT_SCOPE)
endfunction()

# The rules a list names, each item's first word as MARK (`span`, **span**)
# marks it, in the section under HEADING of FILE (to the next heading).
function(listed_rules file heading mark variable)
  file(STRINGS "${ROOT}/${file}" lines)
  set(rules "")
  set(inside FALSE)
  foreach(line IN LISTS lines)
    if(line STREQUAL "${heading}")
      set(inside TRUE)
    elseif(inside AND line MATCHES "^#")
      break()
    elseif(inside AND line MATCHES "^- ${mark}([^`*]+)${mark}")
      list(APPEND rules "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(NOT inside)
    set(problems "${problems}\n  ${file} has no heading '${heading}'" PARENT_SCOPE)
  endif()
  set(${variable} "${rules}" PARENT_SCOPE)
endfunction()

# The table of readings by rule and order of FILE: every rule in it, and
# each offered rule in each order once.
function(hold_the_rows file)
  rule_order_rows("${ROOT}/${file}" rows)
  set(rules "")
  set(said "")
  foreach(row IN LISTS rows)
    string(REPLACE "|" ";" cells "${row}")
    list(GET cells 0 rule)
    list(APPEND rules ${rule})
  endforeach()
  foreach(rule IN LISTS TIMEPIECE_LOCK_RULES)
    foreach(order IN LISTS ORDERS)
      set(count 0)
      foreach(row IN LISTS rows)
        if(row MATCHES "^${rule}\\|${order}\\|")
          math(EXPR count "${count} + 1")
        endif()
      endforeach()
      if(count GREATER 1)
        string(APPEND said "\n  ${file}'s table of readings has ${count} rows of ${rule} ${order}")
      elseif(count EQUAL 0 AND rule IN_LIST rules)
        string(APPEND said "\n  ${file}'s table of readings has no row of ${rule} ${order}")
      endif()
    endforeach()
  endforeach()
  set(problems "${problems}${said}")
  hold_to_the_table("${file}'s table of readings" "${rules}")
  set(problems "${problems}" PARENT_SCOPE)
endfunction()

set(manual docs/timepiece-host.md)
set(readings docs/readings.md)
set(guide packaging/README.txt.in)

listed_rules("${manual}" "## Render threads" "`" in_manual)
hold_to_the_table("${manual}'s list of the lock rules" "${in_manual}")
listed_rules("${readings}"
  "### Several frames on render threads: `--scenario multi-frame` and `--threads`" "\\*\\*"
  in_readings)
hold_to_the_table("${readings}'s list of the multi-frame readings" "${in_readings}")
hold_the_rows("${readings}")
hold_the_rows("${guide}")

if(problems)
  list(JOIN TIMEPIECE_LOCK_RULES ", " offered)
  message(FATAL_ERROR "the docs' tables of the lock rules differ from the rules' table:\n"
    "  --lock offers ${offered}${problems}")
endif()
list(LENGTH TIMEPIECE_LOCK_RULES count)
message(STATUS "${count} lock rules, each in the manual, docs/readings.md and the user's guide")
