// What the judge knows of a render model's layers and renders, rebuilt from
// the records of the module's process: stages, passes, and the events of
// each render on the host's clock.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hostsim/base/clock.h"
#include "hostsim/record/records.h"
#include "hostsim/record/vocabulary.h"

namespace hostsim {

// One stage of a layer, as the judge knows it.
struct StageInfo {
  std::string label;
  StageKind kind = StageKind::Source;
  int chain = 0;
  std::size_t index = 0;
};

// One frame render of a pattern, as the judge knows it.
struct PassFacts {
  std::string step;                // "frame 1", "Stop's slider 0->5, frame 1"
  std::string rendered;            // what the host rendered in it
  long frame = 0;                  // the frame it renders, as its pattern numbers it
  std::set<std::size_t> cached{};  // the stages whose image came from the cache
};

// One render or pre-render as the host's clock saw it, or a wait at the
// module's lock. A host effect's event holds its own work only, not the
// renders below it.
struct RenderEvent {
  const StageInfo* stage = nullptr;  // none for a wait
  PassId pass = 0;
  std::size_t lane = 0;  // the render thread's
  bool pre_render = false;
  bool lock_wait = false;  // a wait at the module's lock, on its lane
  Clock::time_point begin{};
  Clock::time_point end{};
  // Start: where its stamp lies, from the return of its call before its last
  // one to its last call to the host (only its suites go back after it).
  Window stamp{};
  // Stop: where its reading lies, from the return of its checkout_output to
  // its next call to the host.
  std::optional<Window> reading{};
};

// One render, pre-render or wait of a pass as a timeline shows it, with the
// host callbacks it made within it.
struct TimelineEntry {
  std::string name;  // "Start render", "effect", "wait for the module's lock"
  std::size_t lane = 0;
  Clock::time_point begin{};
  Clock::time_point end{};
  std::optional<Window> stamp{};    // a Start's render: where its stamp lies
  std::optional<Window> reading{};  // a Stop's render: where its reading lies
  std::vector<CallEntry> calls{};
};

}  // namespace hostsim
