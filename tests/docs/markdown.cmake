# What the checks of the project's Markdown share: text kept out of CMake's
# lists, a heading's anchor by GitHub's rules, and a file's prose read line
# by line with its code spans. Included by doc_links.cmake,
# doc_commands.cmake, room_files.cmake and the check of the debugging
# guide's gdb excerpt (tests/hostsim/cli/gdb_excerpt.cmake).

# Markdown's brackets, backslashes and CMake's list separator, kept out of
# CMake's lists: a "[" without its "]" in a list item would hold the items
# after it together, and a backslash at a line's end would join the line to
# the next.
function(plain_text text out)
  string(REPLACE "\\" "<backslash>" text "${text}")
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "[" "<open>" text "${text}")
  string(REPLACE "]" "<close>" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# TEXT as it was before plain_text.
function(restored text out)
  string(REPLACE "<semicolon>" ";" text "${text}")
  string(REPLACE "<open>" "[" text "${text}")
  string(REPLACE "<close>" "]" text "${text}")
  string(REPLACE "<backslash>" "\\" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A heading's anchor, as GitHub makes it.
function(anchor_of heading out)
  restored("${heading}" heading)
  # A link in a heading reads as its text.
  string(REGEX REPLACE "\\[([^]]*)\\]\\([^)]*\\)" "\\1" heading "${heading}")
  string(STRIP "${heading}" heading)
  string(TOLOWER "${heading}" heading)
  string(REGEX REPLACE "[^a-z0-9 _-]" "" heading "${heading}")
  string(REPLACE " " "-" heading "${heading}")
  set(${out} "${heading}" PARENT_SCOPE)
endfunction()

# The lines of FILE outside its fenced blocks, as plain_text gives them, each
# as "NUMBER|LINE" in <out> (NUMBER counts from 1), blank lines included:
# they end a paragraph, and a code span with it.
function(prose_lines file out)
  file(READ "${file}" text)
  string(REPLACE "\r" "" text "${text}")
  plain_text("${text}" text)
  string(REPLACE "\n" ";" lines "${text}")
  set(kept "")
  set(number 0)
  set(fence "")
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(fence)
      if(line MATCHES "^ *${fence}")
        set(fence "")
      endif()
    elseif(line MATCHES "^ *(```+|~~~+)")
      set(fence "${CMAKE_MATCH_1}")
    else()
      list(APPEND kept "${number}|${line}")
    endif()
  endforeach()
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

# LINE's code spans into <spans_out> and the rest of it into <rest_out>. The
# caller's variable <open_var> says whether a span the line before left open
# goes on into this one, and is set to whether this line leaves one open:
# its text from the backtick on is then the last span. A blank line closes
# any.
function(code_spans line open_var spans_out rest_out)
  if(line MATCHES "^ *$")
    set(${open_var} FALSE PARENT_SCOPE)
    set(${spans_out} "" PARENT_SCOPE)
    set(${rest_out} "${line}" PARENT_SCOPE)
    return()
  endif()
  if(${${open_var}})
    set(line "`${line}")
  endif()
  string(REGEX MATCHALL "`[^`]*`" spans "${line}")
  string(REGEX REPLACE "`[^`]*`" "" rest "${line}")
  set(open FALSE)
  if(rest MATCHES "^([^`]*)`(.*)$")
    set(rest "${CMAKE_MATCH_1}")
    list(APPEND spans "${CMAKE_MATCH_2}")
    set(open TRUE)
  endif()
  set(${open_var} ${open} PARENT_SCOPE)
  set(${spans_out} "${spans}" PARENT_SCOPE)
  set(${rest_out} "${rest}" PARENT_SCOPE)
endfunction()
