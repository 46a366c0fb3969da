#include "hostsim/cli/set_down.h"

#include <cstdio>
#include <string>
#include <vector>

#include "hostsim/supervise/crash.h"

namespace hostsim {

SetDown::~SetDown() {
  if (!done) {
    try {
      host.GlobalSetdown();
    } catch (...) {  // NOLINT(bugprone-empty-catch): already on the way out
    }
  }
}

bool SetDown::Now() {
  done = true;
  SetActivity("while setting the module down");
  const PF_Err err = host.GlobalSetdown();
  SetActivity("outside any command");
  // Pre-render data no render took is the host's to give back, not the
  // module's: reported apart from what the module left.
  const std::vector<PF_Handle> held = host.PreRenderDataHeld();
  std::size_t held_bytes = 0;
  for (const PF_Handle handle : held) {
    held_bytes += host.HandleBlock(handle).size();
    host.DiscardHandle(handle);
  }
  // What the module left behind, and apart from it the rules it broke.
  std::vector<std::string> left = host.LeftBehind();
  if (host.OutstandingSuites() > 0) {
    left.push_back(std::to_string(host.OutstandingSuites()) + " suite(s) not released");
  }
  const std::vector<std::string>& broken = host.violations();
  if (err != PF_Err_NONE) {
    std::printf("global set-down: failed with error %d\n", err);
  }
  std::printf("global set-down: %s\n", left.empty() ? "nothing left behind: no handle, no suite"
                                                    : "the module left behind:");
  for (const std::string& problem : left) {
    std::printf("  %s\n", problem.c_str());
  }
  if (!broken.empty()) {
    std::printf("host rules the module broke:\n");
    for (const std::string& breach : broken) {
      std::printf("  %s\n", breach.c_str());
    }
  }
  if (!held.empty()) {
    std::printf(
        "the host's leftover: %zu pre-render data handle%s (%zu bytes) that no render took; "
        "the host gives %s back itself\n",
        held.size(), held.size() == 1 ? "" : "s", held_bytes, held.size() == 1 ? "it" : "them");
  }
  return err == PF_Err_NONE && left.empty() && broken.empty();
}

}  // namespace hostsim
