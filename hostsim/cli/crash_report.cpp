/*
 * Keeps what a crash or interruption handler needs at hand: the program's name, the exit code, the
 * current activity and the paths of temporary files. Ordinary code fills this state through the
 * public functions, and the functions in `internal` read it to write the line and remove the
 * files. The name and activity are kept as bare pointers, so their texts must stay valid; paths
 * are copied.
 */
#include "hostsim/cli/crash_report.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "hostsim/cli/crash_report_internal.h"

namespace hostsim {

namespace {

// Everything the report reads is set up beforehand, in fixed storage: the
// report itself allocates nothing and calls only what a crashed process may.
constexpr std::size_t FILES_KEPT = 8;
// Counted in path characters with the terminator, so the longest path kept has 4095.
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
// Null until MirrorActivity is called. Neither mirror variable is atomic, so SetActivity and
// MirrorActivity must not overlap on different threads.
char* activity_mirror = nullptr;
std::size_t activity_mirror_size = 0;

}  // namespace

namespace internal {

void RemoveRegisteredFiles() {
  for (FileSlot& slot : files_to_remove) {
    if (slot.used.load()) {
      RemoveFileNow(slot.path.data());
    }
  }
}

void ReportCrash(const char* cause) {
  WriteStandardError(program_name.load());
  WriteStandardError(": ");
  WriteStandardError("crashed ");
  WriteStandardError(current_activity.load());
  WriteStandardError(" (");
  WriteStandardError(cause);
  WriteStandardError(")\n");
}

void ReportInterruption(const char* signal_name) {
  WriteStandardError(program_name.load());
  WriteStandardError(": interrupted by ");
  WriteStandardError(signal_name);
  WriteStandardError("; no output is written\n");
}

int CrashExitCode() {
  return crash_exit_code.load();
}

}  // namespace internal

void InstallCrashReport(const char* program, int exit_code) {
  // Name and code are stored before the handlers go in, so one that runs at once finds them.
  program_name.store(program);
  crash_exit_code.store(exit_code);
  internal::InstallPlatformHandlers();
}

void SetActivity(const char* activity) {
  current_activity.store(activity);
  if (activity_mirror != nullptr) {
    // One byte goes to the terminator, so the mirror needs room for at least one. Room for 8 keeps
    // "while l" of "while loading the module".
    const std::size_t kept = std::min(std::strlen(activity), activity_mirror_size - 1);
    std::memcpy(activity_mirror, activity, kept);
    activity_mirror[kept] = '\0';
  }
}

void MirrorActivity(char* place, std::size_t size) {
  activity_mirror = place;
  activity_mirror_size = size;
  // Sets the current activity again, so that the new place is filled at once.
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
      // Set last, so a handler that interrupts the copy skips the slot and does not act on half a
      // path.
      slot.used.store(true);
      return;
    }
  }
}

void KeepOnCrash(const std::filesystem::path& path) {
  const std::filesystem::path::string_type& text = path.native();
  for (FileSlot& slot : files_to_remove) {
    // The terminator check keeps a path from matching a longer one that begins with it. Spelling
    // must be the same as at registration, and every slot holding the path is freed.
    if (slot.used.load() && text.size() < PATH_ROOM &&
        std::equal(text.begin(), text.end(), slot.path.begin()) &&
        slot.path[text.size()] == PathChar{}) {
      slot.used.store(false);
    }
  }
}

}  // namespace hostsim
