// Where the module's own code runs: the host and the loader say so as the
// module's code begins and ends (a command, its start-up code while the
// loader loads it, its clean-up while it is unloaded), and as it calls the
// host and the host returns to it. Whoever watches, a supervisor that keeps
// this where another process can read it, is told from the thread that runs
// the code; without a watcher nothing is done.
//
// What is told must be cheap and must not fail: it is told between a Start's
// stamp and a Stop's reading too.
#pragma once

namespace hostsim {

class ModuleCodeWatch {
 public:
  ModuleCodeWatch() = default;
  virtual ~ModuleCodeWatch() = default;
  ModuleCodeWatch(const ModuleCodeWatch&) = delete;
  ModuleCodeWatch& operator=(const ModuleCodeWatch&) = delete;
  ModuleCodeWatch(ModuleCodeWatch&&) = delete;
  ModuleCodeWatch& operator=(ModuleCodeWatch&&) = delete;

  // The module's code begins to run for `what` ("PF_Cmd_SMART_RENDER",
  // "while loading the module"), for an instance of the effect, or for none
  // (null). Both texts outlive the code's run.
  virtual void Begin(const char* what, const char* instance) noexcept = 0;
  virtual void End() noexcept = 0;
  // The module calls the host; the host returns to it.
  virtual void Called() noexcept = 0;
  virtual void Returned() noexcept = 0;
  // An exception left the module's code: in a host, the end of the process.
  // The watcher may end it; if it returns, the command fails.
  virtual void ExceptionLeft() noexcept = 0;
};

// The host's own threads say so as they start (the main thread, each render
// thread), so that a crash on a thread the module started itself can be told
// from one on the host's.
void ThisThreadIsTheHosts() noexcept;
bool OnAHostThread() noexcept;

// The process's watcher, or null.
void WatchModuleCode(ModuleCodeWatch* watch) noexcept;
ModuleCodeWatch* ModuleCodeWatcher() noexcept;

// The module's code runs for as long as this lives.
class ModuleCodeRuns {
 public:
  ModuleCodeRuns(const char* what, const char* instance) noexcept : watch(ModuleCodeWatcher()) {
    if (watch != nullptr) {
      watch->Begin(what, instance);
    }
  }
  ~ModuleCodeRuns() {
    if (watch != nullptr) {
      watch->End();
    }
  }
  ModuleCodeRuns(const ModuleCodeRuns&) = delete;
  ModuleCodeRuns& operator=(const ModuleCodeRuns&) = delete;
  ModuleCodeRuns(ModuleCodeRuns&&) = delete;
  ModuleCodeRuns& operator=(ModuleCodeRuns&&) = delete;

 private:
  ModuleCodeWatch* watch;
};

// The host serves a call of the module's for as long as this lives.
class HostServes {
 public:
  HostServes() noexcept : watch(ModuleCodeWatcher()) {
    if (watch != nullptr) {
      watch->Called();
    }
  }
  ~HostServes() {
    if (watch != nullptr) {
      watch->Returned();
    }
  }
  HostServes(const HostServes&) = delete;
  HostServes& operator=(const HostServes&) = delete;
  HostServes(HostServes&&) = delete;
  HostServes& operator=(HostServes&&) = delete;

 private:
  ModuleCodeWatch* watch;
};

}  // namespace hostsim
