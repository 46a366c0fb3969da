// What streams.cpp asks of the platform (streams_posix.cpp, streams_windows.cpp).
#pragma once

#include <cstdio>

namespace hostsim::internal {

// Opens the null device on descriptor `fd` if it is closed; whether it was.
bool OpenNullIfClosed(int fd);
// A stream on a descriptor of the program's own, the same file as `fd`,
// which processes the program starts do not inherit; null if none can be had.
std::FILE* OwnStream(int fd);
// `stream` is written out line by line, or where the C library cannot, at once.
void WriteLineByLine(std::FILE* stream);

}  // namespace hostsim::internal
