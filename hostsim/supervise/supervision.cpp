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
#include "hostsim/base/text.h"
#include "hostsim/supervise/crash.h"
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

// How often the parent looks at the page.
constexpr auto LOOK_EVERY = std::chrono::milliseconds(10);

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
    WatchedThread& thread = ThisThread(page);
    const std::uint32_t depth = thread.depth.load(std::memory_order_relaxed);
    if (depth > 0) {
      thread.depth.store(depth - 1, std::memory_order_release);
    }
  }

  void Called() noexcept override { Serving(1); }
  void Returned() noexcept override { Serving(0); }

  void ExceptionLeft() noexcept override {
    WatchedThread& thread = ThisThread(page);
    page.crashed_thread.store(ThreadIndex(page, thread));
    page.end.store(ChildEnd::Exception);
    std::fflush(stdout);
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
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

}  // namespace

// ---- The child's side ----------------------------------------------------------

int internal::CurrentWatchedThread() noexcept {
  return slot;
}

SupervisedPage* SupervisingPage() {
  return child_page;
}

bool BecomeSupervisedChild() {
  SupervisedPage* page = internal::AttachSupervisingPage();
  if (page == nullptr) {
    return false;
  }
  child_page = page;
  static PageWatch watch(*page);
  WatchModuleCode(&watch);
  MirrorActivity(page->activity, sizeof page->activity);
  InstallChildCrashReport(*page);
  internal::WriteOutputLineByLine();
  return true;
}

void FinishSupervisedChild(int status) noexcept {
  std::fflush(stdout);
  std::fflush(stderr);
  if (child_page != nullptr) {
    child_page->status.store(status);
    child_page->end.store(ChildEnd::Finished);
  }
}

// ---- The parent's side ---------------------------------------------------------

Supervisor::Supervisor(double limit_seconds)
    : limit(limit_seconds), platform(std::make_unique<Platform>()), page(platform->page()) {}

Supervisor::~Supervisor() = default;

void Supervisor::ShareOutput(const char* option, const std::filesystem::path& temporary,
                             const std::filesystem::path& target) {
  const std::string_view name(option);
  char* temporary_field = name == "--csv"   ? page->csv_temporary
                          : name == "--svg" ? page->svg_temporary
                                            : page->trace_temporary;
  char* target_field = name == "--csv"   ? page->csv_target
                       : name == "--svg" ? page->svg_target
                                         : page->trace_target;
  PutText(temporary_field, WATCHED_PATH, Utf8(temporary));
  PutText(target_field, WATCHED_PATH, Utf8(target));
}

RunEnding Supervisor::Run(std::span<char*> args) {
  platform->Start(args);
  return Watch();
}

// Where module code ran on `thread` when the child ended: "during
// PF_Cmd_SMART_RENDER of instance 'Stop'"; empty when none ran.
std::string Supervisor::WhereModuleCodeRan(int thread) const {
  const auto described = [](const WatchedThread& watched) -> std::string {
    const std::uint32_t depth = watched.depth.load();
    if (depth == 0) {
      return {};
    }
    const WatchedCode& code = watched.levels[std::min<std::uint32_t>(depth, WATCHED_DEPTH) - 1];
    std::string where = PrintableText(Text(code.what));
    if (const std::string instance = Text(code.instance); !instance.empty()) {
      where += " of instance '" + PrintableText(instance) + "'";
    }
    return where;
  };
  // A thread that is known ran module code or it did not: a crash of one
  // that ran none is the host's own, whatever other threads ran just then.
  if (thread >= 0 && static_cast<std::size_t>(thread) < WATCHED_THREADS) {
    return described(page->threads[thread]);
  }
  const std::uint32_t used = std::min<std::uint32_t>(page->threads_used.load(), WATCHED_THREADS);
  for (std::uint32_t i = 0; i < used; ++i) {
    if (std::string where = described(page->threads[i]); !where.empty()) {
      return where;
    }
  }
  return {};
}

RunEnding Supervisor::Watch() {
  // The module's own time in each open run of its code, keyed by the run's serial.
  struct Spent {
    std::uint32_t serial = 0;
    std::chrono::nanoseconds time{0};
  };
  std::vector<std::array<Spent, WATCHED_DEPTH>> spent(WATCHED_THREADS);
  const auto allowed =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(limit));
  std::optional<std::chrono::steady_clock::time_point> finished_at;
  auto looked = std::chrono::steady_clock::now();
  for (;;) {
    if (const std::optional<internal::ChildExit> exit = platform->Poll(LOOK_EVERY)) {
      return EndingOf(exit->exited, exit->code);
    }
    const auto now = std::chrono::steady_clock::now();
    const auto elapsed = now - looked;
    looked = now;
    const std::uint32_t used = std::min<std::uint32_t>(page->threads_used.load(), WATCHED_THREADS);
    for (std::uint32_t t = 0; t < used; ++t) {
      const WatchedThread& thread = page->threads[t];
      const std::uint32_t depth = thread.depth.load(std::memory_order_acquire);
      if (depth == 0 || depth > WATCHED_DEPTH) {
        continue;
      }
      const WatchedCode& code = thread.levels[depth - 1];
      Spent& run = spent[t][depth - 1];
      const std::uint32_t serial = code.serial.load(std::memory_order_acquire);
      if (serial != run.serial) {
        run = Spent{serial, std::chrono::nanoseconds{0}};
      }
      if (code.serving.load(std::memory_order_acquire) != 0) {
        continue;  // the host's time, and that of everything it renders below
      }
      run.time += elapsed;
      if (run.time > allowed) {
        platform->Stop();
        return RunEnding{
            .status = EXIT_TIMEOUT,
            .line = TimedOutLine(Seconds(limit), WhereModuleCodeRan(static_cast<int>(t)))};
      }
    }
    // Once the run is through, the process has as long again to end.
    if (page->end.load() == ChildEnd::Finished) {
      finished_at = finished_at.value_or(now);
      if (now - *finished_at > allowed) {
        platform->Stop();
        return RunEnding{.status = EXIT_TIMEOUT, .line = LateEndLine(Seconds(limit))};
      }
    }
  }
}

RunEnding Supervisor::EndingOf(bool exited, int code) const {
  const ChildEnd end = page->end.load();
  const int thread = page->crashed_thread.load();
  const std::string where = WhereModuleCodeRan(thread);
  const std::string activity = Text(page->activity);
  if (end == ChildEnd::Finished && exited && code == page->status.load()) {
    return RunEnding{.status = code, .outputs_written = page->outputs_written.load() != 0};
  }
  if (end == ChildEnd::Exception) {
    return RunEnding{.status = EXIT_CRASH, .line = ExceptionLine(where, activity)};
  }
  const std::string cause = end == ChildEnd::Crashed ? PrintableText(Text(page->cause))
                                                     : internal::CrashCause(exited, code);
  if (!cause.empty()) {
    return RunEnding{.status = EXIT_CRASH, .line = CrashedLine(where, activity, cause)};
  }
  return RunEnding{.status = EXIT_ENDED,
                   .line = EndedLine(where, activity, internal::ExitDescription(exited, code))};
}

}  // namespace hostsim
