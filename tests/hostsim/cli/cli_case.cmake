# One run of timepiece-host with bad (or good) input, in a folder of its own:
# the exit status and the one line on standard error must be as expected,
# and no file in the folder may be written, changed or destroyed, but those
# the case expects.
#
#   cmake -DPROGRAM=... -DWORKDIR=... [options] -P cli_case.cmake
#
# Lists are passed joined with '|'.
#   EMULATOR  the command that runs the program (Wine), if any
#   CRAFT     module-craft, which writes damaged copies of MODULE
#   MODULE    the module the build made; CRASHING the crashing test module;
#             ODD the module with exports that are no code of its own
#   PREPARE   steps before the run:
#               craft:KIND:NAME   module-craft KIND MODULE NAME
#               craft:KIND:NAME:odd  the same of ODD
#               crashing:NAME     a copy of the crashing module
#               module:NAME       a copy of the module, made by CMake (any name)
#               file:NAME:TEXT    a file holding TEXT
#               dir:NAME          a folder
#               link:NAME:TARGET  a symbolic link
#               hardlink:NAME:TARGET  a hard link
#               fifo:NAME         a named pipe
#   ARGS      the program's arguments; "<empty>" is an empty one
#   ENV       NAME=VALUE settings for the run
#   EXIT      the exit status it must end with
#   MESSAGE   a regular expression the one line on standard error must match
#             (after "timepiece-host: "); none: standard error stays empty
#   STDOUT    a regular expression standard output must match
#   STDOUT_FILE  standard output goes into this file of the folder instead
#   WRITES    files the run must write (the only files that may change)
#   LIMIT_KB  run under this limit of virtual memory (ulimit -v)
cmake_minimum_required(VERSION 3.25)

foreach(name EMULATOR PREPARE ARGS ENV WRITES)
  string(REPLACE "|" ";" ${name} "${${name}}")
endforeach()

function(fail why)
  message(FATAL_ERROR "${why}\n--- exit status: ${status}\n--- standard output:\n${out}\n"
    "--- standard error:\n${err}")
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
    list(GET fields 2 text)
    file(WRITE "${WORKDIR}/${name}" "${text}")
  elseif(kind STREQUAL "link")
    list(GET fields 1 name)
    list(GET fields 2 target)
    file(CREATE_LINK "${target}" "${WORKDIR}/${name}" SYMBOLIC)
  else()
    message(FATAL_ERROR "unknown step ${step}")
  endif()
endforeach()

snapshot(before)
set(command ${EMULATOR} "${PROGRAM}" ${ARGS})
if(LIMIT_KB)
  list(JOIN command "' '" quoted)
  set(command sh -c "ulimit -v ${LIMIT_KB} && exec '${quoted}'")
endif()
if(ENV)
  set(command "${CMAKE_COMMAND}" -E env ${ENV} ${command})
endif()
# Each word goes to the program as it is, "<empty>" as an empty argument,
# which a list cannot carry.
set(run "execute_process(COMMAND")
foreach(word IN LISTS command)
  if(word STREQUAL "<empty>")
    set(word "")
  endif()
  string(APPEND run " [==[${word}]==]")
endforeach()
if(STDOUT_FILE)
  string(APPEND run " OUTPUT_FILE [==[${WORKDIR}/${STDOUT_FILE}]==]")
else()
  string(APPEND run " OUTPUT_VARIABLE out")
endif()
cmake_language(EVAL CODE "${run} WORKING_DIRECTORY [==[${WORKDIR}]==]
  RESULT_VARIABLE status ERROR_VARIABLE err)")
if(STDOUT_FILE)
  file(READ "${WORKDIR}/${STDOUT_FILE}" out)
endif()
snapshot(after)

if(NOT status STREQUAL "${EXIT}")
  fail("expected exit status ${EXIT}")
endif()
if(DEFINED MESSAGE)
  if(NOT err MATCHES "^timepiece-host: [^\n]*${MESSAGE}[^\n]*\n$")
    fail("expected one line on standard error matching: ${MESSAGE}")
  endif()
elseif(NOT err STREQUAL "")
  fail("expected nothing on standard error")
endif()
if(DEFINED STDOUT AND NOT out MATCHES "${STDOUT}")
  fail("expected standard output matching: ${STDOUT}")
endif()

# Only the expected outputs are new or changed; nothing else is touched.
if(STDOUT_FILE)
  list(APPEND WRITES "${STDOUT_FILE}")
endif()
foreach(name IN LISTS WRITES)
  if(NOT EXISTS "${WORKDIR}/${name}")
    fail("expected ${name} to be written")
  endif()
  list(FILTER before EXCLUDE REGEX "^${name}(:|$)")
  list(FILTER after EXCLUDE REGEX "^${name}(:|$)")
endforeach()
if(NOT before STREQUAL after)
  fail("the folder changed:\n  before: ${before}\n  after:  ${after}")
endif()
