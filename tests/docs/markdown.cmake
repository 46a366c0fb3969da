# What the checks of the project's Markdown share: text kept out of CMake's
# lists, and a heading's anchor by GitHub's rules. Included by
# doc_links.cmake, doc_commands.cmake and the check of the debugging guide's
# gdb excerpt (tests/hostsim/cli/gdb_excerpt.cmake).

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
