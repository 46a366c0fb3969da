// What supervision.cpp asks of the platform (supervision_posix.cpp,
// supervision_windows.cpp): the shared page, the child process and how a
// process ended.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "hostsim/supervise/supervision.h"

namespace hostsim {

namespace internal {

// The start of the line of a page that cannot be made.
inline constexpr char PAGE_PROBLEM[] = "cannot make the page shared with the module's process: ";

// How the child ended: with an exit status, or (natively) by a signal.
struct ChildExit {
  bool exited = true;  // false: killed by the signal `code`
  int code = 0;
};

// The page named by this process's environment, attached; null when this
// process is no supervised child. Ends the process when the environment
// names a page that cannot be attached.
SupervisedPage* AttachSupervisingPage();
// This thread's place on the page; for a thread that has run no module
// code, HOST_THREAD or MODULE_THREAD.
int CurrentWatchedThread() noexcept;
// From now on a copy of this process made by fork knows it is one
// (IsAForkedCopy).
void WatchForks();

// What a crash that ended the child was ("SIGSEGV, an invalid memory
// access"), or empty when it ended otherwise.
std::string CrashCause(bool exited, int code);
// "exit status 3", "SIGTERM".
std::string ExitDescription(bool exited, int code);
// Why an end of the child with no word of its own may have come from outside
// it as well as from the module ("SIGKILL is what the system's out-of-memory
// killer sends"), or empty when it is the module's own.
std::string OutsideEnding(bool exited, int code);

}  // namespace internal

class Supervisor::Platform {
 public:
  // Makes the page to share, zeroed.
  Platform();
  ~Platform();
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;
  Platform(Platform&&) = delete;
  Platform& operator=(Platform&&) = delete;

  [[nodiscard]] SupervisedPage* page() const { return shared; }
  // Starts this program again, through its own file and with the same
  // arguments, as the child: one that ends with this process, however this
  // one ends. It waits until Resume; returns its process id.
  std::int64_t Start(std::span<char*> args);
  void Resume();
  // Waits for the child to end, for at most `wait`.
  std::optional<internal::ChildExit> Poll(std::chrono::milliseconds wait);
  // Ends the child at once and waits for it.
  void Stop();
  // Ends every process the child started, and theirs; how many still ran.
  std::size_t EndDescendants();

 private:
  SupervisedPage* shared = nullptr;
  struct Handles;
  std::unique_ptr<Handles> handles;
};

}  // namespace hostsim
