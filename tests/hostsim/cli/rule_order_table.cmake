# The table of what the readings are on four render threads, by lock rule and
# order, in the section "Getting a reading that means what it says" of the
# user's guide (plain text) and of docs/readings.md (Markdown):
# rule_order_rows(FILE VARIABLE) sets VARIABLE to its rows, each
# "RULE|ORDER|READINGS", in the file's order: any word in the rule's place,
# so that a row of a rule the program lacks is read too, and found out.
function(rule_order_rows file variable)
  file(STRINGS "${file}" lines)
  set(rows "")
  set(in_section FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^(## )?Getting a reading that means what it says$")
      set(in_section TRUE)
    elseif(in_section AND (line MATCHES "^## " OR line MATCHES "^----"))
      if(rows)
        break()
      endif()
    elseif(NOT in_section)
    elseif(line MATCHES "^  ([a-z][a-z0-9-]*) +(on-demand|sequential) +([^ ].*)$")
      list(APPEND rows "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}|${CMAKE_MATCH_3}")
    elseif(line MATCHES "^\\| ([a-z][a-z0-9-]*) \\| (on-demand|sequential) \\| (.*) \\|$")
      list(APPEND rows "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}|${CMAKE_MATCH_3}")
    endif()
  endforeach()
  set(${variable} "${rows}" PARENT_SCOPE)
endfunction()

# The verdicts a row's READINGS allows, by the words the summary counts them
# with: "all exact" allows exact alone, and nothing else may be missing.
function(verdicts_allowed readings variable)
  set(allowed "")
  if(readings STREQUAL "all exact")
    set(allowed "exact")
  else()
    foreach(pair "exact:exact" "another frame's Start:from another frame's Start"
                 "other work:include other work" "stale:stale")
      string(REPLACE ":" ";" pair "${pair}")
      list(GET pair 0 said)
      list(GET pair 1 counted)
      string(FIND "${readings}" "${said}" at)
      if(at GREATER_EQUAL 0)
        list(APPEND allowed "${counted}")
      endif()
    endforeach()
  endif()
  set(${variable} "${allowed}" PARENT_SCOPE)
endfunction()
