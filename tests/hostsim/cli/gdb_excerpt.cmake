# gdb stops inside the module's crash when the module runs in timepiece-host's
# own process (--in-process), and the excerpt of that in docs/debugging.md is
# what gdb shows: the excerpt's own command (the "$ " line of its block and
# the lines it continues on) is run, with build/native/bin/ read as this
# build's folder of programs, and then
# - gdb must have stopped on SIGSEGV with the crashing frame, Act in
#   crashing_module.cpp, and the module's entry point named;
# - each frame of the excerpt ("#N ...") must be the run's frame N: the same
#   function at the same file and line (addresses and arguments may differ,
#   or be "..."), and each other line of the excerpt but "..." a line of the
#   run.
# The source lines move whenever those sources change: a failure says how to
# refresh the excerpt.
#   cmake -DDOC=docs/debugging.md -DBIN=<folder of timepiece-host> -DWORK=<folder>
#         -P gdb_excerpt.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

include(${CMAKE_CURRENT_LIST_DIR}/../../docs/markdown.cmake)

# TEXT's lines as a list, kept out of CMake's list syntax as plain_text does.
function(lines_of text out)
  plain_text("${text}" text)
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The excerpt: the block whose "$ " line runs gdb on the crashing module.
file(READ ${DOC} text)
lines_of("${text}" lines)
set(state before)
set(command "")
set(excerpt "")
foreach(line IN LISTS lines)
  if(state STREQUAL "before" AND line MATCHES "^\\$ (TIMEPIECE_CRASH=[^ ]+ gdb .*)$")
    set(state command)
    set(line "${CMAKE_MATCH_1}")
  endif()
  if(state STREQUAL "command")
    string(STRIP "${line}" part)
    if(part MATCHES "^(.*) <backslash>$")
      string(APPEND command "${CMAKE_MATCH_1} ")
    else()
      string(APPEND command "${part}")
      set(state output)
    endif()
  elseif(state STREQUAL "output")
    if(line MATCHES "^```")
      break()
    endif()
    list(APPEND excerpt "${line}")
  endif()
endforeach()
if(command STREQUAL "" OR NOT excerpt)
  message(FATAL_ERROR "${DOC} holds no block whose \"$ \" line runs gdb with TIMEPIECE_CRASH")
endif()

# Its command, with its settings before it, and the build's programs.
restored("${command}" command)
separate_arguments(words UNIX_COMMAND "${command}")
set(settings "")
set(arguments "")
foreach(word IN LISTS words)
  if(NOT arguments AND word MATCHES "^[A-Z_]+=")
    list(APPEND settings "${word}")
  else()
    string(REGEX REPLACE "^build/native/bin/" "${BIN}/" word "${word}")
    list(APPEND arguments "${word}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${settings} ${arguments}
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(WRITE ${WORK}/gdb.txt "${out}")
lines_of("${out}" run_lines)

set(refresh "To refresh the excerpt, run its command from the clone's folder after a native build,\n"
  "  ${command}\n"
  "and copy the lines gdb prints, from its signal line to frame #3, into the block in ${DOC}\n"
  "(an address may stay as it is or be '...', and the arguments after the first may be '...').")
string(JOIN "" refresh ${refresh})

if(NOT status EQUAL 0 OR NOT out MATCHES "received signal SIGSEGV"
   OR NOT out MATCHES "\n#0 [^\n]* in [^\n]*Act [^\n]*crashing_module.cpp"
   OR NOT out MATCHES "in EntryPointFunc \\(cmd=24")
  message(FATAL_ERROR "gdb (exit status ${status}) did not stop in the module's crash with its "
                      "frame named:\n${out}")
endif()

# A frame's number, function and place: "N|FUNCTION|FILE:LINE".
function(frame_of line out)
  set(${out} "" PARENT_SCOPE)
  if(NOT line MATCHES "^#([0-9]+) +(.*) at ([^ ]+:[0-9]+)$")
    return()
  endif()
  set(number ${CMAKE_MATCH_1})
  set(call "${CMAKE_MATCH_2}")
  set(place "${CMAKE_MATCH_3}")
  string(REGEX REPLACE "^(0x[0-9a-f]+|\\.\\.\\.) in " "" call "${call}")
  string(FIND "${call}" " (" open)
  if(open GREATER -1)
    string(SUBSTRING "${call}" 0 ${open} call)
  endif()
  set(${out} "${number}|${call}|${place}" PARENT_SCOPE)
endfunction()

set(run_frames "")
foreach(line IN LISTS run_lines)
  frame_of("${line}" frame)
  if(frame)
    list(APPEND run_frames "${frame}")
  endif()
endforeach()

set(differences "")
foreach(line IN LISTS excerpt)
  if(line STREQUAL "..." OR line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^#([0-9]+) ")
    set(number ${CMAKE_MATCH_1})
    frame_of("${line}" wanted)
    if(NOT wanted)
      string(APPEND differences "  the excerpt's frame line is not of gdb's form:\n    ${line}\n")
      continue()
    endif()
    set(found "")
    foreach(frame IN LISTS run_frames)
      if(frame MATCHES "^${number}\\|")
        set(found "${frame}")
        break()
      endif()
    endforeach()
    if(NOT found STREQUAL wanted)
      string(REGEX REPLACE "^[0-9]+\\|(.*)\\|(.*)$" "\\1 at \\2" wanted_shown "${wanted}")
      string(REGEX REPLACE "^[0-9]+\\|(.*)\\|(.*)$" "\\1 at \\2" found_shown "${found}")
      if(found STREQUAL "")
        set(found_shown "no such frame")
      endif()
      string(APPEND differences "  frame #${number}: the excerpt says\n    ${wanted_shown}\n"
                                "  and gdb\n    ${found_shown}\n")
    endif()
  elseif(NOT line IN_LIST run_lines)
    string(APPEND differences "  gdb printed no line\n    ${line}\n")
  endif()
endforeach()
if(NOT differences STREQUAL "")
  restored("${differences}" differences)
  message(FATAL_ERROR "the gdb excerpt in ${DOC} is not what gdb shows:\n${differences}"
                      "${refresh}\n(gdb's whole output: ${WORK}/gdb.txt)")
endif()
message(STATUS "gdb stopped in the module's crash, as the excerpt in ${DOC} shows it")
