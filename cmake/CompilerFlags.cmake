# Compiler settings shared by every target of ours.
#
# timepiece_flags carries the warnings (as errors) and, when asked for, the
# sanitizers. Whether each warning really applies is checked by the
# warning_flag_* tests (tests/canary), which build one deliberate fault per
# warning and pass only if the compiler rejects it for that reason.

add_library(timepiece_flags INTERFACE)

if(MSVC)
  target_compile_options(timepiece_flags INTERFACE /W4 /WX /permissive- /EHsc /utf-8)
else()
  target_compile_options(timepiece_flags INTERFACE
    -Wall -Wextra -Wpedantic -Werror
    -Wconversion -Wsign-conversion -Wold-style-cast
    -Wnon-virtual-dtor -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion
    -Wformat=2 -Wimplicit-fallthrough -Wundef)
  # The same faults, named differently: gcc's -Wshadow covers members that
  # constructor parameters hide, clang's needs -Wshadow-all for that; clang's
  # -Wmissing-declarations is about something else, its -Wmissing-prototypes
  # is gcc's -Wmissing-declarations. gcc's plain -Wcast-align warns only for
  # targets that need aligned access, so it never fires on x86-64; its
  # -Wcast-align=strict is the check clang's -Wcast-align makes.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(timepiece_flags INTERFACE
      -Wshadow-all -Wmissing-prototypes -Wcast-align)
  else()
    target_compile_options(timepiece_flags INTERFACE
      -Wshadow -Wmissing-declarations -Wcast-align=strict)
  endif()
endif()

# Our Windows sources include <windows.h> without its rarely used parts, and
# without its min and max macros, which would hide std::min and std::max.
if(WIN32)
  target_compile_definitions(timepiece_flags INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX)
endif()

option(TIMEPIECE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(TIMEPIECE_SANITIZE)
  if(MSVC OR WIN32)
    message(FATAL_ERROR "The sanitizer build is native only")
  endif()
  set(TIMEPIECE_SANITIZER_FLAGS
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(timepiece_flags INTERFACE ${TIMEPIECE_SANITIZER_FLAGS})
  target_link_options(timepiece_flags INTERFACE ${TIMEPIECE_SANITIZER_FLAGS})
endif()

# The fuzz build (the fuzz preset): the sanitizer build's flags, built by
# clang, with the coverage libFuzzer steers by in every target of ours; the
# fuzz target itself links libFuzzer (tests/fuzz/CMakeLists.txt).
option(TIMEPIECE_FUZZ "Build the fuzz target of the records with libFuzzer (clang, with TIMEPIECE_SANITIZE)" OFF)
if(TIMEPIECE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT TIMEPIECE_SANITIZE OR WIN32)
    message(FATAL_ERROR "The fuzz build is native, built by clang, with TIMEPIECE_SANITIZE")
  endif()
  target_compile_options(timepiece_flags INTERFACE -fsanitize=fuzzer-no-link
    -fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/cmake/fuzz-coverage-ignorelist.txt)
endif()

option(TIMEPIECE_THREAD_SANITIZE "Build with ThreadSanitizer" OFF)
if(TIMEPIECE_THREAD_SANITIZE)
  if(MSVC OR WIN32 OR TIMEPIECE_SANITIZE)
    message(FATAL_ERROR "The thread sanitizer build is native, and on its own")
  endif()
  set(TIMEPIECE_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  target_compile_options(timepiece_flags INTERFACE ${TIMEPIECE_SANITIZER_FLAGS})
  target_link_options(timepiece_flags INTERFACE ${TIMEPIECE_SANITIZER_FLAGS})
endif()

# Windows programs of ours carry their C and C++ runtimes, so that they need
# nothing but the system's DLLs: -static with MinGW-w64, and the static
# runtime with MSVC (set before any target, in CMakeLists.txt).
if(MINGW)
  target_link_options(timepiece_flags INTERFACE -static)
endif()

# The same sources give the same files wherever they are built and whenever:
# no build path in the objects (debug information, __FILE__), no time stamp
# in the linked file. The build tree may lie inside the source tree: gcc
# applies the last map that matches, clang the longest.
if(NOT MSVC)
  target_compile_options(timepiece_flags INTERFACE
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
    -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
endif()
if(MINGW)
  target_link_options(timepiece_flags INTERFACE -Wl,--no-insert-timestamp)
elseif(MSVC)
  target_compile_options(timepiece_flags INTERFACE /Brepro)
  target_link_options(timepiece_flags INTERFACE /Brepro)
endif()
