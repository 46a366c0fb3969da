// timepiece-host runs the module in a child process of its own and watches
// it, as plug-in validators do: whatever the module does to its process
// (crashes it, ends it with exit or ExitProcess, aborts, loops forever), the
// parent, which never loads the module, says so in one line, names the
// command, removes the run's temporary files and ends with a status of its
// table.
//
// The child is this same program, started again with the same arguments and
// told by its environment where the page they share lies. On that page the
// child keeps, for each thread, what module code is running (the watch,
// base/module_code.h), what the program is doing, and what it saw of a
// crash; and through it runs the one channel of records (record/channel.h)
// from the child, which records what happens, to the parent, which judges it
// and writes the report and every output. The parent looks at the page every
// few milliseconds: module code that has run for longer than the time limit
// in one command, host callbacks not counted, is stopped, and so is a command
// that has gone on for longer than its wall-clock limit, callbacks and all.
// Only the process it started, whose id every batch of records carries,
// writes the page and the records: a copy the module forks leaves as soon as
// it comes back into the host's code, and every process the module started is
// ended with the run.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "hostsim/host/host.h"
#include "hostsim/record/channel.h"

namespace hostsim {

// Every thread that runs module code has a place of its own: the main thread
// and each render thread.
inline constexpr std::size_t WATCHED_THREADS = 1 + MAX_RENDER_THREADS;
inline constexpr std::size_t WATCHED_DEPTH = 8;
inline constexpr std::size_t WATCHED_TEXT = 96;

// How often the supervising process looks at the page, and the smallest
// limit it can hold: ten looks.
inline constexpr double LOOK_SECONDS = 0.01;
inline constexpr double SMALLEST_LIMIT_SECONDS = 10 * LOOK_SECONDS;
// The most time one look counts since the one before: a look later than
// that comes after a while in which the watching process did not run
// (stopped, by Ctrl-Z or SIGSTOP, or starved by the system), and what it did
// not see counts against no limit: the module's process stopped with it, or
// waited for it to read the records.
inline constexpr double LONGEST_LOOK_SECONDS = 5 * LOOK_SECONDS;

// What crashed_thread holds for a crash on a thread that never ran module
// code: one of the host's own, or one the module started itself.
inline constexpr std::int32_t HOST_THREAD = -1;
inline constexpr std::int32_t MODULE_THREAD = -2;

// One run of module code on one thread: a command, or the module's start-up
// or clean-up code.
struct WatchedCode {
  std::atomic<std::uint32_t> serial{0};  // a number of its own for each run
  std::atomic<std::uint8_t> serving{0};  // the host serves a call of the module's
  char what[WATCHED_TEXT]{};             // "PF_Cmd_SMART_RENDER", "in its start-up code, ..."
  char instance[WATCHED_TEXT]{};         // the instance's label; empty for none
};

struct WatchedThread {
  std::atomic<std::uint32_t> depth{0};  // how many runs of module code are open, nested
  WatchedCode levels[WATCHED_DEPTH]{};
};

// How the child's process ended, as its crash handler says; how its run
// ended, the records say.
enum class ChildEnd : std::uint8_t {
  Running,    // it has not said
  Crashed,    // a fault, an abort: `cause` says which
  Exception,  // a C++ exception left the module's code
};

// The page the two processes share. Both are the same program, so both lay
// it out alike.
struct SupervisedPage {
  std::atomic<std::int64_t> parent_pid{0};  // the supervising process, which made the page
  std::atomic<std::int64_t> child_pid{0};   // the process it started, once it has
  std::atomic<std::uint32_t> threads_used{0};
  WatchedThread threads[WATCHED_THREADS]{};
  std::atomic<std::uint32_t> next_serial{0};
  char activity[WATCHED_TEXT]{};  // what the program is doing outside module code

  std::atomic<ChildEnd> end{ChildEnd::Running};
  std::atomic<std::int32_t> crashed_thread{HOST_THREAD};  // the slot of the thread that crashed
  char cause[256]{};                                      // what the crash was

  // The records, from the child to the parent.
  ChannelMemory channel{};
};

// Copies `text` into a page's field, cut to fit and terminated.
void PutText(char* field, std::size_t size, std::string_view text) noexcept;
template <std::size_t N>
void PutText(char (&field)[N], std::string_view text) noexcept {
  PutText(field, N, text);
}

// ---- The child's side ---------------------------------------------------------

// The page, when this process is a supervised child; null otherwise.
SupervisedPage* SupervisingPage();

// Makes this process a supervised child when its environment says so:
// attaches the page, watches the module's code into it, mirrors the
// program's activity there, and makes a crash say what it was before the
// process ends. Whether this process is the child.
bool BecomeSupervisedChild();

// The child's run is through: what it wrote is out.
void FinishSupervisedChild() noexcept;
// Ends the child at once, its run through with `status`: nothing of the
// program's clean-up runs, for a thread the module left may still run its code.
[[noreturn]] void EndSupervisedChildNow(int status) noexcept;
// Whether this process is the one the supervising process started (not a
// copy the module forked); true outside supervision.
bool IsTheStartedProcess() noexcept;
// Whether this process is a copy the module forked.
bool IsAForkedCopy() noexcept;
// This process's id, as the system numbers processes.
std::int64_t ThisProcessId() noexcept;

// ---- The parent's side --------------------------------------------------------

// How the child's run ended, as the parent tells it.
struct RunEnding {
  int status = 0;
  std::string line{};              // the one line for standard error; empty for none
  bool through = false;            // the run got through: its outputs may be put in place
  std::size_t processes_left = 0;  // processes the module started that outlived its run
};

// What the parent's reader of the records tells the watch, from its own thread.
struct RunHooks {
  // The child has started, with this process id: the records may be read.
  std::function<void(std::int64_t child)> started;
  // The reader wants the run stopped (it found a breach, or its report
  // cannot be written): the ending to give it.
  std::function<std::optional<RunEnding>()> stop;
  // The records said the run is through: the process has a while to end.
  std::function<bool()> through;
  // The child has ended: the reader takes what is left, and says how the
  // records said the run ended (its status and line); none when they did not.
  std::function<std::optional<std::pair<int, std::string>>()> finish;
};

// The limits the supervisor holds the child to.
struct WatchLimits {
  double own_seconds = 30.0;        // the module's own time in one command
  double command_seconds = 300.0;   // one command's wall-clock time, callbacks included
  double after_run_seconds = 10.0;  // for the process to end once its run is through
};

class Supervisor {
 public:
  explicit Supervisor(const WatchLimits& limits);
  ~Supervisor();
  Supervisor(const Supervisor&) = delete;
  Supervisor& operator=(const Supervisor&) = delete;
  Supervisor(Supervisor&&) = delete;
  Supervisor& operator=(Supervisor&&) = delete;

  // The channel of records the child writes.
  [[nodiscard]] ChannelMemory& channel() { return page->channel; }

  // Starts this program again as its supervised child, with the same
  // arguments (argv[0] first), watches it until it ends and says how it
  // ended. An interruption of this process ends the child with it.
  RunEnding Run(std::span<char*> args, const RunHooks& hooks);

  class Platform;

 private:
  RunEnding Watch(const RunHooks& hooks);
  struct Looks;
  [[nodiscard]] std::optional<RunEnding> Look(Looks& looks, const RunHooks& hooks) const;
  [[nodiscard]] RunEnding EndingOf(bool exited, int code,
                                   const std::optional<std::pair<int, std::string>>& said) const;
  [[nodiscard]] std::string WhereCrashed(int thread) const;
  [[nodiscard]] std::string WhereEnded() const;

  WatchLimits limits;
  std::unique_ptr<Platform> platform;
  SupervisedPage* page = nullptr;
};

}  // namespace hostsim
