# Compiler settings shared by every target of ours.
#
# timepiece_flags carries the warnings (as errors) and, when asked for, the
# sanitizers. Whether the warnings really apply is checked by the
# warning_canary test, which must fail to build.

add_library(timepiece_flags INTERFACE)

if(MSVC)
  target_compile_options(timepiece_flags INTERFACE /W4 /WX /permissive- /EHsc /utf-8)
else()
  target_compile_options(timepiece_flags INTERFACE
    -Wall -Wextra -Wpedantic -Werror
    -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast -Wcast-align
    -Wnon-virtual-dtor -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion
    -Wformat=2 -Wimplicit-fallthrough -Wmissing-declarations -Wundef)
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

# Windows programs of ours carry their C and C++ runtimes, so that they need
# nothing but the system's DLLs.
if(MINGW)
  target_link_options(timepiece_flags INTERFACE -static)
endif()
