#include "hostsim/play/set_down.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "hostsim/base/process_info.h"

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

namespace {

// The threads beyond `before` that still run a moment after set-down: a
// thread that was told to end at set-down is given that moment to do so.
std::size_t ThreadsBeyond(std::optional<std::size_t> before) {
  std::size_t beyond = 0;
  for (int look = 0; before && look < 20; ++look) {
    const std::optional<std::size_t> now = ThreadCount();
    beyond = now && *now > *before ? *now - *before : 0;
    if (beyond == 0) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return beyond;
}

}  // namespace

std::optional<std::size_t> ThreadsBeforeTheModule() {
  std::thread([] {}).join();
  return ThreadCount();
}

bool SetDown::Now() {
  done = true;
  SetActivity("while setting the module down");
  const PF_Err err = host.GlobalSetdown();
  SetActivity("outside any command");
  left_running = ThreadsBeyond(threads);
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
  std::vector<std::string> broken = host.violations();
  if (left_running > 0) {
    broken.push_back("left " + std::to_string(left_running) + " thread" +
                     (left_running == 1 ? "" : "s") +
                     " of its own running after PF_Cmd_GLOBAL_SETDOWN");
  }
  SetDownRecord record{.err = err, .held = held.size(), .held_bytes = held_bytes};
  for (std::string& problem : left) {
    record.left.push_back(TextLine{std::move(problem)});
  }
  for (std::string& breach : broken) {
    record.broken.push_back(TextLine{std::move(breach)});
  }
  const bool clean = err == PF_Err_NONE && record.left.empty() && record.broken.empty();
  records.Put(record);
  records.Flush();
  return clean;
}

}  // namespace hostsim
