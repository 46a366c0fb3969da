// What the fuzzing of the records found, held: records written as the
// module's process writes them (a Recorder over a channel in memory), read
// by the watching process's RecordReader and judged by its RunJudge, as
// timepiece-host reads a run.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/judge/judge.h"
#include "hostsim/record/channel.h"
#include "hostsim/record/record_reader.h"
#include "hostsim/record/recorder.h"

namespace {

using hostsim::Record;

constexpr std::int64_t WRITER = 77;

// The batches a reader takes out of the channel once `records` are written.
std::vector<unsigned char> Batches(const std::vector<Record>& records) {
  auto memory = std::make_unique<hostsim::ChannelMemory>();
  hostsim::ChannelReader reader(*memory);
  std::vector<unsigned char> bytes;
  std::vector<unsigned char> taken;
  hostsim::ChannelWriter writer(*memory, [&] {
    std::string problem;
    EXPECT_TRUE(reader.Take(taken, problem)) << problem;
    bytes.insert(bytes.end(), taken.begin(), taken.end());
  });
  hostsim::Recorder recorder(writer, WRITER);
  for (const Record& record : records) {
    std::visit([&recorder](const auto& kind) { recorder.Put(kind); }, record);
    recorder.Flush();
  }
  return bytes;
}

// What the judge hands on, kept.
class Kept : public hostsim::JudgeListener {
 public:
  void Fact(const Record& /*record*/) override {}
  void Frame(long frame, hostsim::Reading&& /*reading*/) override { frames.push_back(frame); }
  void Scenario(hostsim::ScenarioResult&& /*result*/) override {}
  std::vector<long> frames;
};

struct Judged {
  std::optional<std::string> breach;
  std::optional<hostsim::EndRecord> end;
  std::vector<long> frames;
};

Judged Judge(const std::vector<Record>& records, const hostsim::RunShape& shape) {
  Kept kept;
  hostsim::RunJudge judge(shape, kept);
  hostsim::RecordReader reader(WRITER);
  Judged judged;
  judged.breach =
      reader.Read(Batches(records), [&judge](Record&& record) { judge.Take(std::move(record)); });
  judged.end = judge.end();
  judged.frames = kept.frames;
  return judged;
}

// A timing run's records up to its render's beginning: one thread, a source,
// a Start and a Stop, no parameters.
std::vector<Record> RunBegins() {
  return {hostsim::HelloRecord{.process = WRITER},
          hostsim::ModuleRecord{.path = "module.so"},
          hostsim::AboutRecord{},
          hostsim::SetupRecord{},
          hostsim::ParametersRecord{.count = 0},
          hostsim::EngineBeginsRecord{.lanes = 1},
          hostsim::StageRecord{.stage = 0, .kind = hostsim::StageKind::Source, .label = "source"},
          hostsim::StageRecord{.stage = 1, .kind = hostsim::StageKind::Start, .label = "Start"},
          hostsim::StageRecord{.stage = 2, .kind = hostsim::StageKind::Stop, .label = "Stop"},
          hostsim::RenderBeginsRecord{.lanes = 1}};
}

// The records of a timing run's end, after its frames.
void RunEnds(std::vector<Record>& records) {
  records.emplace_back(hostsim::EngineEndsRecord{});
  records.emplace_back(hostsim::RenderEndsRecord{});
  records.emplace_back(hostsim::SetDownRecord{});
  records.emplace_back(hostsim::EndRecord{.status = 0});
}

// A time as the records carry it: nanoseconds of the clock.
hostsim::Clock::time_point At(std::int64_t nanoseconds) {
  return hostsim::Clock::time_point(
      std::chrono::duration_cast<hostsim::Clock::duration>(std::chrono::nanoseconds(nanoseconds)));
}

// A time far from any the clock reads made the differences the judge and the
// trace take of times overflow (undefined behaviour): such a time is a
// breach, one within some 146 years of the clock's epoch is not.
TEST(RecordTimes, OnlyTimesTheClockCouldReadAreRead) {
  constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t bound = std::int64_t{1} << 62;
  const struct {
    std::int64_t nanoseconds;
    bool read;
  } cases[] = {
      {0, true},      {1'000'000'000'000, true}, {bound - 1, true}, {-(bound - 1), true},
      {bound, false}, {-bound, false},           {most, false},     {least, false},
  };
  for (const auto& time : cases) {
    SCOPED_TRACE(time.nanoseconds);
    const hostsim::SetupRecord setup{.called = At(0), .returned = At(time.nanoseconds)};
    hostsim::FieldSizer sizer;
    hostsim::SetupRecord::Fields(setup, sizer);
    std::string fields(sizer.size(), '\0');
    hostsim::FieldWriter writer(reinterpret_cast<unsigned char*>(fields.data()));
    hostsim::SetupRecord::Fields(setup, writer);
    std::string problem;
    const std::optional<Record> record =
        hostsim::DecodeRecord(hostsim::TypeOf<hostsim::SetupRecord>(), fields, problem);
    EXPECT_EQ(record.has_value(), time.read) << problem;
    if (!time.read) {
      EXPECT_EQ(problem, "the setup record: a time of " + std::to_string(time.nanoseconds) +
                             " ns, farther from the clock's epoch than any the clock reads");
    }
  }
}

// The same, where the overflow was: an event of a Start that ends at the
// clock's last nanosecond, whose render the judge and the trace measure.
TEST(RecordTimes, AnEventAtTheEndOfTheClockIsABreach) {
  std::vector<Record> records = RunBegins();
  records.emplace_back(hostsim::PassBeginsRecord{.pass = 1, .frame = 1, .step = "frame 1"});
  records.emplace_back(hostsim::EventRecord{.pass = 1,
                                            .stage = 1,
                                            .begin = At(std::numeric_limits<std::int64_t>::min()),
                                            .end = At(std::numeric_limits<std::int64_t>::max())});
  const Judged judged = Judge(records, hostsim::RunShape{.frames = 1});
  ASSERT_TRUE(judged.breach);
  EXPECT_NE(judged.breach->find("farther from the clock's epoch"), std::string::npos)
      << *judged.breach;
}

// A render's end while frames had not been told of (their frame records, or
// the readings their Stops began, never came) left them out of the report,
// and the run passed with fewer frames than it had.
TEST(TimingRunFrames, TheRenderEndsOnlyOnceEveryFrameIsToldOf) {
  const struct {
    const char* what;
    std::vector<hostsim::FrameRecord> frames;
    bool breach;
  } cases[] = {
      {"no frame", {}, true},
      {"frame 1 of 2", {{.frame = 0}}, true},
      {"frame 2 waiting for a reading that never came",
       {{.frame = 0}, {.frame = 1, .stops = 1}},
       true},
      {"both frames", {{.frame = 1}, {.frame = 0}}, false},
  };
  for (const auto& run : cases) {
    SCOPED_TRACE(run.what);
    std::vector<Record> records = RunBegins();
    records.insert(records.end(), run.frames.begin(), run.frames.end());
    RunEnds(records);
    const Judged judged = Judge(records, hostsim::RunShape{.frames = 2});
    EXPECT_EQ(judged.breach.has_value(), run.breach) << judged.breach.value_or("");
    if (run.breach) {
      EXPECT_NE(judged.breach.value_or("").find("(render ends): the render ended with "),
                std::string::npos)
          << judged.breach.value_or("");
      EXPECT_FALSE(judged.end);
    } else {
      EXPECT_EQ(judged.frames, (std::vector<long>{0, 1}));
      EXPECT_TRUE(judged.end);
    }
  }
}

// A frame record beyond the run's frames is a breach, which names the frame
// counted from 1: for the last frame a record can name that count overflowed
// (undefined behaviour), and the breach named a frame below zero.
TEST(TimingRunFrames, AFrameBeyondTheRunIsNamedAsItIs) {
  const struct {
    std::int64_t frame;
    const char* breach;
  } cases[] = {
      {std::numeric_limits<std::int64_t>::max(),
       "the end of frame 9223372036854775808, beyond the run's 2"},
      {2, "the end of frame 3, beyond the run's 2"},
      {-1, "the end of frame 0, before the run's first"},
      {std::numeric_limits<std::int64_t>::min(),
       "the end of frame -9223372036854775807, before the run's first"},
  };
  for (const auto& beyond : cases) {
    SCOPED_TRACE(beyond.frame);
    std::vector<Record> records = RunBegins();
    records.emplace_back(hostsim::FrameRecord{.frame = beyond.frame});
    const Judged judged = Judge(records, hostsim::RunShape{.frames = 2});
    EXPECT_EQ(judged.breach.value_or(""),
              std::string("batch 11, record 1 (frame): ") + beyond.breach);
  }
}

// A breach that quotes the records' own text (here a stage's label) said
// that text's bytes as they were: a line break split timepiece-host's one
// line in two, other bytes reached the terminal.
TEST(RecordBreaches, ABreachIsOnePrintableLineWhateverTheRecordsSay) {
  std::vector<Record> records = RunBegins();
  records.insert(records.begin() + 9, hostsim::StageRecord{.stage = 3,
                                                           .kind = hostsim::StageKind::Effect,
                                                           .label = "blur\nfaked line\x1b[2J"});
  records.emplace_back(hostsim::PassBeginsRecord{.pass = 1, .frame = 1, .step = "frame 1"});
  records.emplace_back(hostsim::EventRecord{.pass = 1, .stage = 3, .pre_render = true});
  const Judged judged = Judge(records, hostsim::RunShape{.frames = 1});
  ASSERT_TRUE(judged.breach);
  EXPECT_EQ(*judged.breach,
            "batch 13, record 1 (event): an event of blur\\x0Afaked line\\x1B[2J that no such "
            "stage makes");
}

// The run's end gives timepiece-host's last line: said in one printable
// line whatever bytes the records gave it, its status kept.
TEST(RecordBreaches, TheRunsEndIsSaidInOnePrintableLine) {
  const Judged judged = Judge({hostsim::HelloRecord{.process = WRITER},
                               hostsim::EndRecord{.status = 3, .line = "cannot load\n\tit\x7f"}},
                              hostsim::RunShape{.frames = 1});
  ASSERT_FALSE(judged.breach) << *judged.breach;
  ASSERT_TRUE(judged.end);
  EXPECT_EQ(judged.end->status, 3);
  EXPECT_EQ(judged.end->line, "cannot load\\x0A\\x09it\\x7F");
}

}  // namespace
