#include "hostsim/supervise/crash.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "hostsim/base/streams.h"
#include "hostsim/render/image_memory.h"
#include "hostsim/supervise/crash_internal.h"
#include "hostsim/supervise/supervision_platform.h"

namespace hostsim {

namespace {

// Everything a crash reads is set up beforehand, in fixed storage: the
// handler itself allocates nothing and calls only what a crashed process may.
constexpr std::size_t FILES_KEPT = 8;
constexpr std::size_t PATH_ROOM = 4096;
using PathChar = std::filesystem::path::value_type;

struct FileSlot {
  std::atomic<bool> used{false};
  std::array<PathChar, PATH_ROOM> path{};
};

std::array<FileSlot, FILES_KEPT> files_to_remove;
std::atomic<const char*> current_activity{"outside any command"};
std::atomic<const char*> program_name{"program"};
std::atomic<int> crash_exit_code{1};
char* activity_mirror = nullptr;
std::size_t activity_mirror_size = 0;
// The module's process writes its crash here; null in the supervising one.
SupervisedPage* crash_page = nullptr;
// The module runs in this process itself (for a debugger): a crash removes
// the temporary files and ends the process as it would have ended it.
std::atomic<bool> crash_in_process{false};

// The words of the lines, each once: a crash or an end of the module's
// code, and one of the host's own.
constexpr char MODULE_CRASHED[] = "the module crashed ";
constexpr char HOST_CRASHED[] = "crashed ";
constexpr char EXCEPTION_LEFT[] = "an exception left the module ";
constexpr char MODULE_ENDED[] = "the module ended the process ";
constexpr char HOST_ENDED[] = "the process ended ";

// Appends `text` to `line`, cut to fit and terminated.
void Append(char* line, std::size_t size, const char* text) noexcept {
  std::size_t at = std::strlen(line);
  for (; *text != '\0' && at + 1 < size; ++text) {
    line[at++] = *text;
  }
  line[at] = '\0';
}

// Progress drawn in place is cleared before the one line that ends the
// process, and none is drawn after it.
void ClearProgress() noexcept {
  std::size_t width = TakeProgressAway();
  if (width == 0) {
    return;
  }
  internal::WriteStandardError("\r");
  std::array<char, 65> blanks{};
  while (width > 0) {
    const std::size_t part = std::min(width, blanks.size() - 1);
    std::fill_n(blanks.begin(), part, ' ');
    blanks[part] = '\0';
    internal::WriteStandardError(blanks.data());
    width -= part;
  }
  internal::WriteStandardError("\r");
}

}  // namespace

namespace internal {

void RemoveRegisteredFiles() {
  for (FileSlot& slot : files_to_remove) {
    if (slot.used.load()) {
      RemoveFileNow(slot.path.data());
    }
  }
}

void Crashed(const char* cause) noexcept {
  if (crash_page != nullptr && crash_page->child_pid.load() != ThisProcessId()) {
    return;  // a copy the module forked: it ends, and the page is not its to write
  }
  if (crash_in_process.load()) {
    RemoveRegisteredFiles();
    return;
  }
  if (crash_page != nullptr) {
    PutText(crash_page->cause, cause);
    crash_page->crashed_thread.store(CurrentWatchedThread());
    crash_page->end.store(ChildEnd::Crashed);
    return;
  }
  // The supervising process's own crash: "timepiece-host: crashed while ... (...)".
  ClearProgress();
  std::array<char, 512> line{};
  for (const char* part :
       {program_name.load(), ": ", HOST_CRASHED, current_activity.load(), " (", cause, ")\n"}) {
    Append(line.data(), line.size(), part);
  }
  WriteStandardError(line.data());
  RemoveRegisteredFiles();
  EndProcessNow(crash_exit_code.load());
}

void ReportInterruption(const char* signal_name) {
  ClearProgress();
  WriteStandardError(program_name.load());
  WriteStandardError(": interrupted by ");
  WriteStandardError(signal_name);
  WriteStandardError("; no output is written\n");
}

void CauseWithFault(const char* cause, const void* fault_address, char* text,
                    std::size_t size) noexcept {
  text[0] = '\0';
  Append(text, size, cause != nullptr ? cause : "a fatal signal");
  std::array<char, 160> fault{};
  if (fault_address != nullptr &&
      DescribeFault(fault_address, fault.data(), fault.size()) != nullptr) {
    Append(text, size, ": ");
    Append(text, size, fault.data());
  }
}

}  // namespace internal

void InstallCrashReport(const char* program, int exit_code) {
  program_name.store(program);
  crash_exit_code.store(exit_code);
  internal::InstallPlatformHandlers(false);
}

void InstallInProcessCrashReport(const char* program) {
  program_name.store(program);
  crash_in_process.store(true);
  internal::InstallPlatformHandlers(false);
}

void InstallChildCrashReport(SupervisedPage& page) {
  crash_page = &page;
  internal::InstallPlatformHandlers(true);
}

void SetActivity(const char* activity) {
  current_activity.store(activity);
  if (activity_mirror != nullptr) {
    const std::size_t kept = std::min(std::strlen(activity), activity_mirror_size - 1);
    std::memcpy(activity_mirror, activity, kept);
    activity_mirror[kept] = '\0';
  }
}

void MirrorActivity(char* place, std::size_t size) {
  activity_mirror = place;
  activity_mirror_size = size;
  SetActivity(current_activity.load());
}

const char* Activity() {
  return current_activity.load();
}

void RemoveOnCrash(const std::filesystem::path& path) {
  const std::filesystem::path::string_type& text = path.native();
  if (text.size() >= PATH_ROOM) {
    return;
  }
  for (FileSlot& slot : files_to_remove) {
    if (!slot.used.load()) {
      slot.path.fill(PathChar{});
      std::copy(text.begin(), text.end(), slot.path.begin());
      slot.used.store(true);
      return;
    }
  }
}

void KeepOnCrash(const std::filesystem::path& path) {
  const std::filesystem::path::string_type& text = path.native();
  for (FileSlot& slot : files_to_remove) {
    if (slot.used.load() && text.size() < PATH_ROOM &&
        std::equal(text.begin(), text.end(), slot.path.begin()) &&
        slot.path[text.size()] == PathChar{}) {
      slot.used.store(false);
    }
  }
}

// ---- How a run ended badly -------------------------------------------------------

std::string CrashedLine(const std::string& where, const std::string& activity,
                        const std::string& cause) {
  return (where.empty() ? HOST_CRASHED + activity : MODULE_CRASHED + where) + " (" + cause + ")";
}

std::string ExceptionLine(const std::string& where, const std::string& activity) {
  return EXCEPTION_LEFT + (where.empty() ? activity : where);
}

std::string EndedLine(const std::string& where, const std::string& activity,
                      const std::string& how) {
  return (where.empty() ? HOST_ENDED + activity : MODULE_ENDED + where) + " (" + how + ")";
}

std::string KilledLine(const std::string& where, const std::string& activity,
                       const std::string& how, const std::string& why) {
  return "the module's process was ended (" + how + ") " + (where.empty() ? activity : where) +
         ", by the module or from outside it: " + why;
}

std::string TimedOutLine(const std::string& limit, const std::string& where) {
  return "the module ran for more than " + limit + " of its own time " + where + "; it was stopped";
}

std::string CommandTimedOutLine(const std::string& limit, const std::string& where) {
  return "the module's command ran for more than " + limit + " by the clock " + where +
         ", host callbacks included; it was stopped";
}

std::string LateEndLine(const std::string& limit) {
  return "the process did not end within " + limit + " of the run being through; it was stopped";
}

}  // namespace hostsim
