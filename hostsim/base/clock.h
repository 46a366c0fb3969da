// The simulator's one clock: the platform's monotonic clock, which is what the
// module's counter reads too (CLOCK_MONOTONIC natively, the performance
// counter under Windows).
#pragma once

#include <chrono>

namespace hostsim {

using Clock = std::chrono::steady_clock;

// A stretch of the clock within which something happened at a moment the
// clock did not see: from `from` to `to`, both included.
struct Window {
  Clock::time_point from{};
  Clock::time_point to{};
};

// Milliseconds between two readings of the clock.
inline double MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace hostsim
