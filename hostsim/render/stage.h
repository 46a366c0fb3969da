// The pieces of a layer as the render model sees them: stages, the passes
// that render them, and the events the host's clock records of each render.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hostsim/base/clock.h"
#include "hostsim/host/host.h"

namespace hostsim {

enum class StageKind : std::uint8_t { Source, Start, Stop, Effect, Composite };

// What an effect of the host's own does with its input.
struct EffectWork {
  enum class Kind : std::uint8_t { BoxBlur, BusyWait };
  Kind kind = Kind::BusyWait;
  int radius = 0;                // BoxBlur
  double busy_ms = 0.0;          // BusyWait: a copy, then spinning this long
  bool doubled_on_even = false;  // BusyWait: twice as long on even frames
  // BusyWait: the host's own schedule, run after the copy and before the
  // spinning, for a frame on a lane: a pattern's turn-taking between threads.
  std::function<void(A_long frame, std::size_t lane)> schedule{};
};

// One step of a layer's render: its pixels, a module instance, an effect of
// the host's own, or the host's compositing of a precomposition.
struct Stage {
  std::string label;
  StageKind kind = StageKind::Source;
  Instance* instance = nullptr;  // Start, Stop
  EffectWork work{};             // Effect, Composite
  int chain = 0;                 // the Start and Stop it stands between, and what is between
  Stage* below = nullptr;        // whose image is its input; none for a source
  std::size_t index = 0;         // its place among the engine's stages

  [[nodiscard]] bool is_module() const {
    return kind == StageKind::Start || kind == StageKind::Stop;
  }
};

// One frame render of a pattern.
using PassId = std::uint64_t;

struct PassInfo {
  std::string step;                 // "frame 1", "Stop's slider 0->5, frame 1"
  std::string rendered;             // what the host rendered in it
  long frame = 0;                   // the frame it renders, as its pattern numbers it
  std::set<const Stage*> cached{};  // stages whose image came from the cache
};

// One render or pre-render as the host's clock saw it, or a wait at the
// module's lock. A host effect's event holds its own work only, not the
// renders below it.
struct RenderEvent {
  const Stage* stage = nullptr;  // none for a wait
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

// One render, pre-render or wait of a pass as a timeline shows it, the host
// callbacks it made within it: a record of its own, which outlives the
// engine's stages.
struct TimelineEntry {
  std::string name;  // "Start render", "effect", "wait for the module's lock"
  std::size_t lane = 0;
  Clock::time_point begin{};
  Clock::time_point end{};
  std::optional<Window> stamp{};    // a Start's render: where its stamp lies
  std::optional<Window> reading{};  // a Stop's render: where its reading lies
  std::vector<CallTiming> calls{};
};

}  // namespace hostsim
