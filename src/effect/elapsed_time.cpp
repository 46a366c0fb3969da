/*
 * Converts a span between two readings of one counter to fractional milliseconds, keeping no
 * state.
 */
#include "effect/elapsed_time.h"

namespace timepiece {

namespace {
constexpr double MILLISECONDS_PER_SECOND = 1000.0;
}  // namespace

double ElapsedMilliseconds(std::int64_t now, std::int64_t start_count, std::int64_t frequency) {
  if (frequency == 0) {
    return 0.0;
  }
  // Unsigned subtraction avoids signed overflow, which is undefined; now 5 and start_count 8 still
  // give -3.
  const auto counts = static_cast<std::int64_t>(static_cast<std::uint64_t>(now) -
                                                static_cast<std::uint64_t>(start_count));
  return static_cast<double>(counts) / static_cast<double>(frequency) * MILLISECONDS_PER_SECOND;
}

}  // namespace timepiece
