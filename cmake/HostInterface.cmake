# Which declarations of the host's interface the module is built against.
#
# By default, our own (src/host/host_interface.h). A developer who has the
# host's SDK writes a header that includes the SDK's own, names it here, and
# names the SDK's folders of headers, which include one another:
#
#   cmake --preset windows -DTIMEPIECE_HOST_INTERFACE=/path/to/sdk_interface.h \
#     "-DTIMEPIECE_HOST_INCLUDE_DIRS=/path/to/sdk/Headers;/path/to/sdk/Util"
#
# The options reach the module's sources, the property list packer (the list
# declares the flags the code declares) and interface-report, through
# src/host/interface.h, and nothing else: the host simulator, the tests and
# the benchmarks lay the records out themselves and always build against our
# declarations. The SDK's folders are system include folders, so that our
# warnings, which are errors, do not apply inside the SDK's own headers.
set(TIMEPIECE_HOST_INTERFACE "" CACHE FILEPATH
  "Header to build the module against instead of our declarations of the host interface")
set(TIMEPIECE_HOST_INCLUDE_DIRS "" CACHE STRING
  "The host SDK's include folders (a list) for the header TIMEPIECE_HOST_INTERFACE names")

# Every target built from the module's sources links this.
add_library(timepiece_host_interface INTERFACE)
target_include_directories(timepiece_host_interface INTERFACE ${PROJECT_SOURCE_DIR}/src)

if(TIMEPIECE_HOST_INTERFACE)
  file(REAL_PATH "${TIMEPIECE_HOST_INTERFACE}" header BASE_DIRECTORY "${PROJECT_SOURCE_DIR}")
  if(NOT EXISTS "${header}" OR IS_DIRECTORY "${header}")
    message(FATAL_ERROR "TIMEPIECE_HOST_INTERFACE: no header at ${header}")
  endif()
  message(STATUS "Host interface: ${header}")
  # C++ only: the resource compiler has no use for it.
  target_compile_definitions(timepiece_host_interface INTERFACE
    "$<$<COMPILE_LANGUAGE:CXX>:TIMEPIECE_HOST_INTERFACE=\"${header}\">")
  set(TIMEPIECE_HOST_INTERFACE_HEADER "${header}")
else()
  set(TIMEPIECE_HOST_INTERFACE_HEADER "")
endif()

if(TIMEPIECE_HOST_INCLUDE_DIRS)
  if(NOT TIMEPIECE_HOST_INTERFACE)
    message(FATAL_ERROR "TIMEPIECE_HOST_INCLUDE_DIRS are the folders of the header that "
                        "TIMEPIECE_HOST_INTERFACE names, and no header is named")
  endif()
  set(folders "")
  foreach(folder IN LISTS TIMEPIECE_HOST_INCLUDE_DIRS)
    file(REAL_PATH "${folder}" folder BASE_DIRECTORY "${PROJECT_SOURCE_DIR}")
    if(NOT IS_DIRECTORY "${folder}")
      message(FATAL_ERROR "TIMEPIECE_HOST_INCLUDE_DIRS: no folder at ${folder}")
    endif()
    message(STATUS "Host include folder: ${folder}")
    list(APPEND folders "${folder}")
  endforeach()
  target_include_directories(timepiece_host_interface SYSTEM INTERFACE ${folders})
  unset(folders)
endif()
