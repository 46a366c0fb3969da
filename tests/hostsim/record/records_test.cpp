// The records between the two processes of a run: what the module's process
// writes reads back the same in the watching process, whole and in order,
// however much goes through the bounded channel; and bytes that are no such
// records (written over, cut short, out of their turn, from another process)
// are one breach, which names what is wrong, and nothing after it is read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hostsim/record/channel.h"
#include "hostsim/record/record_reader.h"
#include "hostsim/record/recorder.h"

namespace timepiece_test {
namespace {

using hostsim::Record;
using ::testing::HasSubstr;

// Tests the path a record takes between two processes: a Recorder packs records into batches, a
// ChannelWriter puts the batches into shared ChannelMemory, a ChannelReader takes the bytes out,
// and a RecordReader checks them and hands the records to a callback. The helpers run that path
// within one process, with the writer's process number as a parameter. The damage tests overwrite
// bytes after they leave the channel, so they exercise the RecordReader alone, while the channel
// tests set the shared counts directly. A RecordReader keeps state from one Read to the next, both
// the batch it expects and a breach it has found, so a stream needs one reader from its start.
constexpr std::int64_t WRITER = 4242;

// The bytes of one record of each kind's worth of batches, as a writer in
// process `writer` puts them into a channel, taken out again by a reader.
struct Written {
  // Declared before the bytes and filled by its own initializer, so the channel exists by the time
  // the constructor's body binds a writer and a reader to it.
  std::unique_ptr<hostsim::ChannelMemory> memory = std::make_unique<hostsim::ChannelMemory>();
  std::vector<unsigned char> bytes;

  // Runs the whole path on one thread: the reader takes nothing until the callback and the flush
  // are done. What the callback writes must therefore fit in the channel at once, as nobody makes
  // room meanwhile.
  explicit Written(const std::function<void(hostsim::Recorder&)>& write,
                   std::int64_t writer = WRITER) {
    hostsim::ChannelWriter channel(*memory);
    hostsim::Recorder recorder(channel, writer);
    write(recorder);
    // Sends the batch still being filled; without it the last records would not be in the channel
    // when the reader takes.
    recorder.Flush();
    hostsim::ChannelReader reader(*memory);
    std::string problem;
    // An EXPECT and not an ASSERT, since GoogleTest's fatal assertions return from the function
    // and cannot stand in a constructor.
    EXPECT_TRUE(reader.Take(bytes, problem)) << problem;
  }
};

// Holds both outcomes side by side, because a breach does not undo the records handed on before
// it.
struct ReadBack {
  std::vector<Record> records;
  std::optional<std::string> breach;
};

// Starts a fresh RecordReader, so the bytes must begin with the first batch of a stream. They are
// taken by value, which leaves the caller's copy as it was.
ReadBack Read(std::vector<unsigned char> bytes, std::int64_t writer = WRITER) {
  ReadBack read;
  hostsim::RecordReader reader(writer);
  read.breach = reader.Read(bytes, [&read](Record&& record) { read.records.push_back(record); });
  return read;
}

// A record of every kind with fields unlike their defaults.
std::vector<Record> OneOfEach() {
  const auto at = [](long ns) { return hostsim::Clock::time_point(std::chrono::nanoseconds(ns)); };
  hostsim::EventRecord event{.pass = 7,
                             .lane = 3,
                             .stage = 2,
                             .pre_render = true,
                             .begin = at(100),
                             .end = at(250),
                             .err = 516,
                             .stamp_from = at(110),
                             .stamp_to = at(120),
                             .has_reading = true,
                             .reading_from = at(130),
                             .reading_to = at(140),
                             .has_info = true,
                             .line1 = "Processing time",
                             .line2 = "0,5(msec) \xff\x01"};
  event.calls.push_back(hostsim::CallEntry{.call = hostsim::HostCall::Strcpy,
                                           .lock_let_go = true,
                                           .began = at(111),
                                           .lock_wanted = at(112),
                                           .returned = at(113)});
  hostsim::SetDownRecord set_down{.err = 3, .held = 2, .held_bytes = 16};
  set_down.left.push_back({"handle #1 of 8 bytes was left over"});
  set_down.broken.push_back({"a rule"});
  // The property list gives its length, 6, because its first byte is a NUL: built from the literal
  // alone, the string would end there and be empty. The order here need not be that of the
  // variant's alternatives, as the test compares each record with the one sent at the same place.
  return {
      hostsim::HelloRecord{.process = WRITER, .counter_read_ns = 27.5},
      hostsim::ModuleRecord{.path = "/m/\xce\xa9.so", .property_list = std::string("\0\1PiPL", 6)},
      hostsim::AboutRecord{.err = 0, .text = "About\rtext"},
      hostsim::SetupRecord{.version = 0x80601, .out_flags = 0x2000000, .called = at(5)},
      hostsim::ParametersRecord{.count = 2},
      hostsim::ParameterRecord{.index = 1, .type = 7, .name = "Mode", .choices = "Start|Stop"},
      hostsim::RenderBeginsRecord{.lanes = 4, .at = at(9)},
      hostsim::RenderEndsRecord{},
      hostsim::EngineBeginsRecord{.lanes = 2},
      hostsim::EngineEndsRecord{.held = 5},
      hostsim::StageRecord{.stage = 1, .kind = hostsim::StageKind::Composite, .chain = -3},
      hostsim::PassBeginsRecord{.pass = 9, .frame = -1, .step = "frame 1", .rendered = "x"},
      hostsim::CachedRecord{.pass = 9, .stage = 4},
      event,
      hostsim::LaneRecord{.lane = 63, .busy = true, .at = at(77), .held = 1},
      hostsim::PassEndsRecord{.pass = 9, .lane = 1},
      hostsim::FrameRecord{.frame = 99, .err = 4, .stops = 2, .failure = "the render failed"},
      hostsim::FailureRecord{.text = "failed"},
      hostsim::SettingRecord{.line = "one layer"},
      hostsim::NoRenderRecord{.pass = 3, .note = "from the cache", .held = 1},
      hostsim::ResidentRecord{.after_last = true, .bytes = 1 << 20},
      hostsim::PaceRecord{.rendered = 24, .began = at(1), .ended = at(2), .lock_held_ns = 3},
      set_down,
      hostsim::EndRecord{.status = 4, .line = "the module's global set-up failed"},
  };
}

void Put(hostsim::Recorder& recorder, const Record& record) {
  // The visit turns the variant back into its concrete kind, which is what the recorder's Put is
  // given.
  std::visit([&recorder](const auto& kind) { recorder.Put(kind); }, record);
}

// A record's bytes as the writer writes it: two records are equal when these are.
std::string BytesOf(const Record& record) {
  // Goes over the kind's Fields twice, first to add up their size and then to write them. The
  // writer gets a bare pointer and no length, so both passes must go over the same fields or the
  // second would run past the string.
  return std::visit(
      [](const auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        hostsim::FieldSizer sizer;
        Kind::Fields(kind, sizer);
        std::string bytes(sizer.size(), '\0');
        hostsim::FieldWriter writer(reinterpret_cast<unsigned char*>(bytes.data()));
        Kind::Fields(kind, writer);
        return bytes;
      },
      record);
}

TEST(Records, ReadBackAsTheyWereWritten) {
  const std::vector<Record> sent = OneOfEach();
  // A kind added to Record fails here until OneOfEach has a record of it.
  ASSERT_EQ(sent.size(), std::variant_size_v<Record>) << "one record of every kind";
  const Written written([&sent](hostsim::Recorder& recorder) {
    for (const Record& record : sent) {
      Put(recorder, record);
    }
  });
  const ReadBack read = Read(written.bytes);
  // The message is evaluated only when the assertion fails, so the empty optional is not
  // dereferenced on success.
  ASSERT_FALSE(read.breach) << *read.breach;
  ASSERT_EQ(read.records.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    // The kind is compared on its own because BytesOf gives the fields without the record header
    // that carries the type; two kinds with like fields would otherwise pass for each other.
    EXPECT_EQ(read.records[i].index(), sent[i].index()) << "record " << i;
    EXPECT_EQ(BytesOf(read.records[i]), BytesOf(sent[i])) << hostsim::RecordName(sent[i]);
  }
}

TEST(Records, KeepATextOrAListWithinItsBound) {
  // Ten bytes and three lines too many. The reader treats a text length beyond the bound as a
  // breach, so the cut has to happen on the writing side for these to read back at all.
  std::string path(hostsim::PATH_BYTES + 10, 'p');
  std::vector<hostsim::TextLine> lines(hostsim::LINES_PER_LIST + 3, hostsim::TextLine{"x"});
  const Written written([&](hostsim::Recorder& recorder) {
    recorder.Put(hostsim::ModuleRecord{.path = path});
    recorder.Put(hostsim::SetDownRecord{.left = lines});
  });
  const ReadBack read = Read(written.bytes);
  ASSERT_FALSE(read.breach) << *read.breach;
  ASSERT_EQ(read.records.size(), 2U);
  EXPECT_EQ(std::get<hostsim::ModuleRecord>(read.records[0]).path.size(), hostsim::PATH_BYTES);
  EXPECT_EQ(std::get<hostsim::SetDownRecord>(read.records[1]).left.size(), hostsim::LINES_PER_LIST);
}

// Many times what the channel holds, through it with a reader on another
// thread: the writer waits for room, and every record comes, in order.
TEST(Records, GoThroughTheBoundedChannelWholeAndInOrder) {
  auto memory = std::make_unique<hostsim::ChannelMemory>();
  constexpr std::uint64_t RECORDS = 200'000;  // some 12 times the channel's bytes
  // The reader thread changes this and the breach without a lock; the test looks at them only
  // after the join, which makes that sound.
  std::uint64_t next = 0;
  std::optional<std::string> breach;
  std::atomic<bool> written{false};
  std::thread reader_thread([&] {
    hostsim::ChannelReader channel(*memory);
    hostsim::RecordReader reader(WRITER);
    std::vector<unsigned char> bytes;
    for (;;) {
      // Loaded before the Take, not after. If the flag is already set, everything was in the
      // channel before this Take, which then empties it. Loaded afterwards, it could hide records
      // that arrived between the Take and the load, and the loop would end without them.
      const bool last = written.load();
      std::string problem;
      ASSERT_TRUE(channel.Take(bytes, problem)) << problem;
      // The same reader serves every turn of the loop, so the batch numbers are followed across
      // Takes.
      breach = reader.Read(bytes, [&next](Record&& record) {
        EXPECT_EQ(std::get<hostsim::FrameRecord>(record).frame, static_cast<std::int64_t>(next));
        ++next;
      });
      if (breach || last) {
        return;
      }
    }
  });
  {
    hostsim::ChannelWriter channel(*memory);
    hostsim::Recorder recorder(channel, WRITER);
    for (std::uint64_t i = 0; i < RECORDS; ++i) {
      recorder.Put(hostsim::FrameRecord{.frame = static_cast<std::int64_t>(i),
                                        .failure = std::string(30, 'f')});
    }
    // Must come before the flag is set, or the reader could finish without the last, partly filled
    // batch.
    recorder.Flush();
  }
  written = true;
  reader_thread.join();
  EXPECT_FALSE(breach) << *breach;
  EXPECT_EQ(next, RECORDS);
  // Both counts are running totals of bytes, so their difference is what lies in the channel.
  EXPECT_LE(memory->written.load() - memory->taken.load(), hostsim::CHANNEL_BYTES);
}

TEST(Records, AClosedChannelTakesNothingMore) {
  auto memory = std::make_unique<hostsim::ChannelMemory>();
  hostsim::ChannelReader reader(*memory);
  // Closed before the writer is even made: the writer can learn of it only through the shared
  // memory.
  reader.Close();
  hostsim::ChannelWriter writer(*memory);
  const std::vector<unsigned char> batch(100, 1);
  EXPECT_FALSE(writer.Put(batch)) << "a writer does not wait for a reader that reads no more";
  EXPECT_EQ(memory->written.load(), 0U);
}

TEST(Records, ChannelCountsThatCannotBeAreABreach) {
  auto memory = std::make_unique<hostsim::ChannelMemory>();
  hostsim::ChannelReader reader(*memory);
  std::vector<unsigned char> bytes;
  std::string problem;
  // With nothing taken yet, this claims one byte more than the channel can hold, the smallest
  // excess there is.
  memory->written = hostsim::CHANNEL_BYTES + 1;
  EXPECT_FALSE(reader.Take(bytes, problem));
  EXPECT_THAT(problem, HasSubstr("more than the channel holds"));
  auto other = std::make_unique<hostsim::ChannelMemory>();
  hostsim::ChannelReader second(*other);
  other->written = 64;
  // The 64 bytes are no batch, yet the Take succeeds: the channel checks its counts, and what the
  // bytes mean is left to the RecordReader.
  ASSERT_TRUE(second.Take(bytes, problem));
  // The reader has already taken up to 64, so a total of 10 lies behind it.
  other->written = 10;
  EXPECT_FALSE(second.Take(bytes, problem));
  EXPECT_THAT(problem, HasSubstr("went back"));
}

// Where a batch's and a record's fields lie, as channel.h lays them out.
constexpr std::size_t MAGIC = 0;
// Offsets from the start of a batch. The type given to Poke has to match the width of the field at
// each.
constexpr std::size_t VERSION = 4;
constexpr std::size_t LENGTH = 8;
constexpr std::size_t SEQUENCE = 16;
constexpr std::size_t PROCESS = 24;
constexpr std::size_t FIRST_RECORD = hostsim::BATCH_HEADER_BYTES;

// Overwrites as many bytes as Value has, so callers name the type: a plain 5 would be an int and
// change only part of a 64-bit field. The copy works at unaligned offsets; nothing checks that the
// field lies within the bytes.
template <typename Value>
void Poke(std::vector<unsigned char>& bytes, std::size_t at, Value value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

// Two batches: a hello, then a stage record and an about record.
std::vector<unsigned char> TwoBatches() {
  // The explicit flush closes the first batch after the hello; the one in Written closes the
  // second.
  const Written written([](hostsim::Recorder& recorder) {
    recorder.Put(hostsim::HelloRecord{.process = WRITER});
    recorder.Flush();
    recorder.Put(hostsim::StageRecord{.stage = 0, .kind = hostsim::StageKind::Stop});
    recorder.Put(hostsim::AboutRecord{.text = "about"});
  });
  return written.bytes;
}

struct DamagedCase {
  const char* name;
  void (*damage)(std::vector<unsigned char>& bytes);
  const char* breach;        // what the one breach says
  std::size_t records_read;  // the records handed on before it
};

// The second batch begins after the first: a header and one hello record.
std::size_t SecondBatch() {
  hostsim::FieldSizer sizer;
  const hostsim::HelloRecord hello{};
  hostsim::HelloRecord::Fields(hello, sizer);
  return FIRST_RECORD + hostsim::RECORD_HEADER_BYTES + sizer.size();
}

// A batch's header is checked before its records are handed on, so damage to the first batch
// leaves 0 records read and damage to the second leaves 1, the hello. The batch cut short also
// gives 1: its stage record is still whole, but the batch is refused as one.
const DamagedCase DAMAGED[] = {
    {"magic", [](auto& b) { Poke<std::uint32_t>(b, MAGIC, 0x12345678); },
     "batch 1 does not begin as a batch of records does", 0},
    {"version", [](auto& b) { Poke<std::uint16_t>(b, VERSION, 99); }, "is of form 99, not", 0},
    {"turn", [](auto& b) { Poke<std::uint64_t>(b, SecondBatch() + SEQUENCE, 5); },
     "batch 2 came out of its turn: it says it is batch 5", 1},
    {"process", [](auto& b) { Poke<std::int64_t>(b, PROCESS, 77); },
     "comes from process 77, not the module's process 4242", 0},
    {"batch length", [](auto& b) { Poke<std::uint32_t>(b, SecondBatch() + LENGTH, 1U << 30); },
     "batch 2 says it holds 1073741824 bytes of records", 1},
    {"cut short", [](auto& b) { b.resize(b.size() - 3); }, "batch 2 says it holds", 1},
    {"record length",
     [](auto& b) { Poke<std::uint32_t>(b, SecondBatch() + FIRST_RECORD + 4, 1000); },
     "batch 2, record 1 says it holds 1000 bytes, more than the", 1},
    {"record type", [](auto& b) { Poke<std::uint16_t>(b, SecondBatch() + FIRST_RECORD, 500); },
     "batch 2, record 1, a record of type 500, which is no type of the records", 1},
    {"enum",
     // The stage record's kind: after the stage's number.
     [](auto& b) { b[SecondBatch() + FIRST_RECORD + hostsim::RECORD_HEADER_BYTES + 4] = 9; },
     "a field of stage kind holds 9, beyond its last value 4", 1},
    {"text length",
     // The about record's text length: after its header and its error code.
     [](auto& b) {
       hostsim::FieldSizer stage;
       const hostsim::StageRecord empty{};
       hostsim::StageRecord::Fields(empty, stage);
       // Past the batch header come the stage record's header and fields, then the about record's
       // header and its 4-byte error code; there the text length begins. The stage record before
       // it is intact, hence 2 records read.
       Poke<std::uint32_t>(
           b, SecondBatch() + FIRST_RECORD + 2 * hostsim::RECORD_HEADER_BYTES + stage.size() + 4,
           100'000);
     },
     "the about record: a text of 100000 beyond its bound of 256", 2},
    {"size that lies",
     // The stage record says it holds one byte more than its fields, which
     // is then the next record's first.
     [](auto& b) {
       hostsim::FieldSizer stage;
       const hostsim::StageRecord empty{};
       hostsim::StageRecord::Fields(empty, stage);
       // The length lies 4 bytes into the record header, after the type. The fields end one byte
       // before the claimed size, and the record is refused before it is handed on.
       Poke<std::uint32_t>(b, SecondBatch() + FIRST_RECORD + 4,
                           static_cast<std::uint32_t>(stage.size() + 1));
     },
     "the stage record says it holds", 1},
};

class DamagedRecordsTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedRecordsTest, AreOneBreachAndNothingAfterIt) {
  std::vector<unsigned char> bytes = TwoBatches();
  // Shows that the breach below comes from the damage and not from the bytes it was done to.
  ASSERT_FALSE(Read(bytes).breach) << "undamaged, they read";
  GetParam().damage(bytes);
  const ReadBack read = Read(bytes);
  ASSERT_TRUE(read.breach.has_value());
  EXPECT_THAT(*read.breach, HasSubstr(GetParam().breach));
  EXPECT_EQ(read.records.size(), GetParam().records_read);
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedRecordsTest, ::testing::ValuesIn(DAMAGED),
                         [](const auto& test) {
                           std::string name = test.param.name;
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "cut short" becomes "cut_short".
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

TEST(Records, AReaderThatFoundABreachReadsNoMore) {
  std::vector<unsigned char> bytes = TwoBatches();
  Poke<std::uint32_t>(bytes, MAGIC, 0);
  hostsim::RecordReader reader(WRITER);
  std::size_t handed = 0;
  const auto count = [&handed](Record&&) { ++handed; };
  ASSERT_TRUE(reader.Read(bytes, count).has_value());
  // These bytes are undamaged and start again at batch 1, so only the remembered breach can make
  // this fail.
  EXPECT_TRUE(reader.Read(TwoBatches(), count).has_value()) << "the breach stays";
  EXPECT_EQ(handed, 0U);
}

TEST(Records, WhatTheTakerRefusesIsTheBreach) {
  hostsim::RecordReader reader(WRITER);
  const std::optional<std::string> breach = reader.Read(TwoBatches(), [](Record&& record) {
    if (std::holds_alternative<hostsim::StageRecord>(record)) {
      // Read catches this and returns it as the breach, with the place put before the taker's
      // words.
      throw hostsim::RecordBreach("a stage out of its place");
    }
  });
  ASSERT_TRUE(breach.has_value());
  // Records are counted within their batch: the stage is the second record of the stream but
  // record 1 of batch 2.
  EXPECT_EQ(*breach, "batch 2, record 1 (stage): a stage out of its place");
}

}  // namespace
}  // namespace timepiece_test
