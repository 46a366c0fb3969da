# Builds natively with clang instead of gcc. Debian installs LLVM 14's clang
# as clang-14 and clang++-14; the unversioned names come only with the
# separate clang package, so both are looked for, the versioned one first.
find_program(TIMEPIECE_CLANGXX NAMES clang++-14 clang++ REQUIRED)
file(REAL_PATH "${TIMEPIECE_CLANGXX}" clang_file)
get_filename_component(llvm_bin "${clang_file}" DIRECTORY)
set(CMAKE_C_COMPILER ${llvm_bin}/clang)
set(CMAKE_CXX_COMPILER ${llvm_bin}/clang++)
