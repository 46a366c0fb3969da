// Global set-down, sent once on every way out after a successful global
// set-up, and the report of what the module left behind.
#pragma once

#include "hostsim/host/host.h"

namespace hostsim {

class SetDown {
 public:
  explicit SetDown(Host& frame_host) : host(frame_host) {}
  // Sets the module down unless Now() did.
  ~SetDown();
  SetDown(const SetDown&) = delete;
  SetDown& operator=(const SetDown&) = delete;
  SetDown(SetDown&&) = delete;
  SetDown& operator=(SetDown&&) = delete;

  // Sets the module down, then gives back what the host itself still holds
  // of it, and prints what the module left behind and, apart from that, the
  // host rules it broke. Whether the set-down succeeded, left nothing behind
  // and no rule was broken.
  bool Now();

 private:
  Host& host;
  bool done = false;
};

}  // namespace hostsim
