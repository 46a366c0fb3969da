// The judge against hand-made renders: which Start a number fits, and the
// verdict that follows, for readings a sound module shows and readings no
// stamp explains.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "hostsim/judge/verdict.h"

namespace timepiece_test {
namespace {

using hostsim::Clock;
using hostsim::RenderEvent;
using hostsim::StageInfo;
using hostsim::StageKind;
using hostsim::Verdict;
using hostsim::Window;

// A moment `us` microseconds into the run.
Clock::time_point At(double us) {
  return Clock::time_point{} + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double, std::micro>(1'000'000 + us));
}

Window Between(double from_us, double to_us) {
  return Window{At(from_us), At(to_us)};
}

// One layer's chain: Start, effect, Stop.
struct Chain {
  StageInfo start{.label = "Start", .kind = StageKind::Start};
  StageInfo effect{.label = "effect", .kind = StageKind::Effect};
  StageInfo stop{.label = "Stop", .kind = StageKind::Stop};
};

// A Start render of `pass` on `lane`, stamping in [from, to].
RenderEvent StartRender(const Chain& chain, hostsim::PassId pass, std::size_t lane, double from_us,
                        double to_us) {
  return RenderEvent{.stage = &chain.start,
                     .pass = pass,
                     .lane = lane,
                     .begin = At(from_us - 5),
                     .end = At(to_us + 1),
                     .stamp = Between(from_us, to_us)};
}

struct JudgeCase {
  const char* name;
  // Frame 1's Start stamps in [100, 100.2] µs on lane 0 and its Stop reads in
  // [1100, 1100.2]; these are the other renders, and the number shown.
  std::vector<RenderEvent> (*others)(const Chain& chain);
  double shown_ms;
  Verdict verdict;
  std::optional<hostsim::PassId> used_pass;
  bool with_own_start = true;

  friend void PrintTo(const JudgeCase& tried, std::ostream* os) { *os << tried.name; }
};

std::vector<RenderEvent> None(const Chain& /*chain*/) {
  return {};
}

// Frame 2's Start, on another lane, stamping inside frame 1's span at 600 µs.
std::vector<RenderEvent> LaterStartInside(const Chain& chain) {
  return {StartRender(chain, 2, 1, 600, 600.2)};
}

// Frame 2's Start stamping at 1150 µs, after frame 1's reading.
std::vector<RenderEvent> StartAfterTheReading(const Chain& chain) {
  return {StartRender(chain, 2, 1, 1150, 1150.2)};
}

// Frame 0's Start, before frame 1's own, at 40 µs.
std::vector<RenderEvent> OlderStart(const Chain& chain) {
  return {StartRender(chain, 3, 1, 40, 40.2)};
}

// A wait at the module's lock on the Stop's own lane, inside its span.
std::vector<RenderEvent> WaitOnItsLane(const Chain& /*chain*/) {
  return {RenderEvent{.lane = 0, .lock_wait = true, .begin = At(300), .end = At(400)}};
}

const JudgeCase JUDGE_CASES[] = {
    // 1100 - 100.2 = 999.8 µs to 1100.2 - 100 = 1000.2 µs fit frame 1's own Start.
    {"exact_from_its_own_start", None, 1.000000000, Verdict::Exact, 1},
    {"exact_at_the_shortest_end", None, 0.999800000, Verdict::Exact, 1},
    {"exact_within_the_tolerance", None, 0.9998 - 0.6 * hostsim::FIT_TOLERANCE_MS, Verdict::Exact,
     1},
    {"beyond_the_tolerance_fits_no_start",
     None,
     0.9998 - 1.5 * hostsim::FIT_TOLERANCE_MS,
     Verdict::FitsNoStart,
     {}},
    {"longer_than_any_stamp_fits_no_start", None, 1.500000000, Verdict::FitsNoStart, {}},
    {"below_zero_fits_no_start", None, -0.000095000, Verdict::FitsNoStart, {}},
    // 1100 - 600.2 to 1100.2 - 600 µs: frame 2's Start, which stamped after frame 1's own.
    {"from_a_later_start", LaterStartInside, 0.500000000, Verdict::LaterStart, 2},
    // The order of events alone names frame 2's Start; the number fits frame 1's own.
    {"its_own_start_despite_a_later_one", LaterStartInside, 1.000000000, Verdict::Exact, 1},
    // A stamp taken after the reading: what a module that reads its stamp late shows.
    {"from_a_stamp_after_the_reading",
     StartAfterTheReading,
     -0.050000000,
     Verdict::FitsNoStart,
     {}},
    // A stale copy: the number fits an older Start than its own.
    {"from_an_older_start_than_its_own", OlderStart, 1.060000000, Verdict::Stale, 3},
    {"with_a_wait_on_its_lane", WaitOnItsLane, 1.000000000, Verdict::IncludesOtherWork, 1},
    // No Start below it: set-up, in [0, 10] µs, took the stamp.
    {"from_set_up_without_a_start", None, 1.095000000, Verdict::Stale, {}, false},
    {"without_a_start_fitting_nothing", None, 0.500000000, Verdict::FitsNoStart, {}, false},
};

// The Info panel's second line of a reading.
std::string Line(double ms) {
  char line[64];
  std::snprintf(line, sizeof line, "%.9f(msec)", ms);
  return line;
}

class JudgeTest : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(JudgeTest, SetsTheNumberBesideTheStartsItFits) {
  const JudgeCase& tried = GetParam();
  const Chain chain;
  std::vector<RenderEvent> events;
  if (tried.with_own_start) {
    events.push_back(StartRender(chain, 1, 0, 100, 100.2));
  }
  for (const RenderEvent& other : tried.others(chain)) {
    events.push_back(other);
  }
  events.push_back(RenderEvent{.stage = &chain.stop,
                               .pass = 1,
                               .lane = 0,
                               .begin = At(1000),
                               .end = At(1200),
                               .reading = Between(1100, 1100.2)});
  const hostsim::StopRender stop{
      .event = &events.back(),
      .own_start = &chain.start,
      .set_up = Between(0, 10),
      .info = hostsim::InfoText{"Processing time", Line(tried.shown_ms)}};

  const hostsim::Judgement judged = hostsim::Judge(
      stop, events, [](hostsim::PassId pass) { return "frame " + std::to_string(pass); });

  EXPECT_EQ(judged.verdict, tried.verdict)
      << hostsim::VerdictName(judged.verdict) << ": " << judged.note;
  EXPECT_EQ(judged.used_pass, tried.used_pass) << judged.note;
  ASSERT_TRUE(judged.module_ms.has_value());
  if (judged.verdict == Verdict::Exact) {
    // Exact only where the number fits its own Start's window.
    EXPECT_TRUE(hostsim::Fits(*judged.module_ms, Between(100, 100.2), Between(1100, 1100.2)));
    EXPECT_GE(*judged.module_ms, 0.0);
  }
  if (judged.verdict == Verdict::FitsNoStart) {
    EXPECT_FALSE(judged.used_stamp.has_value());
    EXPECT_THAT(judged.note, ::testing::HasSubstr("fits no Start"));
  }
  if (tried.with_own_start) {
    // The frame's own span is from its own stamp to the reading, whatever the verdict.
    ASSERT_TRUE(judged.own_span_ms.has_value());
    EXPECT_NEAR(*judged.own_span_ms, tried.verdict == Verdict::IncludesOtherWork ? 0.8998 : 0.9998,
                1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(Readings, JudgeTest, ::testing::ValuesIn(JUDGE_CASES),
                         [](const auto& test) { return std::string(test.param.name); });

// Every verdict has a name of its own, and the names the summary counts;
// each the chart marks, a shape and a colour of its own.
TEST(VerdictNames, AreOnePerVerdict) {
  for (std::size_t i = 0; i < hostsim::VERDICTS.size(); ++i) {
    const hostsim::VerdictEntry& one = hostsim::VERDICTS[i];
    for (std::size_t j = i + 1; j < hostsim::VERDICTS.size(); ++j) {
      const hostsim::VerdictEntry& other = hostsim::VERDICTS[j];
      EXPECT_NE(one.name, other.name);
      EXPECT_NE(one.words, other.words);
      if (one.mark != hostsim::MarkShape::None) {
        EXPECT_NE(one.mark, other.mark) << one.name << " and " << other.name;
        EXPECT_NE(one.colour, other.colour) << one.name << " and " << other.name;
      }
    }
    EXPECT_EQ(hostsim::VerdictName(one.value), one.name);
    EXPECT_EQ(one.mark == hostsim::MarkShape::None, one.colour.empty()) << one.name;
  }
}

// The manual's list of verdicts names every verdict a reading gets, in the
// table's order, and no other.
TEST(VerdictNames, AreTheManualsList) {
  std::ifstream manual(TIMEPIECE_SOURCE_DIR "/docs/timepiece-host.md");
  ASSERT_TRUE(manual) << "cannot read the manual";
  std::vector<std::string> documented;
  bool in_section = false;
  for (std::string line; std::getline(manual, line);) {
    if (line.rfind("## ", 0) == 0) {
      in_section = line == "## Verdicts";
      continue;
    }
    std::smatch item;
    if (in_section && std::regex_search(line, item, std::regex(R"(^- \*([^*]+)\*: )"))) {
      documented.push_back(item[1]);
    }
  }
  std::vector<std::string> named;
  for (const hostsim::VerdictEntry& verdict : hostsim::VERDICTS) {
    if (verdict.value != hostsim::Verdict::NoReading) {
      named.emplace_back(verdict.name);
    }
  }
  EXPECT_EQ(documented, named);
}

}  // namespace
}  // namespace timepiece_test
