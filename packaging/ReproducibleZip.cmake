# Run by cpack once its ZIP generator has written the package, before the
# package is copied out and its checksum taken: writes the archive again from
# the same staged folder so that it depends on nothing but the files' bytes.
#
# CPack's ZIP writer stores the packer's user and group ids and lists the
# entries in the order the file system returns them; Info-ZIP's zip, given
# -X and a sorted list, stores neither. Every entry gets the same time,
# SOURCE_DATE_EPOCH (set in CPackProject.cmake), in UTC, and the same
# permissions.
find_program(TIMEPIECE_ZIP zip)
if(NOT TIMEPIECE_ZIP)
  message(FATAL_ERROR "zip (Info-ZIP) is needed to write the package reproducibly")
endif()
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set")
endif()

set(root "${CPACK_PACKAGE_FILE_NAME}")
if(NOT IS_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}/${root}")
  message(FATAL_ERROR "staged folder ${CPACK_TOPLEVEL_DIRECTORY}/${root} not found")
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES true RELATIVE "${CPACK_TOPLEVEL_DIRECTORY}"
  "${CPACK_TOPLEVEL_DIRECTORY}/${root}/*")
list(SORT files)
set(entries "${root}")
foreach(entry IN LISTS files)
  set(path "${CPACK_TOPLEVEL_DIRECTORY}/${entry}")
  if(IS_DIRECTORY "${path}")
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
      GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  list(APPEND entries "${entry}")
endforeach()
file(CHMOD "${CPACK_TOPLEVEL_DIRECTORY}/${root}" PERMISSIONS OWNER_READ OWNER_WRITE
  OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND touch -h -d "@${epoch}" ${entries}
    WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not set the time of the staged files")
  endif()
  file(REMOVE "${package}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 ${TIMEPIECE_ZIP} -X -q "${package}" ${entries}
    WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zip could not write ${package}")
  endif()
endforeach()
