# Fails when a source of the host simulator includes a header of a room above
# its own, or a source of the module includes anything of the simulator.
#
#   cmake -DROOT=<source tree> -P room_includes.cmake
#
# The rooms of hostsim/, from the ground up, and the cut between the two
# processes of a run:
#   base/       small helpers every room may share (when the folder exists)
#   record/     the records between the two processes, and what both name
#   the module's process:
#     host/     and module/ side by side: neither includes the other
#     render/
#     supervise/  (both processes': the watch and how a run ends)
#     play/     the module's run, recorded
#   the watching process:
#     judge/    the records read, checked and judged
#     report/   what the judge found, worded and written (it reads the
#               module file's property list through module/)
#   cli/        the program: either half, as it is started
# A room includes its own headers and those of the rooms given below it; no
# room of the module's process includes judge/ or report/, and neither of
# those includes host/, render/, supervise/ or play/. The module's sources
# (src/) may be included from every room; nothing under src/ includes
# anything of hostsim/.
#
# An include is read as the compiler reads it: a quoted name beside the
# including file first, then from the tree's root and from src/, the include
# folders the simulator's targets have. A name under hostsim/ counts by its
# folder even where no such file exists yet.
cmake_minimum_required(VERSION 3.25)

if(NOT IS_DIRECTORY "${ROOT}/hostsim" OR NOT IS_DIRECTORY "${ROOT}/src")
  message(FATAL_ERROR "ROOT='${ROOT}' holds no hostsim/ and src/")
endif()

set(rooms base record host module render supervise play judge report cli)
set(below_base "")
set(below_record base)
set(below_host base record)
set(below_module base)
set(below_render base record host module)
set(below_supervise base record host module render)
set(below_play base record host module render supervise)
set(below_judge base record)
set(below_report base record judge module)
set(below_cli base record host module render supervise play judge report)

# Upward includes known today, each to go with the change that moves what it
# needs down; one that is gone fails too, so that none outlives its reason.
set(pending "")

set(source_globs *.h *.hh *.hpp *.inl *.ipp *.c *.cc *.cpp *.cxx)

# The sources under FOLDER, relative to ROOT.
function(sources_in folder variable)
  set(patterns "")
  foreach(glob IN LISTS source_globs)
    list(APPEND patterns "${ROOT}/${folder}/${glob}")
  endforeach()
  file(GLOB_RECURSE found RELATIVE "${ROOT}" ${patterns})
  list(SORT found)
  set(${variable} "${found}" PARENT_SCOPE)
endfunction()

# The file an include names, relative to ROOT; empty when it names no file of
# the tree (a standard or system header).
function(resolve including kind name variable)
  get_filename_component(beside "${ROOT}/${including}" DIRECTORY)
  set(bases "${ROOT}" "${ROOT}/src")
  if(kind STREQUAL "quoted")
    list(PREPEND bases "${beside}")
  endif()
  foreach(base IN LISTS bases)
    set(candidate "${base}/${name}")
    if(EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
      cmake_path(NORMAL_PATH candidate)
      file(RELATIVE_PATH relative "${ROOT}" "${candidate}")
      set(${variable} "${relative}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  if(name MATCHES "^hostsim/")
    set(${variable} "${name}" PARENT_SCOPE)
  else()
    set(${variable} "" PARENT_SCOPE)
  endif()
endfunction()

# The includes of a file, each as "LINE|FILE|NAME": the line, the file it
# names (empty for a standard or system header) and the name as written.
function(includes_of file variable)
  file(READ "${ROOT}/${file}" text)
  # One list item per line, each led by '|' so that none is empty; what would
  # split a line or join two (';', '[', ']') is set aside first.
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "\n" ";|" lines "|${text}")
  set(found "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^\\|[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(kind quoted)
    elseif(line MATCHES "^\\|[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
      set(kind angled)
    else()
      continue()
    endif()
    set(name "${CMAKE_MATCH_1}")
    resolve("${file}" ${kind} "${name}" target)
    list(APPEND found "${number}|${target}|${name}")
  endforeach()
  set(${variable} "${found}" PARENT_SCOPE)
endfunction()

# The room of a path under hostsim/, or "src", or empty for anything else.
function(room_of path variable)
  if(path MATCHES "^hostsim/([^/]+)/")
    set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(path MATCHES "^hostsim/")
    set(${variable} "hostsim" PARENT_SCOPE)
  elseif(path MATCHES "^src/")
    set(${variable} "src" PARENT_SCOPE)
  else()
    set(${variable} "" PARENT_SCOPE)
  endif()
endfunction()

set(problems "")
set(seen_pending "")
set(checked 0)

sources_in(hostsim simulator)
foreach(file IN LISTS simulator)
  room_of("${file}" room)
  if(NOT room IN_LIST rooms)
    list(JOIN rooms ", " rooms_text)
    list(APPEND problems "${file} lies in no room: hostsim/ has ${rooms_text}")
    continue()
  endif()
  set(allowed ${room} ${below_${room}} src)
  includes_of("${file}" includes)
  foreach(include IN LISTS includes)
    string(REGEX MATCH "^([0-9]+)\\|([^|]*)\\|(.*)$" ignored "${include}")
    set(line "${CMAKE_MATCH_1}")
    set(target "${CMAKE_MATCH_2}")
    set(name "${CMAKE_MATCH_3}")
    room_of("${target}" target_room)
    if(target_room STREQUAL "" OR target_room IN_LIST allowed)
      continue()
    endif()
    if("${file} -> ${target}" IN_LIST pending)
      list(APPEND seen_pending "${file} -> ${target}")
      continue()
    endif()
    list(JOIN allowed ", " allowed_text)
    list(APPEND problems
      "${file}:${line} includes ${target}: ${room}/ may include only ${allowed_text}")
  endforeach()
  math(EXPR checked "${checked} + 1")
endforeach()

sources_in(src module)
foreach(file IN LISTS module)
  includes_of("${file}" includes)
  foreach(include IN LISTS includes)
    string(REGEX MATCH "^([0-9]+)\\|([^|]*)\\|(.*)$" ignored "${include}")
    set(line "${CMAKE_MATCH_1}")
    set(target "${CMAKE_MATCH_2}")
    set(name "${CMAKE_MATCH_3}")
    if(target MATCHES "^hostsim/" OR name MATCHES "(^|/)hostsim/")
      list(APPEND problems "${file}:${line} includes ${name}: src/ includes nothing of hostsim/")
    endif()
  endforeach()
  math(EXPR checked "${checked} + 1")
endforeach()

foreach(known IN LISTS pending)
  if(NOT known IN_LIST seen_pending)
    list(APPEND problems "a pending include is gone, take it off the list: ${known}")
  endif()
endforeach()

list(LENGTH simulator simulator_count)
list(LENGTH module module_count)
if(simulator_count EQUAL 0 OR module_count EQUAL 0)
  list(APPEND problems "found ${simulator_count} sources under hostsim/, ${module_count} under src/")
endif()

if(NOT problems STREQUAL "")
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "the rooms' includes are out of order:\n  ${text}")
endif()
message(STATUS "${checked} sources: every include of hostsim/ runs down its rooms, "
  "and src/ includes nothing of hostsim/")
