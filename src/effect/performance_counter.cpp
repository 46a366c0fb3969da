#include "effect/performance_counter.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>  // NOLINT(modernize-deprecated-headers): clock_gettime is POSIX
#endif

namespace timepiece {

#if defined(_WIN32)

// Neither call fails on any Windows the host runs on, so their results are not looked at.
std::int64_t ReadPerformanceCounter() {
  LARGE_INTEGER count{};
  static_cast<void>(QueryPerformanceCounter(&count));
  return count.QuadPart;
}

std::int64_t ReadPerformanceFrequency() {
  LARGE_INTEGER frequency{};
  static_cast<void>(QueryPerformanceFrequency(&frequency));
  return frequency.QuadPart;
}

#else

namespace {
constexpr std::int64_t NANOSECONDS_PER_SECOND = 1'000'000'000;
}  // namespace

std::int64_t ReadPerformanceCounter() {
  timespec now{};
  static_cast<void>(clock_gettime(CLOCK_MONOTONIC, &now));
  return static_cast<std::int64_t>(now.tv_sec) * NANOSECONDS_PER_SECOND + now.tv_nsec;
}

std::int64_t ReadPerformanceFrequency() {
  return NANOSECONDS_PER_SECOND;
}

#endif

}  // namespace timepiece
