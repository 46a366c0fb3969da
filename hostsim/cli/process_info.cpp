/*
 * Answers questions about the running process through system calls, with the Windows or the POSIX
 * branch chosen at compile time: resident memory, the mean cost of a counter read, and whether
 * standard error is a terminal. The functions share no state and need no order.
 */
#include "hostsim/cli/process_info.h"

#include <chrono>
#include <cstdio>
#include <fstream>

#if defined(_WIN32)
#include <windows.h>
// windows.h first: psapi.h builds on its types.
#include <io.h>
#include <psapi.h>
#else
#include <unistd.h>

#include <ctime>
#endif

namespace hostsim {

std::optional<std::size_t> ResidentBytes() {
#if defined(_WIN32)
  PROCESS_MEMORY_COUNTERS counters{};
  if (K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) == 0) {
    return std::nullopt;
  }
  return counters.WorkingSetSize;
#else
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0;
  std::size_t resident = 0;
  // The first two fields are total and resident size, both in pages. A file that did not open
  // fails here too, so one test covers both cases.
  if (!(statm >> size >> resident)) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

double CounterReadNanoseconds() {
  constexpr int READS = 200'000;
  // The reads are calls into the system, which the compiler cannot drop.
  const auto began = std::chrono::steady_clock::now();
  for (int i = 0; i < READS; ++i) {
#if defined(_WIN32)
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
#else
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
#endif
  }
  const auto ended = std::chrono::steady_clock::now();
  // The mean includes the loop itself: 5 ms for 200,000 reads gives 25 ns.
  return std::chrono::duration<double, std::nano>(ended - began).count() / READS;
}

bool StandardErrorIsTerminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

}  // namespace hostsim
