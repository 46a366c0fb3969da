# Which declarations of the host's interface the module is built against.
#
# By default, our own (src/host/host_interface.h). A developer who has the
# host's SDK writes a header that includes the SDK's own and names it here:
#
#   cmake --preset windows -DTIMEPIECE_HOST_INTERFACE=/path/to/sdk_interface.h
#
# The option reaches the module's sources, the property list packer (the list
# declares the flags the code declares) and interface-report, through
# src/host/interface.h, and nothing else: the host simulator, the tests and
# the benchmarks lay the records out themselves and always build against our
# declarations.
set(TIMEPIECE_HOST_INTERFACE "" CACHE FILEPATH
  "Header to build the module against instead of our declarations of the host interface")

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
