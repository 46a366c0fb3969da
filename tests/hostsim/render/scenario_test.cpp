// The render patterns of real hosts, through the loaded module: which of its
// readings mean what they say. The verdicts follow from the order the host
// renders in, not from timing, so they are the same on every run.
#include <algorithm>
#include <regex>
#include <string>

#include "hostsim/render/scenarios.h"
#include "support/judged_render.h"
#include "support/module_fixture.h"
#include "support/multi_frame_order.h"

namespace timepiece_test {
namespace {

using hostsim::Reading;
using hostsim::ScenarioResult;
using hostsim::Verdict;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr Verdict EXACT = Verdict::Exact;
constexpr Verdict STALE = Verdict::Stale;
constexpr Verdict OTHER = Verdict::IncludesOtherWork;
constexpr Verdict LATER = Verdict::LaterStart;
constexpr Verdict NONE = Verdict::NoReading;

// What a user reads in a row besides its verdict: how many pre-render data
// handles the host holds after it, and its note, matched as a whole by a
// pattern, an ECMAScript regular expression (the notes carry timings).
struct RowWords {
  std::size_t held = 0;
  std::string note;
};

// Notes that recur: a reading from its own Start, a pre-render whose data no
// render takes (frames of 16 x 8 pixels), and a span in milliseconds.
constexpr char OWN[] = "from its own Start";
constexpr char BOUNDS[] = "output rectangle \\(0, 0, 16, 8\\); no render took the data";
const std::string MS = "\\d+\\.\\d\\d\\d ms";

struct ScenarioCase {
  std::string name;
  std::vector<Verdict> verdicts;
  std::size_t held_after = 0;  // pre-render data the host holds at the end
  std::vector<RowWords> words{};
};

// What each scenario must show; a scenario of the program's with none here
// fails its test until it has some.
const ScenarioCase& ExpectedOf(std::string_view name);

// Each scenario the program has (--scenario list), by its table's name.
class ScenarioTest : public ModuleTest, public ::testing::WithParamInterface<std::string_view> {
 protected:
  ScenarioResult Run() {
    SetUpEffect();
    hostsim::ScenarioOptions options;
    options.width = 16;
    options.height = 8;
    options.effect_ms = 0.2;
    return JudgedScenario(GetParam(), host, options);
  }
  [[nodiscard]] const ScenarioCase& Expected() const { return ExpectedOf(GetParam()); }
};

TEST_P(ScenarioTest, JudgesEveryReadingByTheOrderOfRenders) {
  const ScenarioResult result = Run();
  EXPECT_THAT(result.failures, IsEmpty());
  std::vector<Verdict> verdicts;
  for (const Reading& row : result.rows) {
    const hostsim::Judgement& judged = row.judgement;
    verdicts.push_back(judged.verdict);
    // A Stop that rendered shows a reading; one that did not, none.
    EXPECT_EQ(judged.module_ms.has_value(), judged.verdict != NONE) << row.step;
    // The module measures from the Start the host says it stamped last: its
    // reading begins before the host's measure and ends after it.
    if (judged.module_ms && judged.host_ms) {
      EXPECT_GE(*judged.module_ms, *judged.host_ms - 0.001) << row.step;
    }
    if (judged.verdict == EXACT) {
      EXPECT_EQ(judged.own_span_ms, judged.host_ms) << row.step << ": the span is what it measured";
    }
    if (judged.verdict == OTHER) {
      EXPECT_LT(*judged.own_span_ms, *judged.host_ms)
          << row.step << ": other work is not the span's";
    }
  }
  const ScenarioCase& expected = Expected();
  ASSERT_EQ(expected.name, GetParam()) << "the scenario has no expectations in this test";
  EXPECT_THAT(verdicts, ElementsAreArray(expected.verdicts));
  ASSERT_EQ(result.rows.size(), expected.words.size());
  for (std::size_t i = 0; i < result.rows.size(); ++i) {
    const Reading& row = result.rows[i];
    const std::string& note = row.judgement.note;
    EXPECT_EQ(row.handles_held, expected.words[i].held) << row.step;
    EXPECT_TRUE(std::regex_match(note, std::regex(expected.words[i].note)))
        << row.step << ": the note\n  " << note << "\nis not\n  " << expected.words[i].note;
  }

  EXPECT_EQ(host.PreRenderDataHeld().size(), expected.held_after);
  EXPECT_EQ(host.GlobalSetdown(), PF_Err_NONE);
  for (const PF_Handle handle : host.PreRenderDataHeld()) {
    host.DiscardHandle(handle);
  }
  // Whatever the pattern, the module itself leaves nothing behind.
  ExpectClean();
}

// Frames 2 and 3 on two render threads under each rule --lock offers, in the
// table's order, each reading as the rule's lock orders the two threads.
ScenarioCase MultiFrameCase() {
  ScenarioCase expected{"multi-frame", {}};
  for (const hostsim::LockRuleEntry& rule : hostsim::LOCK_RULES) {
    if (!rule.offered) {
      continue;
    }
    const MultiFrameOrder order = MultiFrameOrderUnder(rule);
    expected.verdicts.push_back(order.start_kept_out ? EXACT : LATER);
    expected.words.push_back({0, order.start_kept_out
                                     ? std::string(OWN)
                                     : "from the Start of " + std::string(rule.name) +
                                           ": frame 3, which rendered after its own"});
    expected.verdicts.push_back(order.stop_waits ? OTHER : EXACT);
    expected.words.push_back({0, order.stop_waits ? "from its own Start, with " + MS +
                                                        " of the wait for the module's lock"
                                                  : std::string(OWN)});
  }
  return expected;
}

const std::vector<ScenarioCase>& Expectations() {
  static const std::vector<ScenarioCase> expectations{
      ScenarioCase{"cached-input",
                   {EXACT, EXACT, NONE, STALE, STALE, EXACT, EXACT},
                   0,
                   {{0, OWN},
                    {0, OWN},
                    {0,
                     "the whole frame came from the cache; the Info panel still shows "
                     "\\d+\\.\\d+\\(msec\\)"},
                    {0, "its Start came from the cache; from the Start of frame 2"},
                    {0, "its Start came from the cache; from the Start of frame 2"},
                    {0, OWN},
                    {0, OWN}}},
      ScenarioCase{"bounds-only",
                   {NONE, NONE, NONE, EXACT},
                   6,
                   {{2, BOUNDS}, {4, BOUNDS}, {6, BOUNDS}, {6, OWN}}},
      ScenarioCase{"nested",
                   {STALE, STALE, STALE, OTHER, OTHER, EXACT, EXACT, EXACT, EXACT},
                   0,
                   {{0, "there is no Start below it; from set-up, as no Start has rendered"},
                    {0, "its Start renders after it; from set-up, as no Start has rendered"},
                    {0, "its Start renders after it; from the Start \\(below\\) of B: frame 1"},
                    {0, "from its own Start, with " + MS + " of the host's compositing"},
                    {0, "from its own Start, with " + MS + " of the host's compositing"},
                    {0, OWN},
                    {0, OWN},
                    {0, OWN},
                    {0, OWN}}},
      ScenarioCase{"interleaved",
                   {LATER, OTHER, LATER, OTHER, EXACT},
                   0,
                   {{1, "from the Start of frame 2, which rendered after its own"},
                    {0, "from its own Start, with " + MS + " of frame 1's effect, frame 1's Stop"},
                    {1, "from the Start of frame 4, which rendered after its own"},
                    {0, "from its own Start, with " + MS + " of frame 3's Stop"},
                    {0, OWN}}},
      MultiFrameCase()};
  return expectations;
}

const ScenarioCase& ExpectedOf(std::string_view name) {
  static const ScenarioCase none{"none of its own", {}};
  for (const ScenarioCase& expected : Expectations()) {
    if (expected.name == name) {
      return expected;
    }
  }
  return none;
}

std::vector<std::string_view> ScenarioNames() {
  std::vector<std::string_view> names;
  for (const hostsim::ScenarioInfo& info : hostsim::Scenarios()) {
    names.push_back(info.name);
  }
  return names;
}

INSTANTIATE_TEST_SUITE_P(Patterns, ScenarioTest, ::testing::ValuesIn(ScenarioNames()),
                         [](const auto& test) {
                           std::string name(test.param);
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// Changing the Start's slider makes the host render the Start again: the
// cache serves nothing below the Stop, and the reading is exact once more.
TEST(ScenarioCacheTest, AStaleReadingHasNothingToMeasure) {
  hostsim::Host host(Module().entry_point());
  ASSERT_EQ(host.GlobalSetup().err, PF_Err_NONE);
  ASSERT_EQ(host.ParamsSetup().err, PF_Err_NONE);
  hostsim::ScenarioOptions options;
  options.width = 16;
  options.height = 8;
  options.effect_ms = 0.2;
  const ScenarioResult result = JudgedScenario("cached-input", host, options);
  ASSERT_EQ(result.rows.size(), 7U);
  EXPECT_EQ(result.rows[3].judgement.own_span_ms, 0.0) << "the Stop's input came from the cache";
  EXPECT_THAT(result.rows[3].judgement.note, ::testing::HasSubstr("from the Start of frame 2"));
  EXPECT_THAT(result.rows[5].rendered, ::testing::StartsWith("Start, effect, Stop"));
  EXPECT_EQ(host.GlobalSetdown(), PF_Err_NONE);
}

}  // namespace
}  // namespace timepiece_test
