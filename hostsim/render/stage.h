// The pieces of a layer as the render model sees them: stages, and the
// passes that render them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "hostsim/host/host.h"
#include "hostsim/record/vocabulary.h"

namespace hostsim {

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

// What the engine keeps of one pass while it is open.
struct PassInfo {
  std::string step;                 // "frame 1", "Stop's slider 0->5, frame 1"
  std::string rendered;             // what the host rendered in it
  long frame = 0;                   // the frame it renders, as its pattern numbers it
  std::set<const Stage*> cached{};  // stages whose image came from the cache
  std::size_t stops = 0;            // Stop renders it has begun
  std::string failure{};            // its first command that failed, in words
};

}  // namespace hostsim
