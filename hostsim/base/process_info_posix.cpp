#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "hostsim/base/process_info.h"
#include "hostsim/base/streams.h"

namespace hostsim {

std::optional<std::size_t> ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0;
  std::size_t resident = 0;
  if (!(statm >> size >> resident)) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

double CounterReadNanoseconds() {
  constexpr int READS = 200'000;
  // The reads are calls into the system, which the compiler cannot drop.
  const auto began = std::chrono::steady_clock::now();
  for (int i = 0; i < READS; ++i) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
  }
  const auto ended = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(ended - began).count() / READS;
}

const char* PlatformName() {
  return "Linux x86-64";
}

bool RunsUnderWine() {
  return false;
}

std::optional<std::size_t> ThreadCount() {
  std::error_code error;
  std::size_t count = 0;
  for (std::filesystem::directory_iterator task("/proc/self/task", error), end;
       !error && task != end; task.increment(error)) {
    ++count;
  }
  if (error || count == 0) {
    return std::nullopt;
  }
  return count;
}

bool StandardErrorIsTerminal() {
  return isatty(fileno(MessageStream())) != 0;
}

}  // namespace hostsim
