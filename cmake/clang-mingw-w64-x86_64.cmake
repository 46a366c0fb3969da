# Cross-builds the Windows module and its test programs with clang and lld
# instead of MinGW-w64's gcc and GNU ld, against the same MinGW-w64 headers
# and libraries: the C runtime and Windows headers of the mingw-w64 packages,
# and the libstdc++ and libgcc that MinGW-w64's gcc (posix threads) ships.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TIMEPIECE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH /usr/${TIMEPIECE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every LLVM tool comes from the directory of the one clang found (Debian's
# LLVM 14 keeps them together in /usr/lib/llvm-14/bin), so that the resource
# compiler preprocesses with that clang too.
find_program(TIMEPIECE_CLANGXX NAMES clang++-14 clang++ REQUIRED)
file(REAL_PATH "${TIMEPIECE_CLANGXX}" clang_file)
get_filename_component(llvm_bin "${clang_file}" DIRECTORY)
set(CMAKE_C_COMPILER ${llvm_bin}/clang)
set(CMAKE_CXX_COMPILER ${llvm_bin}/clang++)
set(CMAKE_C_COMPILER_TARGET ${TIMEPIECE_MINGW_PREFIX})
set(CMAKE_CXX_COMPILER_TARGET ${TIMEPIECE_MINGW_PREFIX})
set(CMAKE_RC_COMPILER ${llvm_bin}/llvm-windres)
set(CMAKE_RC_FLAGS_INIT "--target=${TIMEPIECE_MINGW_PREFIX}")
set(CMAKE_AR ${llvm_bin}/llvm-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${llvm_bin}/llvm-ranlib CACHE FILEPATH "")

# clang finds MinGW-w64's C headers and libraries by itself, but not the C++
# library of its gcc: that lives in gcc's own directory, which gcc names.
execute_process(
  COMMAND ${TIMEPIECE_MINGW_PREFIX}-g++-posix -print-libgcc-file-name
  OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS "${libgcc}")
  message(FATAL_ERROR "clang needs the libstdc++ of ${TIMEPIECE_MINGW_PREFIX}-g++-posix"
                      " (package g++-mingw-w64-x86-64-posix)")
endif()
get_filename_component(gcc_dir "${libgcc}" DIRECTORY)

set(CMAKE_CXX_FLAGS_INIT
  "-isystem ${gcc_dir}/include/c++ -isystem ${gcc_dir}/include/c++/${TIMEPIECE_MINGW_PREFIX}")
# lld links. libstdc++ was built on winpthreads, so a static link needs
# libpthread as well; lld takes archives in any order.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld -L${gcc_dir} -lpthread")
endforeach()
