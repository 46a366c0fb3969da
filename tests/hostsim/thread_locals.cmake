# Fails when a source of the host simulator declares a thread_local that is
# not a plain number or pointer. MinGW-w64's runtime destroys a thread's
# thread_local objects when the thread ends, and may do so after their
# storage is gone: a map kept per render thread crashed the Windows build at
# random when its threads ended. Numbers and pointers have nothing to destroy.
#
#   cmake -DROOT=<source tree> -P thread_locals.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT IS_DIRECTORY "${ROOT}/hostsim")
  message(FATAL_ERROR "ROOT='${ROOT}' holds no hostsim/")
endif()

file(GLOB_RECURSE sources "${ROOT}/hostsim/*.cpp" "${ROOT}/hostsim/*.h")
set(plain "^[ \t]*(static[ \t]+)?thread_local[ \t]+(const[ \t]+)?(bool|int|unsigned|long|std::u?int[0-9]+_t|std::size_t|[A-Za-z_:]+[ \t]*\\*)[ \t]+[A-Za-z_]+[ \t]*(=[^;]*)?;")
set(found 0)
set(problems "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines REGEX "thread_local")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*//")
      continue()
    endif()
    math(EXPR found "${found} + 1")
    if(NOT line MATCHES "${plain}")
      file(RELATIVE_PATH name "${ROOT}" "${source}")
      string(APPEND problems "\n  ${name}: ${line}")
    endif()
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "thread_local objects with something to destroy:${problems}")
endif()
message(STATUS "${found} thread_local declarations, each a number or a pointer")
