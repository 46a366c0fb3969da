// What the host simulator reports about its own process.
#pragma once

#include <cstddef>
#include <optional>

namespace hostsim {

// The process's resident memory, where the system tells it.
std::optional<std::size_t> ResidentBytes();

// What one reading of the platform's high-resolution counter costs, in
// nanoseconds: the Windows performance counter, or the monotonic clock.
double CounterReadNanoseconds();

// "Linux x86-64", "Windows x86-64": what the program runs on.
const char* PlatformName();

// Whether this Windows program runs under Wine, whose ntdll says so by
// exporting wine_get_version; false natively.
bool RunsUnderWine();

// How many threads the process has that still run (natively, a thread that has
// begun to end is not counted), where the system tells it.
std::optional<std::size_t> ThreadCount();

// Whether standard error is a terminal, where progress can be redrawn in place.
bool StandardErrorIsTerminal();

}  // namespace hostsim
