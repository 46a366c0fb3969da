#include <windows.h>
// windows.h first: psapi.h builds on its types.
#include <io.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "hostsim/base/process_info.h"
#include "hostsim/base/streams.h"
#include "hostsim/base/text.h"

namespace hostsim {

std::optional<std::size_t> ResidentBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  if (K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) == 0) {
    return std::nullopt;
  }
  return counters.WorkingSetSize;
}

double CounterReadNanoseconds() {
  constexpr int READS = 200'000;
  // The reads are calls into the system, which the compiler cannot drop.
  const auto began = std::chrono::steady_clock::now();
  for (int i = 0; i < READS; ++i) {
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
  }
  const auto ended = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(ended - began).count() / READS;
}

const char* PlatformName() {
  return "Windows x86-64";
}

bool RunsUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::optional<std::size_t> ThreadCount() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  const DWORD self = GetCurrentProcessId();
  std::size_t count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more != 0;
       more = Thread32Next(snapshot, &entry)) {
    count += entry.th32OwnerProcessID == self ? 1 : 0;
  }
  CloseHandle(snapshot);
  if (count == 0) {
    return std::nullopt;
  }
  return count;
}

std::optional<std::uint64_t> FileSizeLimit() {
  // Windows has none. Under Wine the program and Wine's server are Linux
  // processes, each held to the limit it was started under; the server
  // opens the file, so what it reads is its own.
  if (!RunsUnderWine()) {
    return std::nullopt;
  }
  std::ifstream limits("Z:\\proc\\self\\limits");
  for (std::string line; std::getline(limits, line);) {
    if (line.rfind("Max file size", 0) == 0) {
      std::istringstream words(line.substr(sizeof "Max file size" - 1));
      std::string soft;
      words >> soft;
      if (!soft.empty() && soft.find_first_not_of("0123456789") == std::string::npos) {
        return std::stoull(soft);
      }
    }
  }
  return std::nullopt;
}

std::string MemoryFileLimitProblem(std::uint64_t bytes) {
  // Wine's server makes the file, held to the limit it runs under.
  const std::optional<std::uint64_t> limit = FileSizeLimit();
  if (!limit || bytes <= *limit) {
    return {};
  }
  return "its " + KibibytesText(bytes) + " lie in a file of Wine's server, past " +
         FileSizeLimitText(*limit) + ", under which the server runs";
}

std::string ThreadLimitsText() {
  return {};
}

bool StandardErrorIsTerminal() {
  return _isatty(_fileno(MessageStream())) != 0;
}

}  // namespace hostsim
