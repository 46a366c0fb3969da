// What a Stop's reading measured, as the host can tell from the order and the
// times of every render.
//
// A reading means what it says only when the host renders the Start
// instance, then the effects in between, then the Stop instance, one after
// another. The host's clock times every render; the host knows which Start
// the module stamped last, so it sets the module's reading beside its own
// measure of what the module measured, and beside the span the reading
// should measure: from the end of its own Start's render (the Start below it
// in the same frame's render) to its reading, less any work in that time
// that is not the effects between them. The verdict says which case the
// reading is:
//
//   exact               measured from its own Start, with only the effects between
//   stale               measured from an older Start: its own did not render
//                       before it (a cached input, no Start, a Stop above its Start)
//   includes other work measured from its own Start, but other work ran in between
//                       (other frames, the host's compositing)
//   later Start         measured from a Start that rendered after its own
//                       (another frame's): part of its own span is missing and
//                       the reading may hold other work
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "hostsim/render/stage.h"

namespace hostsim {

enum class Verdict : std::uint8_t { Exact, Stale, IncludesOtherWork, LaterStart, NoReading };

std::string_view VerdictName(Verdict verdict);

struct Judgement {
  std::optional<double> reading_ms{};  // the milliseconds the Stop showed in the Info panel
  std::optional<double> host_ms{};     // the host's measure from the Start the module used
                                       // (from set-up, when no Start has rendered)
  std::optional<double> span_ms{};     // what it should measure; none when there is no Start
  Verdict verdict = Verdict::NoReading;
  std::string note{};                 // what the reading covers
  std::optional<PassId> used_pass{};  // the pass whose Start the module measured from
};

// What the judge is told of one Stop render, beyond the events.
struct StopRender {
  const RenderEvent* event = nullptr;         // the Stop's render, one of the events
  const Stage* own_start = nullptr;           // its chain's Start; null when it has none
  bool own_start_cached = false;              // its pass took that Start from the cache
  std::optional<Clock::time_point> set_up{};  // when set-up returned: the first stamp
  std::optional<InfoText> info{};             // what it drew into the Info panel
};

// The step a pass shows in notes ("frame 2").
using PassNames = std::function<std::string(PassId)>;

// Judges one Stop render against the events the host recorded, in order.
Judgement Judge(const StopRender& stop, std::span<const RenderEvent> events,
                const PassNames& pass_name);

// The milliseconds of an Info panel's second line ("6.432416000(msec)").
std::optional<double> ReadingOf(const std::optional<InfoText>& info);

}  // namespace hostsim
