// The run's judge against records made by hand: a run in order is taken and
// its facts and frames handed on; a record out of its place or out of the
// run's range is a breach that names what is wrong; a reading the render of
// another thread holds up waits only so long; and the Info line's number
// reads the same whatever the locale.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/judge/judge.h"
#include "hostsim/judge/verdict.h"
#include "hostsim/record/record_reader.h"

namespace timepiece_test {
namespace {

using hostsim::Record;
using ::testing::HasSubstr;

// Times are offsets from one second after the clock's epoch, so a small negative offset still
// gives a moment after the epoch. At(-5) is 999,995 µs, and a default-constructed time point can't
// be mistaken for At(0).
hostsim::Clock::time_point At(long us) {
  return hostsim::Clock::time_point(std::chrono::microseconds(1'000'000 + us));
}

// What the judge hands on.
class Heard : public hostsim::JudgeListener {
 public:
  // Keeps only the record's name, in order of arrival, so a test can compare the whole sequence of
  // facts as strings.
  void Fact(const Record& record) override { facts.emplace_back(hostsim::RecordName(record)); }
  // Appends to both vectors in one call, so frames[i] and readings[i] belong to the same frame.
  void Frame(long frame, hostsim::Reading&& reading) override {
    frames.push_back(frame);
    readings.push_back(std::move(reading));
  }
  // A scenario result leaves its mark among the facts, so one that came in a timing run would
  // upset the exact list of facts a test expects.
  void Scenario(hostsim::ScenarioResult&& /*result*/) override { facts.emplace_back("scenario"); }

  std::vector<std::string> facts;
  std::vector<long> frames;
  std::vector<hostsim::Reading> readings;
};

// The records of a set-up module, up to the render's beginning.
std::vector<Record> SetUpRecords(std::uint32_t lanes = 1) {
  // The order is the one the judge demands, and cases below erase by position: index 5 is the one
  // parameter, 6 the engine's beginning, 7 to 9 the three stages and 10 the render's beginning. A
  // record added or moved here shifts those positions.
  return {hostsim::HelloRecord{},
          hostsim::ModuleRecord{},
          hostsim::AboutRecord{},
          hostsim::SetupRecord{.called = At(0), .returned = At(1)},
          hostsim::ParametersRecord{.count = 1},
          hostsim::ParameterRecord{.index = 1},
          hostsim::EngineBeginsRecord{.lanes = lanes},
          hostsim::StageRecord{.stage = 0, .kind = hostsim::StageKind::Source},
          hostsim::StageRecord{.stage = 1, .kind = hostsim::StageKind::Start, .label = "Start"},
          hostsim::StageRecord{.stage = 2, .kind = hostsim::StageKind::Stop, .label = "Stop"},
          hostsim::RenderBeginsRecord{.lanes = lanes}};
}

// One frame's records on `lane`: a Start stamping at `start_us`, a Stop
// reading 1 ms later and showing `shown`.
std::vector<Record> Frame(hostsim::PassId pass, long frame, std::uint32_t lane, long start_us,
                          const std::string& shown = "1.000000000(msec)") {
  // The frame number counts from 0 in FrameRecord but from 1 in PassBeginsRecord, hence frame + 1.
  // With start_us = 100 the lane is busy from 90 to 1300 µs, the stamp is at 100 and the reading
  // at 1100. That is 1000 µs, the 1 ms of the default text. Two frames on one lane must therefore
  // start at least 1210 µs apart to keep the lane's times in order.
  return {hostsim::LaneRecord{.lane = lane, .busy = true, .at = At(start_us - 10)},
          hostsim::PassBeginsRecord{.pass = pass, .frame = frame + 1},
          hostsim::EventRecord{.pass = pass,
                               .lane = lane,
                               .stage = 1,
                               .begin = At(start_us - 5),
                               .end = At(start_us + 1),
                               .stamp_from = At(start_us),
                               .stamp_to = At(start_us)},
          hostsim::EventRecord{.pass = pass,
                               .lane = lane,
                               .stage = 2,
                               .begin = At(start_us + 900),
                               .end = At(start_us + 1100),
                               .has_reading = true,
                               .reading_from = At(start_us + 1000),
                               .reading_to = At(start_us + 1000),
                               .has_info = true,
                               .line1 = "Processing time",
                               .line2 = shown},
          hostsim::LaneRecord{.lane = lane, .busy = false, .at = At(start_us + 1200)},
          hostsim::PassEndsRecord{.pass = pass, .lane = lane},
          hostsim::FrameRecord{.frame = frame, .stops = 1}};
}

// Keeps the parts in the order given and the records in order within each, since the place of a
// record is what the judge checks.
std::vector<Record> Joined(std::vector<std::vector<Record>> parts) {
  std::vector<Record> all;
  for (std::vector<Record>& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// Judges `records` in turn: the first breach, if one comes.
std::optional<std::string> Judge(std::vector<Record> records, Heard& heard,
                                 const hostsim::RunShape& shape = {.frames = 3, .threads = 1}) {
  // Each call has a judge of its own, so no state passes from one run to the next. The judge
  // reports to the caller's listener, which keeps what was handed on before a breach.
  hostsim::RunJudge judge(shape, heard);
  for (Record& record : records) {
    // Only a RecordBreach is turned into a result. Another kind of exception leaves this function
    // and fails the test.
    try {
      judge.Take(std::move(record));
    } catch (const hostsim::RecordBreach& breach) {
      // The text is copied into the returned string while the exception still lives. The records
      // after the breach are not taken.
      return breach.what();
    }
  }
  return std::nullopt;
}

// Two frames on one lane, started at 100 and 5000 µs, so the first is over at 1300 µs before the
// second begins. The closing records must come in this order, with the engine's end before the
// render's end.
TEST(RunJudgeTest, TakesARunInOrderAndHandsOnItsFactsAndFrames) {
  Heard heard;
  const std::optional<std::string> breach =
      Judge(Joined({SetUpRecords(),
                    Frame(1, 0, 0, 100),
                    Frame(2, 1, 0, 5000),
                    {hostsim::PaceRecord{}, hostsim::EngineEndsRecord{},
                     hostsim::RenderEndsRecord{}, hostsim::SetDownRecord{}, hostsim::EndRecord{}}}),
            heard, {.frames = 2, .threads = 1});
  ASSERT_FALSE(breach) << *breach;
  // The exact list also shows what is not handed on as a fact: the engine's beginning and end, its
  // stages, and the lane, pass, event and frame records.
  EXPECT_THAT(heard.facts,
              ::testing::ElementsAre("hello", "module", "about", "setup", "parameters", "parameter",
                                     "render begins", "pace", "render ends", "set-down", "end"));
  EXPECT_THAT(heard.frames, ::testing::ElementsAre(0, 1));
  ASSERT_EQ(heard.readings.size(), 2U);
  // The second frame stamps at 5000 µs and reads at 6000 µs, which is the 1 ms shown.
  EXPECT_EQ(heard.readings[1].judgement.verdict, hostsim::Verdict::Exact);
  // The frame with index 1 has start frame 2, the number its pass record gave, counted from 1.
  EXPECT_EQ(heard.readings[1].start_frame, 2);
}

// The records come from a plain function pointer, so the lambdas in the table must capture
// nothing, and a case's records are made only when its test runs. The breach is a part of the
// message, not the whole of it.
struct OutOfPlaceCase {
  const char* name;
  std::vector<Record> (*records)();
  const char* breach;
};

// Each case is correct up to the one record at fault, because the judge stops at the first breach
// and an earlier slip would give another message.
const OutOfPlaceCase OUT_OF_PLACE[] = {
    {"nothing_before_hello", [] { return std::vector<Record>{hostsim::ModuleRecord{}}; },
     "a module record where the first record, hello was due"},
    {"an_end_before_hello", [] { return std::vector<Record>{hostsim::EndRecord{}}; },
     "an end record where the first record, hello was due"},
    {"a_second_module",
     [] {
       return std::vector<Record>{hostsim::HelloRecord{}, hostsim::ModuleRecord{},
                                  hostsim::ModuleRecord{}};
     },
     "a module record where PF_Cmd_ABOUT was due"},
    {"another_form", [] { return std::vector<Record>{hostsim::HelloRecord{.format = 7}}; },
     "records of form 7"},
    {"parameters_that_do_not_add_up",
     [] {
       std::vector<Record> records = SetUpRecords();
       // Set-up still declares one parameter, so the engine's beginning arrives where parameter 1
       // is due.
       records.erase(records.begin() + 5);  // the one parameter
       return records;
     },
     "an engine begins record where parameter 1 of the 1 set-up declared was due"},
    {"a_render_before_its_parameters",
     [] {
       std::vector<Record> records = SetUpRecords();
       // Removes indices 5 to 9, so the render's beginning follows the declared count of 1
       // directly, with 0 parameters seen.
       records.erase(records.begin() + 5, records.begin() + 10);  // the parameter, the model
       return records;
     },
     "the render began after 0 of the 1 parameters set-up declared"},
    {"a_frame_beyond_the_run",
     [] {
       // The default shape has 3 frames, with indices 0 to 2. Index 3 is the first beyond them,
       // and the message counts it from 1 as frame 4.
       return Joined({SetUpRecords(), {hostsim::FrameRecord{.frame = 3}}});
     },
     "the end of frame 4, beyond the run's 3"},
    {"a_frame_twice",
     [] {
       // Frame() already closes with a FrameRecord for frame 0, so the extra one is the second.
       return Joined({SetUpRecords(), Frame(1, 0, 0, 100), {hostsim::FrameRecord{.frame = 0}}});
     },
     "which was reported already"},
    {"a_lane_the_run_has_not",
     [] {
       // The model is set up with one lane, so lane 0 is the only one it has and 1 is the nearest
       // number out of range.
       return Joined({SetUpRecords(), {hostsim::LaneRecord{.lane = 1, .busy = true, .at = At(0)}}});
     },
     "lane 1 of a render model of 1 lane(s)"},
    {"a_lane_busy_twice",
     [] {
       return Joined({SetUpRecords(),
                      {hostsim::LaneRecord{.busy = true, .at = At(0)},
                       hostsim::LaneRecord{.busy = true, .at = At(1)}}});
     },
     "lane 0 said to be busy twice"},
    {"a_stage_out_of_its_order",
     [] {
       // Stages 0 to 2 are named in the set-up records, so the next number due is 3.
       return Joined({SetUpRecords(), {hostsim::StageRecord{.stage = 7}}});
     },
     "stage 7 named where stage 3 was due"},
    {"an_event_of_no_open_pass",
     [] {
       // Stage 1 is a named one, which leaves the unopened pass as the only thing wrong.
       return Joined({SetUpRecords(), {hostsim::EventRecord{.pass = 4, .stage = 1}}});
     },
     "an event of pass 4, which is not open"},
    {"an_event_of_a_stage_never_named",
     [] {
       // The pass is opened first, so the event gets past the check of its pass and fails on its
       // stage.
       return Joined(
           {SetUpRecords(),
            {hostsim::PassBeginsRecord{.pass = 1}, hostsim::EventRecord{.pass = 1, .stage = 9}}});
     },
     "an event of stage 9, of 3 named"},
    {"times_that_run_backwards",
     [] {
       // Pass and stage are both in order here. Only the end, 3 µs before the beginning, is wrong.
       return Joined({SetUpRecords(),
                      {hostsim::PassBeginsRecord{.pass = 1},
                       hostsim::EventRecord{.pass = 1, .stage = 1, .begin = At(5), .end = At(2)}}});
     },
     "an event whose times run backwards"},
    {"a_reading_of_a_start",
     [] {
       // Stage 1 is the Start, and Info text belongs to a Stop's event.
       return Joined({SetUpRecords(),
                      {hostsim::PassBeginsRecord{.pass = 1},
                       hostsim::EventRecord{.pass = 1, .stage = 1, .has_info = true}}});
     },
     "an event of Start that no such stage makes"},
    {"a_scenario_record_in_a_timing_run",
     [] {
       return Joined({SetUpRecords(), {hostsim::NoRenderRecord{}}});
     },
     "a no render record in a timing run"},
    {"an_end_of_no_exit_status",
     [] {
       // The end may follow hello directly, as the next case shows with its default status, so
       // here the status alone is the breach.
       return std::vector<Record>{hostsim::HelloRecord{}, hostsim::EndRecord{.status = 42}};
     },
     "the run's end with status 42, which the exit statuses do not have"},
    {"a_record_after_the_end",
     [] {
       return std::vector<Record>{hostsim::HelloRecord{}, hostsim::EndRecord{},
                                  hostsim::AboutRecord{}};
     },
     "an about record after the run's end"},
    {"the_render_ended_with_a_model_open",
     [] {
       // The set-up records open the model with the engine's beginning, and no EngineEndsRecord
       // closes it before the render's end.
       return Joined({SetUpRecords(), {hostsim::RenderEndsRecord{}}});
     },
     "the render ended with a render model still open"},
};

class OutOfPlaceTest : public ::testing::TestWithParam<OutOfPlaceCase> {};

TEST_P(OutOfPlaceTest, IsABreachThatSaysWhat) {
  Heard heard;
  const std::optional<std::string> breach = Judge(GetParam().records(), heard);
  // Stops the test when no breach came, since the next line reads the optional's value.
  ASSERT_TRUE(breach.has_value()) << "taken";
  EXPECT_THAT(*breach, HasSubstr(GetParam().breach));
}

// The case names become part of the test names, so each must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Records, OutOfPlaceTest, ::testing::ValuesIn(OUT_OF_PLACE),
                         [](const auto& test) { return std::string(test.param.name); });

// A thread that never returns from its render (a loop in the module's
// code) holds up every reading taken after that render began. They wait
// only so long: memory stays flat, and the first is judged without it.
TEST(RunJudgeTest, AReadingWaitsOnlySoLongForAnotherThreadsRender) {
  Heard heard;
  // Ten more frames than may wait, so some readings must be pushed out before the records end.
  const auto frames = static_cast<long>(hostsim::MAX_WAITING + 10);
  // Lane 1 becomes busy at 0 µs, before the first reading at 1100 µs, and no record ever says it
  // is free again.
  std::vector<Record> records =
      Joined({SetUpRecords(2), {hostsim::LaneRecord{.lane = 1, .busy = true, .at = At(0)}}});
  // Starts lie 2000 µs apart and a frame takes up 1210 µs, so lane 0 is free again before each
  // next frame. Pass numbers run from 1 and don't repeat.
  for (long frame = 0; frame < frames; ++frame) {
    std::vector<Record> one =
        Frame(static_cast<hostsim::PassId>(frame + 1), frame, 0, 100 + 2000 * frame);
    records.insert(records.end(), one.begin(), one.end());
  }
  const std::optional<std::string> breach =
      Judge(records, heard, hostsim::RunShape{.frames = frames, .threads = 2});
  ASSERT_FALSE(breach) << *breach;
  ASSERT_FALSE(heard.readings.empty()) << "no reading waits for ever";
  // Of MAX_WAITING + 10 readings, 10 are let go if MAX_WAITING may wait at once, and 11 if one is
  // let go as soon as that number is reached. More would mean that readings are judged too early.
  EXPECT_LE(heard.readings.size(), 11U) << "the others wait still";
  EXPECT_THAT(heard.readings.front().judgement.note,
              HasSubstr("judged while a render of another thread that began before its reading "
                        "had not returned"));
  // The oldest reading is let go first, so frames are still handed on in order.
  EXPECT_EQ(heard.frames.front(), 0);
}

struct ShownCase {
  const char* line2;
  std::optional<double> value;  // none: no number; NaN: a NaN
  const char* text;
};

constexpr double INF = std::numeric_limits<double>::infinity();

// The text is the number as the line wrote it, without leading spaces or the unit: a comma or a
// plus sign stays. A number too large for a double, such as 1e309, becomes an infinity, and one
// too small, such as 1e-400, becomes 0. A line with no digits, or with two signs, has no value.
const ShownCase SHOWN[] = {
    {"6.432416000(msec)", 6.432416, "6.432416000"},
    {"-1000.000000000(msec)", -1000.0, "-1000.000000000"},
    {"0,500000000(msec)", 0.5, "0,500000000"},
    {"+2.5(msec)", 2.5, "+2.5"},
    {"  3(msec)", 3.0, "3"},
    {"nan(msec)", std::numeric_limits<double>::quiet_NaN(), "nan"},
    {"1e309(msec)", INF, "1e309"},
    {"-1e309(msec)", -INF, "-1e309"},
    {"1e-400(msec)", 0.0, "1e-400"},
    {"-1e300(msec)", -1e300, "-1e300"},
    {"(msec)", std::nullopt, ""},
    {"+-1(msec)", std::nullopt, ""},
    {"", std::nullopt, ""},
};

class ShownNumberTest : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownNumberTest, ReadsTheSameUnderAnyLocale) {
  const hostsim::InfoText info{"Processing time", GetParam().line2};
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    // Where the decimal-comma locale is not installed, the C locale's run stands.
    const std::string was = std::setlocale(LC_ALL, nullptr);
    // The former locale's name was copied into a string beforehand, because this call may
    // overwrite the buffer that setlocale returned.
    std::setlocale(LC_ALL, locale);
    const hostsim::ShownNumber shown = hostsim::ReadingOf(info);
    // Restored before the checks, since a failing ASSERT returns from the test at once and would
    // leave the locale changed for later tests.
    std::setlocale(LC_ALL, was.c_str());
    SCOPED_TRACE(locale);
    ASSERT_EQ(shown.value.has_value(), GetParam().value.has_value());
    if (!shown.value) {
      continue;
    }
    // A NaN is unequal even to itself, so the equality check below would fail for it.
    if (std::isnan(*GetParam().value)) {
      EXPECT_TRUE(std::isnan(*shown.value));
    } else {
      EXPECT_EQ(*shown.value, *GetParam().value);
    }
    // Holds for NaN and both infinities too: they have a value, but not a finite one.
    EXPECT_EQ(shown.finite(), std::isfinite(*GetParam().value));
    EXPECT_EQ(shown.text, GetParam().text);
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, ShownNumberTest, ::testing::ValuesIn(SHOWN));

}  // namespace
}  // namespace timepiece_test
