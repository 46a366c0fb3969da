// The high-resolution counter the stopwatch reads.
//
// On Windows these are QueryPerformanceCounter and QueryPerformanceFrequency;
// elsewhere a monotonic clock in nanoseconds stands in for them.
#pragma once

#include <cstdint>

namespace timepiece {

// The counter's current value, in ticks.
std::int64_t ReadPerformanceCounter();

// The counter's ticks per second.
std::int64_t ReadPerformanceFrequency();

}  // namespace timepiece
