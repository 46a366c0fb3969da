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
// base/module_code.h), what the program is doing, how its run ended, and what
// it saw of a crash; the parent made the run's output files beforehand and
// names them there for the child to write. The parent looks at the page every
// few milliseconds: module code that has run for longer than the time limit
// in one command, host callbacks not counted, is stopped, and so is a command
// that has gone on for longer than its wall-clock limit, callbacks and all.
// Only the process it started, whose id it records on the page, writes the
// report, the outputs and the page: a copy the module forks leaves as soon as
// it comes back into the host's code, and every process the module started is
// ended with the run.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "hostsim/host/host.h"

namespace hostsim {

// Every thread that runs module code has a place of its own: the main thread
// and each render thread.
inline constexpr std::size_t WATCHED_THREADS = 1 + MAX_RENDER_THREADS;
inline constexpr std::size_t WATCHED_DEPTH = 8;
inline constexpr std::size_t WATCHED_TEXT = 96;
inline constexpr std::size_t WATCHED_PATH = 4096;

// How often the supervising process looks at the page, and the smallest
// limit it can hold: ten looks.
inline constexpr double LOOK_SECONDS = 0.01;
inline constexpr double SMALLEST_LIMIT_SECONDS = 10 * LOOK_SECONDS;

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

// How a run ends, as the child says itself.
enum class ChildEnd : std::uint8_t {
  Running,    // it has not said
  Finished,   // the run is through; `status` is its exit status
  Crashed,    // a fault, an abort: `cause` says which
  Exception,  // a C++ exception left the module's code
};

// One of the run's output files, made by the parent for the child to write:
// UTF-8, empty for none.
inline constexpr std::size_t SHARED_OUTPUTS = 3;  // --csv, --svg, --trace
struct SharedOutput {
  char option[16]{};  // "--csv"
  char temporary[WATCHED_PATH]{};
  char target[WATCHED_PATH]{};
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
  std::atomic<std::int32_t> status{0};
  std::atomic<std::uint8_t> outputs_written{0};           // the output files hold the whole run
  std::atomic<std::int32_t> crashed_thread{HOST_THREAD};  // the slot of the thread that crashed
  char cause[256]{};                                      // what the crash was

  // The run's output files, made by the parent: UTF-8, empty for none.
  SharedOutput outputs[SHARED_OUTPUTS]{};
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
// program's activity there, makes a crash say what it was before the process
// ends, and writes standard output line by line so that what was printed
// survives however the process ends. Whether this process is the child.
bool BecomeSupervisedChild();

// The child's run is through, with `status`.
void FinishSupervisedChild(int status) noexcept;
// Ends the child at once, its run through with `status`: nothing of the
// program's clean-up runs, for a thread the module left may still run its code.
[[noreturn]] void EndSupervisedChildNow(int status) noexcept;
// Whether this process is the one the supervising process started (not a
// copy the module forked); true outside supervision.
bool IsTheStartedProcess() noexcept;

// ---- The parent's side --------------------------------------------------------

// How the child's run ended, as the parent tells it.
struct RunEnding {
  int status = 0;
  std::string line{};              // the one line for standard error; empty for none
  bool outputs_written = false;    // the output files hold the whole run: put them in place
  std::size_t processes_left = 0;  // processes the module started that outlived its run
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

  // Names an output file for the child to write.
  void ShareOutput(const char* option, const std::filesystem::path& temporary,
                   const std::filesystem::path& target);

  // Starts this program again as its supervised child, with the same
  // arguments (argv[0] first), watches it until it ends and says how it
  // ended. An interruption of this process ends the child with it.
  RunEnding Run(std::span<char*> args);

  class Platform;

 private:
  RunEnding Watch();
  struct Looks;
  [[nodiscard]] std::optional<RunEnding> Look(Looks& looks) const;
  [[nodiscard]] RunEnding EndingOf(bool exited, int code) const;
  [[nodiscard]] std::string WhereCrashed(int thread) const;
  [[nodiscard]] std::string WhereEnded() const;

  WatchLimits limits;
  std::unique_ptr<Platform> platform;
  SupervisedPage* page = nullptr;
};

}  // namespace hostsim
