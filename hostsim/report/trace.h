// A timeline of a run in the Trace Event Format: a JSON object whose
// `traceEvents` list the renders of each render thread as slices (the
// commands of each instance, the effect between them, the host callbacks
// inside them, the time the module's lock was let go or waited for), an
// instant at each Start's stamp and each Stop's reading with the windows the
// judge used, and a flow from the Start each reading measured from to the
// reading, which carries its verdict and figures. Chromium's trace viewer,
// Perfetto and speedscope read it. Times are microseconds from the run's
// start.
//
// The text is made a reading at a time, as the readings are reported, so
// that nothing is written while a frame renders; a run traces its first
// TRACE_FRAMES frames' readings and leaves the rest out, and says so in the
// file's `otherData`.
#pragma once

#include <cstddef>
#include <set>
#include <string>

#include "hostsim/base/clock.h"
#include "hostsim/judge/reading.h"

namespace hostsim {

// The most frames a trace holds: about 7 KB each.
inline constexpr long TRACE_FRAMES = 1000;

class Trace {
 public:
  // `origin`: the run's start, time 0 of the file.
  explicit Trace(Clock::time_point origin) : start(origin) {}

  // The file's beginning.
  [[nodiscard]] static std::string Begin();
  // The events of one reading (a scenario's step that renders no Stop has
  // its renders and no flow); empty once TRACE_FRAMES readings of a timing
  // run's frames are in.
  [[nodiscard]] std::string Add(const Reading& reading);
  // The file's end: what it holds and how it was bounded. `frames`: those
  // the run rendered; `what`: the run ("timing run of 24 frames ...").
  [[nodiscard]] std::string End(long frames, const std::string& what,
                                const std::string& module_label) const;

 private:
  [[nodiscard]] std::string Microseconds(Clock::time_point time) const;
  [[nodiscard]] std::string Slice(const std::string& name, const char* category, std::size_t lane,
                                  Clock::time_point begin, Clock::time_point end,
                                  const std::string& args = {}) const;

  Clock::time_point start;
  std::set<std::size_t> lanes_named;
  long frames_traced = 0;
  long frames_left_out = 0;
  long last_frame = 0;
  std::size_t flows = 0;
  bool first_event = true;
};

}  // namespace hostsim
