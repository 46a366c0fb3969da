# One row of cases.txt, run: timepiece-host in a folder of its own, whose
# exit status, one line on standard error and standard output must be as the
# row says, and which may write, change or destroy no file of the folder but
# those the row names. A row that needs what this machine lacks is skipped,
# with the line "cli_case: skipped: " and why.
#
#   cmake -DPROGRAM=... -DWORKDIR=... [options] -P cli_case.cmake
#
#   EMULATOR  the command that runs the program (Wine), if any
#   CRAFT     module-craft, which writes damaged copies of MODULE
#   MODULE    the module the build made; CRASHING the crashing test module;
#             ODD the module with exports that are no code of its own;
#             HOSTILE the real module behind the hostile acts' entry point
#   EXIT      the exit status the run must end with
#   PREPARE ARGS ENV WRAP WRITES MAY_WRITE STDERR STDOUT STDOUT_NOT
#   STDOUT_FILE STDIN MEMORY_KB FILE_KB NEEDS
#             the row's columns of those names (cases.txt says what each
#             holds); the word columns as CMake code, a bracket argument
#             of each word
cmake_minimum_required(VERSION 3.25)

# The emulator's words as a list, and as CMake code like the word columns';
# the lists of steps and of files.
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
set(emulator_code "")
foreach(word IN LISTS EMULATOR)
  string(APPEND emulator_code " [=[${word}]=]")
endforeach()
foreach(name PREPARE WRITES MAY_WRITE)
  cmake_language(EVAL CODE "set(${name} ${${name}})")
endforeach()

# The patterns as the row writes them, for the messages.
foreach(name STDERR STDOUT STDOUT_NOT)
  string(REPLACE "\n" "\\n" shown_${name} "${${name}}")
  string(REPLACE "\r" "\\r" shown_${name} "${shown_${name}}")
endforeach()

# Files a row made immutable (its needs: chattr +i) are made plain again, so
# that the folder can be removed: before the run, after it, and on a failure.
function(release_immutable)
  if(EXISTS "${WORKDIR}")
    execute_process(COMMAND chattr -R -i "${WORKDIR}" OUTPUT_QUIET ERROR_QUIET)
  endif()
endfunction()

function(fail why)
  release_immutable()
  string(REGEX REPLACE "\\]=\\] *\\[=\\[" " " shown "${command}")
  string(REGEX REPLACE "\\[=\\[|\\]=\\]" "" shown "${shown}")
  message(FATAL_ERROR "${why}\n--- command, in the folder ${WORKDIR}:\n${shown}\n"
    "--- exit status: ${status}\n--- standard output:\n${out}\n--- standard error:\n${err}")
endfunction()

# The folder's files: name, size, and a hash of each small file.
function(snapshot variable)
  file(GLOB_RECURSE names LIST_DIRECTORIES true RELATIVE "${WORKDIR}" "${WORKDIR}/*")
  list(SORT names)
  set(state "")
  foreach(name IN LISTS names)
    set(path "${WORKDIR}/${name}")
    # Links, folders and named pipes by name: reading a pipe would wait.
    if(IS_SYMLINK "${path}" OR IS_DIRECTORY "${path}" OR name IN_LIST fifos)
      list(APPEND state "${name}")
      continue()
    endif()
    file(SIZE "${path}" size)
    if(size LESS 16777216)
      file(SHA256 "${path}" hash)
    else()
      file(TIMESTAMP "${path}" hash "%s")
    endif()
    list(APPEND state "${name}:${size}:${hash}")
  endforeach()
  set(${variable} "${state}" PARENT_SCOPE)
endfunction()

set(fifos "")
release_immutable()
file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}")
foreach(step IN LISTS PREPARE)
  string(REPLACE ":" ";" fields "${step}")
  list(GET fields 0 kind)
  if(kind STREQUAL "craft")
    list(GET fields 1 craft_kind)
    list(GET fields 2 name)
    set(source "${MODULE}")
    list(LENGTH fields field_count)
    if(field_count GREATER 3)
      set(source "${ODD}")
    endif()
    execute_process(COMMAND ${EMULATOR} "${CRAFT}" "${craft_kind}" "${source}" "${WORKDIR}/${name}"
      RESULT_VARIABLE crafted ERROR_VARIABLE craft_error)
    if(NOT crafted EQUAL 0)
      message(FATAL_ERROR "module-craft ${craft_kind} failed: ${craft_error}")
    endif()
  elseif(kind STREQUAL "crashing")
    list(GET fields 1 name)
    file(COPY_FILE "${CRASHING}" "${WORKDIR}/${name}")
  elseif(kind STREQUAL "hostile")
    list(GET fields 1 name)
    file(COPY_FILE "${HOSTILE}" "${WORKDIR}/${name}")
  elseif(kind STREQUAL "module")
    list(GET fields 1 name)
    file(COPY_FILE "${MODULE}" "${WORKDIR}/${name}")
  elseif(kind STREQUAL "dir")
    list(GET fields 1 name)
    file(MAKE_DIRECTORY "${WORKDIR}/${name}")
  elseif(kind STREQUAL "hardlink")
    list(GET fields 1 name)
    list(GET fields 2 target)
    file(CREATE_LINK "${WORKDIR}/${target}" "${WORKDIR}/${name}")
  elseif(kind STREQUAL "fifo")
    list(GET fields 1 name)
    list(APPEND fifos "${name}")
    execute_process(COMMAND mkfifo "${WORKDIR}/${name}" RESULT_VARIABLE made)
    if(NOT made EQUAL 0)
      message(FATAL_ERROR "mkfifo ${name} failed")
    endif()
  elseif(kind STREQUAL "file")
    list(GET fields 1 name)
    string(REGEX REPLACE "^file:[^:]*:" "" text "${step}")
    file(WRITE "${WORKDIR}/${name}" "${text}")
  elseif(kind STREQUAL "mode")
    list(GET fields 1 name)
    list(GET fields 2 mode)
    execute_process(COMMAND chmod "${mode}" "${WORKDIR}/${name}" RESULT_VARIABLE changed)
    if(NOT changed EQUAL 0)
      message(FATAL_ERROR "chmod ${mode} ${name} failed")
    endif()
  elseif(kind STREQUAL "link")
    list(GET fields 1 name)
    list(GET fields 2 target)
    file(CREATE_LINK "${target}" "${WORKDIR}/${name}" SYMBOLIC)
  else()
    message(FATAL_ERROR "unknown step ${step}")
  endif()
endforeach()

# What the row needs of this machine: without it, the case is skipped.
if(NOT NEEDS STREQUAL "")
  execute_process(COMMAND sh -c "${NEEDS}" WORKING_DIRECTORY "${WORKDIR}"
    RESULT_VARIABLE needed OUTPUT_VARIABLE lacking ERROR_VARIABLE lacking)
  if(NOT needed EQUAL 0)
    string(STRIP "${lacking}" lacking)
    message("cli_case: skipped: '${NEEDS}' fails here (${needed}): ${lacking}")
    return()
  endif()
endif()

snapshot(before)
# The command as CMake code, each word in brackets, so that it goes to the
# program as it is: an empty one, or one with a ';', too.
set(command "${WRAP}${emulator_code} [=[${PROGRAM}]=] ${ARGS}")
if(NOT MEMORY_KB STREQUAL "")
  set(command "sh -c [=[ulimit -v ${MEMORY_KB} && exec \"$@\"]=] sh ${command}")
endif()
if(NOT FILE_KB STREQUAL "")
  # bash's ulimit counts KiB here; a POSIX sh counts blocks of 512 bytes.
  set(command "bash -c [=[ulimit -f ${FILE_KB} && exec \"$@\"]=] bash ${command}")
endif()
if(NOT ENV STREQUAL "")
  set(command "[=[${CMAKE_COMMAND}]=] -E env ${ENV} ${command}")
endif()
set(run "execute_process(COMMAND ${command}")
if(NOT STDOUT_FILE STREQUAL "")
  string(APPEND run " OUTPUT_FILE [==[${WORKDIR}/${STDOUT_FILE}]==]")
else()
  string(APPEND run " OUTPUT_VARIABLE out")
endif()
if(NOT STDIN STREQUAL "")
  get_filename_component(STDIN "${STDIN}" ABSOLUTE BASE_DIR "${WORKDIR}")
  string(APPEND run " INPUT_FILE [==[${STDIN}]==]")
endif()
cmake_language(EVAL CODE "${run} WORKING_DIRECTORY [==[${WORKDIR}]==]
  RESULT_VARIABLE status ERROR_VARIABLE err)")
if(NOT STDOUT_FILE STREQUAL "")
  file(READ "${WORKDIR}/${STDOUT_FILE}" out)
endif()
snapshot(after)
release_immutable()

# No process of the run outlives it: none runs in its folder a moment later
# (under Wine, none of the program's own; Wine's shared processes stay).
set(left "")
foreach(look RANGE 30)
  execute_process(COMMAND sh "${CMAKE_CURRENT_LIST_DIR}/processes_in.sh" "${WORKDIR}"
    OUTPUT_VARIABLE left OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT EMULATOR STREQUAL "")
    string(REGEX MATCHALL "[0-9]+ timepiece-host[^\n]*" left "${left}")
  endif()
  if(left STREQUAL "")
    break()
  endif()
  execute_process(COMMAND sleep 0.1)
endforeach()
if(NOT left STREQUAL "")
  string(REGEX MATCHALL "(^|\n)[0-9]+" pids "${left}")
  string(REGEX REPLACE "[^0-9;]" "" pids "${pids}")
  execute_process(COMMAND kill -9 ${pids} ERROR_QUIET)
  fail("processes of the run are still running in its folder: ${left}")
endif()

if(NOT status STREQUAL "${EXIT}")
  fail("expected exit status ${EXIT}")
endif()
if(NOT STDERR STREQUAL "")
  if(NOT err MATCHES "^timepiece-host: [^\n]*${STDERR}[^\n]*\n$")
    fail("expected one line on standard error matching: ${shown_STDERR}")
  endif()
elseif(NOT err STREQUAL "")
  fail("expected nothing on standard error")
endif()
if(NOT STDOUT STREQUAL "" AND NOT out MATCHES "${STDOUT}")
  fail("expected standard output matching: ${shown_STDOUT}")
endif()
if(NOT STDOUT_NOT STREQUAL "" AND out MATCHES "${STDOUT_NOT}")
  fail("expected standard output matching none of: ${shown_STDOUT_NOT}")
endif()

# Only the expected outputs are new or changed; nothing else is touched.
if(NOT STDOUT_FILE STREQUAL "")
  list(APPEND WRITES "${STDOUT_FILE}")
endif()
foreach(name IN LISTS WRITES MAY_WRITE)
  if(name IN_LIST WRITES AND NOT EXISTS "${WORKDIR}/${name}")
    fail("expected ${name} to be written")
  endif()
  list(FILTER before EXCLUDE REGEX "^${name}(:|$)")
  list(FILTER after EXCLUDE REGEX "^${name}(:|$)")
endforeach()
if(NOT before STREQUAL after)
  fail("the folder changed:\n  before: ${before}\n  after:  ${after}")
endif()
