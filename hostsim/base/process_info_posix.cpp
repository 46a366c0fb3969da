#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "hostsim/base/process_info.h"
#include "hostsim/base/streams.h"
#include "hostsim/base/text.h"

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

namespace {

// The kernel's flag of a task that has begun to end (PF_EXITING, the ninth
// field of its stat).
constexpr unsigned long TASK_ENDING = 0x4;

// Whether the thread `task` (a folder of /proc/self/task) is one that still
// runs: not one that has begun to end, nor one gone already. A thread that
// was joined has begun to end (the kernel wakes the joining thread as the
// thread gives up its memory, before it leaves the list), yet it stays
// listed until it has ended, which takes a while on a loaded machine, and
// under a debugger until the debugger has seen it end.
bool StillRuns(const std::filesystem::path& task) {
  const std::optional<std::vector<std::string>> fields = StatFields(task / "stat");
  if (!fields) {
    return false;
  }
  // The flags are the ninth field, the seventh after the name.
  constexpr std::size_t FLAGS = 6;
  if (fields->size() <= FLAGS) {
    return true;
  }
  const std::string& text = (*fields)[FLAGS];
  unsigned long flags = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), flags).ec != std::errc()) {
    return true;
  }
  return (flags & TASK_ENDING) == 0;
}

}  // namespace

std::optional<std::vector<std::string>> StatFields(const std::filesystem::path& stat_file) {
  std::ifstream stat(stat_file);
  std::string line;
  if (!std::getline(stat, line)) {
    return std::nullopt;
  }
  std::vector<std::string> fields;
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) {
    return fields;
  }
  std::istringstream rest(line.substr(name_end + 1));
  for (std::string field; rest >> field;) {
    fields.push_back(std::move(field));
  }
  return fields;
}

std::optional<std::size_t> ThreadCount() {
  std::error_code error;
  std::size_t count = 0;
  for (std::filesystem::directory_iterator task("/proc/self/task", error), end;
       !error && task != end; task.increment(error)) {
    count += StillRuns(task->path()) ? 1U : 0U;
  }
  if (error || count == 0) {
    return std::nullopt;
  }
  return count;
}

std::optional<std::uint64_t> FileSizeLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

std::string MemoryFileLimitProblem(std::uint64_t bytes) {
  const std::optional<std::uint64_t> limit = FileSizeLimit();
  if (!limit || bytes <= *limit) {
    return {};
  }
  return "its " + KibibytesText(bytes) + " lie in a memory file, past " + FileSizeLimitText(*limit);
}

std::string ThreadLimitsText() {
  std::string text;
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    text = "this user's limit of address space (ulimit -v) is " + KibibytesText(limit.rlim_cur);
    pthread_attr_t attributes{};
    std::size_t stack = 0;
    if (pthread_getattr_default_np(&attributes) == 0) {
      pthread_attr_getstacksize(&attributes, &stack);
      pthread_attr_destroy(&attributes);
    }
    if (stack > 0) {
      text += ", and each thread's stack takes " + KibibytesText(stack) + " of it";
    }
  }
  // The superuser's threads are not held to the count.
  if (getrlimit(RLIMIT_NPROC, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && geteuid() != 0) {
    text += std::string(text.empty() ? "" : "; ") + "this user may run " +
            std::to_string(limit.rlim_cur) + " processes and threads at once (ulimit -u)";
  }
  return text;
}

bool StandardErrorIsTerminal() {
  return isatty(fileno(MessageStream())) != 0;
}

}  // namespace hostsim
