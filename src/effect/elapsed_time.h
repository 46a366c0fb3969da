// Turning two counter readings into the Info panel's milliseconds.
#pragma once

#include <cstdint>

namespace timepiece {

// The Info panel's two lines: this text, then the milliseconds in this format.
inline constexpr char PROCESSING_TIME_TEXT[] = "Processing time";
inline constexpr char ELAPSED_FORMAT[] = "%.9f(msec)";

// Milliseconds from start_count to now at frequency counts per second. The
// difference wraps as signed 64-bit arithmetic does; it is divided by the
// frequency before it is scaled to milliseconds. A counter that reports no
// frequency gives 0 rather than a division by zero.
double ElapsedMilliseconds(std::int64_t now, std::int64_t start_count, std::int64_t frequency);

}  // namespace timepiece
