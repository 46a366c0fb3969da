#include "hostsim/supervise/supervision.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include "hostsim/base/module_code.h"
#include "hostsim/base/streams.h"
#include "hostsim/base/text.h"
#include "hostsim/supervise/crash.h"
#include "hostsim/supervise/crash_internal.h"
#include "hostsim/supervise/exit_status.h"
#include "hostsim/supervise/supervision_platform.h"

namespace hostsim {

static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
static_assert(std::atomic<std::uint8_t>::is_always_lock_free);
static_assert(std::atomic<ChildEnd>::is_always_lock_free);

void PutText(char* field, std::size_t size, std::string_view text) noexcept {
  const std::size_t kept = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), kept);
  field[kept] = '\0';
}

namespace {

constexpr auto LOOK_EVERY = std::chrono::duration_cast<std::chrono::milliseconds>(
    std::chrono::duration<double>(LOOK_SECONDS));

SupervisedPage* child_page = nullptr;

// This thread's place on the page, taken when it first runs module code.
thread_local int slot = -1;

WatchedThread& ThisThread(SupervisedPage& page) {
  if (slot < 0) {
    const std::uint32_t taken = page.threads_used.fetch_add(1);
    slot = static_cast<int>(std::min<std::uint32_t>(taken, WATCHED_THREADS - 1));
  }
  return page.threads[static_cast<std::size_t>(slot)];
}

int ThreadIndex(const SupervisedPage& page, const WatchedThread& thread) {
  return static_cast<int>(&thread - page.threads);
}

// A copy of the process that the module forked has no part in the run: it
// leaves, without a word and without flushing what it inherited, the moment
// it is back in the host's code.
void LeaveIfACopy() noexcept {
  if (IsAForkedCopy()) {
    std::_Exit(0);
  }
}

// The child's watch of the module's code: each run of it, nested as the
// host nests commands, kept on the page.
class PageWatch : public ModuleCodeWatch {
 public:
  explicit PageWatch(SupervisedPage& shared) : page(shared) {}

  void Begin(const char* what, const char* instance) noexcept override {
    WatchedThread& thread = ThisThread(page);
    const std::uint32_t depth = thread.depth.load(std::memory_order_relaxed);
    if (depth < WATCHED_DEPTH) {
      WatchedCode& code = thread.levels[depth];
      PutText(code.what, what);
      PutText(code.instance, instance != nullptr ? instance : "");
      code.serving.store(0, std::memory_order_relaxed);
      code.serial.store(page.next_serial.fetch_add(1, std::memory_order_relaxed) + 1,
                        std::memory_order_release);
    }
    thread.depth.store(depth + 1, std::memory_order_release);
  }

  void End() noexcept override {
    LeaveIfACopy();
    WatchedThread& thread = ThisThread(page);
    const std::uint32_t depth = thread.depth.load(std::memory_order_relaxed);
    if (depth > 0) {
      thread.depth.store(depth - 1, std::memory_order_release);
    }
  }

  void Called() noexcept override {
    LeaveIfACopy();
    Serving(1);
  }
  void Returned() noexcept override { Serving(0); }

  void ExceptionLeft() noexcept override {
    LeaveIfACopy();
    WatchedThread& thread = ThisThread(page);
    page.crashed_thread.store(ThreadIndex(page, thread));
    page.end.store(ChildEnd::Exception);
    FlushReport();
    std::_Exit(EXIT_CRASH);
  }

 private:
  void Serving(std::uint8_t serving) noexcept {
    WatchedThread& thread = ThisThread(page);
    const std::uint32_t depth = thread.depth.load(std::memory_order_relaxed);
    if (depth > 0 && depth <= WATCHED_DEPTH) {
      thread.levels[depth - 1].serving.store(serving, std::memory_order_release);
    }
  }

  SupervisedPage& page;
};

template <std::size_t N>
std::string Text(const char (&field)[N]) {
  return {field, strnlen(field, N)};
}

// "30 s", "0.5 s".
std::string Seconds(double seconds) {
  return Shortest(seconds) + " s";
}

std::chrono::nanoseconds Nanoseconds(double seconds) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(seconds));
}

// "during PF_Cmd_SMART_RENDER of instance 'Stop'", "in its start-up code, ...".
std::string Described(const WatchedCode& code) {
  std::string where = PrintableText(Text(code.what));
  if (const std::string instance = Text(code.instance); !instance.empty()) {
    where += " of instance '" + PrintableText(instance) + "'";
  }
  return where;
}

// The innermost run of module code open on `thread`, or null.
const WatchedCode* Innermost(const WatchedThread& thread) {
  const std::uint32_t depth = thread.depth.load(std::memory_order_acquire);
  if (depth == 0) {
    return nullptr;
  }
  return &thread.levels[std::min<std::uint32_t>(depth, WATCHED_DEPTH) - 1];
}

// What the host did on the crashed thread, for a crash of its own: serving a
// call of the module's, or `activity`.
std::string HostActivityOf(const SupervisedPage& page, int thread, const std::string& activity) {
  if (thread >= 0 && static_cast<std::size_t>(thread) < WATCHED_THREADS) {
    if (const WatchedCode* code = Innermost(page.threads[thread]);
        code != nullptr && code->serving.load() != 0) {
      return "while serving a call of the module's " + Described(*code);
    }
  }
  return activity;
}

}  // namespace

// ---- The child's side ----------------------------------------------------------

int internal::CurrentWatchedThread() noexcept {
  if (slot >= 0) {
    return slot;
  }
  return OnAHostThread() ? HOST_THREAD : MODULE_THREAD;
}

SupervisedPage* SupervisingPage() {
  return child_page;
}

bool BecomeSupervisedChild() {
  SupervisedPage* page = internal::AttachSupervisingPage();
  if (page == nullptr) {
    return false;
  }
  // The supervising process records the id of the process it started.
  for (int waited = 0; page->child_pid.load() != ThisProcessId(); ++waited) {
    if (waited > 10'000) {
      Message("the page of the supervising process cannot be used");
      std::_Exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  child_page = page;
  static PageWatch watch(*page);
  WatchModuleCode(&watch);
  internal::WatchForks();
  MirrorActivity(page->activity, sizeof page->activity);
  InstallChildCrashReport(*page);
  return true;
}

bool IsTheStartedProcess() noexcept {
  return child_page == nullptr || child_page->child_pid.load() == ThisProcessId();
}

void FinishSupervisedChild() noexcept {
  if (!IsTheStartedProcess()) {
    std::_Exit(0);
  }
  FlushReport();
  std::fflush(MessageStream());  // NOLINT(cert-err33-c): nowhere to say it failed
}

void EndSupervisedChildNow(int status) noexcept {
  FinishSupervisedChild();
  internal::EndProcessNow(status);
}

// ---- The parent's side ---------------------------------------------------------

Supervisor::Supervisor(const WatchLimits& watch_limits)
    : limits(watch_limits), platform(std::make_unique<Platform>()), page(platform->page()) {
  page->parent_pid.store(ThisProcessId());
}

Supervisor::~Supervisor() = default;

RunEnding Supervisor::Run(std::span<char*> args, const RunHooks& hooks) {
  const std::int64_t child = platform->Start(args);
  page->child_pid.store(child);
  hooks.started(child);
  platform->Resume();
  RunEnding ending = Watch(hooks);
  // Whatever the module started ends with its run.
  ending.processes_left = platform->EndDescendants();
  return ending;
}

// Where the crashed thread was: its command when it ran module code there,
// or empty when it ran the host's own code (HostActivityOf then says what the
// host was doing there).
std::string Supervisor::WhereCrashed(int thread) const {
  if (thread == MODULE_THREAD) {
    return "on a thread of its own, outside any command";
  }
  if (thread < 0 || static_cast<std::size_t>(thread) >= WATCHED_THREADS) {
    return {};
  }
  const WatchedCode* code = Innermost(page->threads[thread]);
  if (code == nullptr || code->serving.load() != 0) {
    return {};
  }
  return Described(*code);
}

// Where the module's code ran when the process ended with no word of which
// thread ended it: the one thread in module code then, or every one, saying
// that which of them did it cannot be known; empty when none was.
std::string Supervisor::WhereEnded() const {
  std::vector<std::string> running;
  const std::uint32_t used = std::min<std::uint32_t>(page->threads_used.load(), WATCHED_THREADS);
  for (std::uint32_t t = 0; t < used; ++t) {
    const WatchedCode* code = Innermost(page->threads[t]);
    if (code != nullptr && code->serving.load() == 0) {
      running.push_back(Described(*code));
    }
  }
  if (running.size() <= 1) {
    return running.empty() ? std::string() : running.front();
  }
  std::string where = "while its code ran on " + std::to_string(running.size()) + " threads, ";
  for (std::size_t i = 0; i < running.size(); ++i) {
    where += (i == 0 ? "" : i + 1 == running.size() ? " and " : ", ") + running[i];
  }
  return where + ", and which of them ended it cannot be known";
}

// The watch's own record of each open run of module code, keyed by its
// serial, in the watch's own time (Watch: what it saw pass between looks).
struct Supervisor::Looks {
  struct Seen {
    std::uint32_t serial = 0;
    std::chrono::nanoseconds first_seen{0};
    bool in_module_code = false;  // at the look before
    std::chrono::nanoseconds own{0};
  };
  std::vector<std::array<Seen, WATCHED_DEPTH>> seen{WATCHED_THREADS};
  std::chrono::steady_clock::time_point clock{};  // the clock at the last look
  std::chrono::nanoseconds now{0};                // the watch's time at the last look
  std::chrono::nanoseconds elapsed{0};            // of it, since the look before
  std::optional<std::chrono::nanoseconds> finished_at{};
};

// One look at the page: an ending when a limit ran out.
std::optional<RunEnding> Supervisor::Look(Looks& looks, const RunHooks& hooks) const {
  if (std::optional<RunEnding> stopped = hooks.stop()) {
    return stopped;
  }
  const std::uint32_t used = std::min<std::uint32_t>(page->threads_used.load(), WATCHED_THREADS);
  for (std::uint32_t t = 0; t < used; ++t) {
    const WatchedThread& thread = page->threads[t];
    const std::uint32_t depth =
        std::min<std::uint32_t>(thread.depth.load(std::memory_order_acquire), WATCHED_DEPTH);
    for (std::uint32_t level = 0; level < depth; ++level) {
      const WatchedCode& code = thread.levels[level];
      Looks::Seen& seen = looks.seen[t][level];
      if (const std::uint32_t serial = code.serial.load(std::memory_order_acquire);
          serial != seen.serial) {
        seen = Looks::Seen{.serial = serial, .first_seen = looks.now};
      }
      // Every open command, nested ones too, on the wall clock.
      if (looks.now - seen.first_seen > Nanoseconds(limits.command_seconds)) {
        return RunEnding{
            .status = EXIT_TIMEOUT,
            .line = CommandTimedOutLine(Seconds(limits.command_seconds), Described(code))};
      }
      if (level + 1 < depth) {
        continue;
      }
      // The innermost one's own time: a look that finds it in module code
      // again, as the look before did, counts the time since.
      const bool in_module_code = code.serving.load(std::memory_order_acquire) == 0;
      if (in_module_code && seen.in_module_code) {
        seen.own += looks.elapsed;
      }
      seen.in_module_code = in_module_code;
      if (seen.own > Nanoseconds(limits.own_seconds)) {
        return RunEnding{.status = EXIT_TIMEOUT,
                         .line = TimedOutLine(Seconds(limits.own_seconds), Described(code))};
      }
    }
  }
  // Once the run is through, the process has a while to end.
  if (hooks.through()) {
    looks.finished_at = looks.finished_at.value_or(looks.now);
    if (looks.now - *looks.finished_at > Nanoseconds(limits.after_run_seconds)) {
      return RunEnding{.status = EXIT_TIMEOUT,
                       .line = LateEndLine(Seconds(limits.after_run_seconds))};
    }
  }
  return std::nullopt;
}

RunEnding Supervisor::Watch(const RunHooks& hooks) {
  Looks looks;
  looks.clock = std::chrono::steady_clock::now();
  for (;;) {
    if (const std::optional<internal::ChildExit> exit = platform->Poll(LOOK_EVERY)) {
      const std::optional<std::pair<int, std::string>> said = hooks.finish();
      // What the reader of the records found comes first.
      if (std::optional<RunEnding> stopped = hooks.stop()) {
        return *stopped;
      }
      return EndingOf(exit->exited, exit->code, said);
    }
    // The watch's time stands still while the watching process does not run.
    const auto clock = std::chrono::steady_clock::now();
    looks.elapsed =
        std::min<std::chrono::nanoseconds>(clock - looks.clock, Nanoseconds(LONGEST_LOOK_SECONDS));
    looks.clock = clock;
    looks.now += looks.elapsed;
    if (std::optional<RunEnding> ending = Look(looks, hooks)) {
      platform->Stop();
      hooks.finish();
      return *ending;
    }
  }
}

RunEnding Supervisor::EndingOf(bool exited, int code,
                               const std::optional<std::pair<int, std::string>>& said) const {
  const ChildEnd end = page->end.load();
  const int thread = page->crashed_thread.load();
  const std::string activity = Text(page->activity);
  // The run ended as its records say, and the process with the status they gave.
  if (said && end == ChildEnd::Running && exited && code == said->first) {
    return RunEnding{
        .status = code, .line = said->second, .through = code == EXIT_DONE || code == EXIT_FAILED};
  }
  if (end == ChildEnd::Exception) {
    return RunEnding{.status = EXIT_CRASH, .line = ExceptionLine(WhereCrashed(thread), activity)};
  }
  if (end == ChildEnd::Crashed) {
    return RunEnding{
        .status = EXIT_CRASH,
        .line = CrashedLine(WhereCrashed(thread), HostActivityOf(*page, thread, activity),
                            PrintableText(Text(page->cause)))};
  }
  // Ended with no word from the process itself: which thread did it is not known.
  if (const std::string cause = internal::CrashCause(exited, code); !cause.empty()) {
    return RunEnding{.status = EXIT_CRASH, .line = CrashedLine(WhereEnded(), activity, cause)};
  }
  const std::string how = internal::ExitDescription(exited, code);
  if (const std::string why = internal::OutsideEnding(exited, code); !why.empty()) {
    return RunEnding{.status = EXIT_KILLED, .line = KilledLine(WhereEnded(), activity, how, why)};
  }
  return RunEnding{.status = EXIT_ENDED, .line = EndedLine(WhereEnded(), activity, how)};
}

}  // namespace hostsim
