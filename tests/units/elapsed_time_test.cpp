// From two counter readings to the Info panel's second line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <ostream>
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

  // Test output names the case.
  friend void PrintTo(const Case& c, std::ostream* os) {
    *os << c.start_count << " to " << c.now << " at " << c.frequency;
  }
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

// The difference is divided by the frequency before the quotient is scaled to
// milliseconds. Scaling first rounds differently in the last bit of about a
// quarter of intervals of a few hours and more, and of some shorter ones at
// an odd frequency; in each case below the ninth decimal shows it.
class DivisionFirstTest : public ElapsedTimeTest {};

TEST_P(DivisionFirstTest, FormatsTheQuotientScaled) {
  const Case& c = GetParam();
  EXPECT_EQ(Line(ElapsedMilliseconds(c.now, c.start_count, c.frequency)), c.line);
  const auto difference = static_cast<double>(c.now - c.start_count);
  EXPECT_NE(Line(difference * 1000.0 / static_cast<double>(c.frequency)), c.line)
      << "the case must tell the two orders apart";
}

INSTANTIATE_TEST_SUITE_P(
    Readings, DivisionFirstTest,
    ::testing::Values(
        // 2.5 hours at 10 MHz, Windows' usual counter (scaled first: ...636499999).
        Case{0, 88'551'696'365, 10'000'000, "8855169.636500001(msec)"},
        Case{88'551'696'365, 0, 10'000'000, "-8855169.636500001(msec)"},
        // Ten hours at 1 GHz, the native counter (scaled first: ...001997).
        Case{1'000'000'000'000, 37'000'000'000'002, 1'000'000'000, "36000000.000002004(msec)"},
        // 168 ms at 3.579545 MHz, the ACPI timer's rate (scaled first: ...616).
        Case{5'000'000, 5'601'711, 3'579'545, "168.097062615(msec)"},
        // Whole counts at 1 kHz that do not come out whole (scaled first: ...000000000).
        Case{0, 8'192'003, 1'000, "8192003.000000001(msec)"},
        // An odd frequency of 3 (scaled first: ...333333333).
        Case{0, 24'577, 3, "8192333.333333334(msec)"}));

TEST(ElapsedTimeLimits, EveryFiniteReadingFitsTheInfoLine) {
  for (const double elapsed : {ElapsedMilliseconds(MAX, 0, 1), ElapsedMilliseconds(MIN, 0, 1),
                               ElapsedMilliseconds(MAX, MIN + 1, 1)}) {
    EXPECT_TRUE(std::isfinite(elapsed));
    EXPECT_LT(Line(elapsed).size(), 40U) << Line(elapsed);
  }
}

}  // namespace
