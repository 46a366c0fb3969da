/*
 * Holds the process's one watcher in an atomic pointer, so threads may look it up while another
 * sets or clears it.
 */
#include "hostsim/base/module_code.h"

#include <atomic>

namespace hostsim {

namespace {

std::atomic<ModuleCodeWatch*> watcher{nullptr};

}  // namespace

void WatchModuleCode(ModuleCodeWatch* watch) noexcept {
  watcher.store(watch);
}

ModuleCodeWatch* ModuleCodeWatcher() noexcept {
  return watcher.load(std::memory_order_relaxed);
}

}  // namespace hostsim
