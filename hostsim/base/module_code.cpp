/*
 * Holds the process's one watcher and a per-thread host mark.
 */
#include "hostsim/base/module_code.h"

#include <atomic>

namespace hostsim {

namespace {

std::atomic<ModuleCodeWatch*> watcher{nullptr};
thread_local bool host_thread = false;

}  // namespace

void ThisThreadIsTheHosts() noexcept {
  host_thread = true;
}

bool OnAHostThread() noexcept {
  return host_thread;
}

// Guards already alive keep the pointer they read, so the old watcher must outlive them.
void WatchModuleCode(ModuleCodeWatch* watch) noexcept {
  watcher.store(watch);
}

ModuleCodeWatch* ModuleCodeWatcher() noexcept {
  return watcher.load(std::memory_order_relaxed);
}

}  // namespace hostsim
