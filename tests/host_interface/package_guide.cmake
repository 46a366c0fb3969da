# The package's guide says what its module was built against: written as
# the build writes it (packaging/PackageGuide.cmake), once for a module of
# our declarations and once for one built against a header of the host's
# SDK, the second names that header, and not its folder, in its first lines,
# says that interface-windows.txt is that header's layout, speaks to such a
# module when it comes to installing it, and says none of the things that
# hold only of a module built against our declarations, which the first
# guide does say. The two packages have different names, and each guide
# names its own symbols archive. Every line of both ends in CR LF.
#   cmake -DSOURCE_DIR=<sources> -DWORK=<folder> -P package_guide.cmake
cmake_minimum_required(VERSION 3.25)
include(${SOURCE_DIR}/cmake/ModuleIdentity.cmake)
include(${SOURCE_DIR}/packaging/PackageGuide.cmake)
set(TIMEPIECE_PACKAGE_COMPILER "a compiler of the test's")

set(failures "")
# expect(WHAT CONDITION...): WHAT is a failure unless the condition holds.
macro(expect what)
  if(NOT (${ARGN}))
    string(APPEND failures "  ${what}\n")
  endif()
endmacro()

# Writes the guide for HEADER (empty: ours) into WORK/NAME; sets guide_<name>
# to its text, lines_<name> to its lines and package_<name> to its package's name.
function(write_guide name header)
  timepiece_package_name(${TIMEPIECE_PACKAGE_FILE_NAME} "${header}" TIMEPIECE_PACKAGE_NAME)
  set(output ${WORK}/${name}/README.txt)
  timepiece_write_guide(${SOURCE_DIR}/packaging/README.txt.in ${output} "${header}")
  file(READ ${output} text)
  file(STRINGS ${output} lines)
  # Bytes: a line feed with no carriage return before it.
  file(READ ${output} bytes HEX)
  string(REGEX MATCHALL "[0-9a-f][0-9a-f]" bytes "${bytes}")
  set(previous "")
  set(bare 0)
  foreach(byte IN LISTS bytes)
    if(byte STREQUAL "0a" AND NOT previous STREQUAL "0d")
      math(EXPR bare "${bare} + 1")
    endif()
    set(previous ${byte})
  endforeach()
  set(guide_${name} "${text}" PARENT_SCOPE)
  set(lines_${name} "${lines}" PARENT_SCOPE)
  set(package_${name} "${TIMEPIECE_PACKAGE_NAME}" PARENT_SCOPE)
  set(bare_${name} ${bare} PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
set(header_folder "/a/vendor/folder/of/its/own")
set(header_name "vendor_declarations_for_timepiece.h")
write_guide(ours "")
write_guide(sdk "${header_folder}/${header_name}")

foreach(name ours sdk)
  expect("the ${name} guide has ${bare_${name}} lines that do not end in CR LF" bare_${name} EQUAL 0)
  string(FIND "${guide_${name}}" "@" at)
  expect("the ${name} guide holds an '@': a fact left unfilled" at EQUAL -1)
  string(FIND "${guide_${name}}" "${package_${name}}-symbols.zip" at)
  expect("the ${name} guide does not name its symbols archive ${package_${name}}-symbols.zip" NOT at EQUAL -1)
endforeach()
expect("both packages are named ${package_ours}" NOT package_ours STREQUAL package_sdk)

# The first lines of the guide built against the header: the title, then
# the paragraph that names it.
list(SUBLIST lines_sdk 0 10 first_lines)
string(JOIN " " first_lines ${first_lines})
string(FIND "${first_lines}" "${header_name}" at)
expect("the first lines of the SDK's guide do not name ${header_name}: ${first_lines}" NOT at EQUAL -1)
string(FIND "${first_lines}" "interface-windows.txt in this folder is that header's layout" at)
expect("the first lines of the SDK's guide do not say whose layout interface-windows.txt is" NOT at EQUAL -1)
string(FIND "${guide_sdk}" "${header_folder}" at)
expect("the SDK's guide names the header's folder" at EQUAL -1)
string(FIND "${guide_ours}" "${header_name}" at)
expect("our guide names a header" at EQUAL -1)

# What holds only of a module built against our declarations.
foreach(ours_only
    "Do not install this module into the host yet"
    "interface-windows.txt, the report of the project's own"
    "This module is the very file the tests ran"
    "the build checks every number in it"
    "The module is built against our own declarations")
  string(FIND "${guide_ours}" "${ours_only}" at)
  expect("our guide does not say \"${ours_only}\"" NOT at EQUAL -1)
  string(FIND "${guide_sdk}" "${ours_only}" at)
  expect("the SDK's guide says \"${ours_only}\"" at EQUAL -1)
endforeach()

# Installing, in the SDK's guide: only if the header includes the SDK's, and
# after the check.
string(REGEX MATCH "\nInstalling\n-+\n(.*)\n\nBuilding for the host\n" installing "${guide_sdk}")
set(installing "${CMAKE_MATCH_1}")
string(REGEX REPLACE "[ \n]+" " " installing "${installing}")
foreach(says "only if the header named at the top of this guide includes the host SDK's own headers"
             "only after the interface check")
  string(FIND "${installing}" "${says}" at)
  expect("the SDK's guide does not say, under Installing, \"${says}\"" NOT at EQUAL -1)
endforeach()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "the package guides (in ${WORK}) do not say what they were built against:\n"
                      "${failures}")
endif()
message(STATUS "both guides say what their modules were built against (${WORK})")
