// Global set-down, sent once on every way out after a successful global
// set-up, and the record of what the module left behind.
#pragma once

#include <cstddef>
#include <optional>

#include "hostsim/host/host.h"
#include "hostsim/record/recorder.h"

namespace hostsim {

// The process's threads before the module is loaded, to compare with after
// set-down: counted once a thread has started and ended, so that a runtime
// that starts a thread of its own with the first one another starts (as
// ThreadSanitizer's does) has it by then.
std::optional<std::size_t> ThreadsBeforeTheModule();

class SetDown {
 public:
  // `threads_before`: the process's threads before the module was loaded.
  SetDown(Host& frame_host, std::optional<std::size_t> threads_before, Recorder& recorder)
      : host(frame_host), threads(threads_before), records(recorder) {}
  // Sets the module down unless Now() did.
  ~SetDown();
  SetDown(const SetDown&) = delete;
  SetDown& operator=(const SetDown&) = delete;
  SetDown(SetDown&&) = delete;
  SetDown& operator=(SetDown&&) = delete;

  // Sets the module down, then gives back what the host itself still holds
  // of it, and records what the module left behind and, apart from that, the
  // host rules it broke. Whether the set-down succeeded, left nothing behind
  // and no rule was broken. Threads more than before, once set-down has
  // returned, are the module's, still running: a breach.
  bool Now();
  // How many threads the module left running after set-down.
  [[nodiscard]] std::size_t threads_left() const { return left_running; }

 private:
  Host& host;
  std::optional<std::size_t> threads;
  Recorder& records;
  std::size_t left_running = 0;
  bool done = false;
};

}  // namespace hostsim
