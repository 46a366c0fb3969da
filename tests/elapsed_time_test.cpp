// From two counter readings to the Info panel's second line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "effect/elapsed_time.h"

namespace {

using timepiece::ElapsedMilliseconds;

std::string Line(double elapsed) {
  char line[256];
  std::snprintf(line, sizeof line, timepiece::ELAPSED_FORMAT, elapsed);
  return line;
}

struct Case {
  std::int64_t start_count;
  std::int64_t now;
  std::int64_t frequency;
  const char* line;
};

class ElapsedTimeTest : public ::testing::TestWithParam<Case> {};

TEST_P(ElapsedTimeTest, FormatsNineDecimals) {
  const Case& c = GetParam();
  EXPECT_EQ(Line(ElapsedMilliseconds(c.now, c.start_count, c.frequency)), c.line);
}

constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();

INSTANTIATE_TEST_SUITE_P(
    Readings, ElapsedTimeTest,
    ::testing::Values(
        Case{40, 65, 1000, "25.000000000(msec)"}, Case{500, 0, 500, "-1000.000000000(msec)"},
        // 2/3 of a second, divided before it is scaled, rounded by the format.
        Case{5, 7, 3, "666.666666667(msec)"}, Case{0, 0, 10'000'000, "0.000000000(msec)"},
        Case{0, 1, 10'000'000, "0.000100000(msec)"},
        // A counter that reports no frequency reads as no time at all.
        Case{40, 65, 0, "0.000000000(msec)"},
        // The difference wraps as 64-bit two's complement: one count.
        Case{MAX, MIN, 1000, "1.000000000(msec)"}, Case{MIN, MAX, 1000, "-1.000000000(msec)"}));

TEST(ElapsedTimeLimits, EveryFiniteReadingFitsTheInfoLine) {
  for (const double elapsed : {ElapsedMilliseconds(MAX, 0, 1), ElapsedMilliseconds(MIN, 0, 1),
                               ElapsedMilliseconds(MAX, MIN + 1, 1)}) {
    EXPECT_TRUE(std::isfinite(elapsed));
    EXPECT_LT(Line(elapsed).size(), 40U) << Line(elapsed);
  }
}

}  // namespace
