// Makes the seeds of the fuzz target of the records: real runs played in
// this process through the module (hostsim::PlayRun, as timepiece-host's
// module process plays them), each batch copied as the reader takes it out
// of the channel, and a few runs made by hand from them that reach what
// real runs do not. Each seed is the run's shape, then its bytes
// (fuzz_records.h), in a file named after the run. Before it is written,
// each goes through the fuzz target's own judging, and must end as it says
// here: a real run's records are accepted whole. FOLDER is made anew.
//   record_seeds FOLDER MODULE CRASHING_MODULE HOSTILE_MODULE
// MODULE is PravonTimepiece; CRASHING_MODULE, which TIMEPIECE_RETURN makes
// fail a render (tests/support/crashing_module.cpp), gives the failing
// frames; HOSTILE_MODULE, which TIMEPIECE_HOSTILE makes draw a reading that is
// no number (tests/support/hostile_module.cpp), the readings no Start explains.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_records.h"
#include "hostsim/play/play.h"
#include "hostsim/record/channel.h"
#include "hostsim/record/record_reader.h"
#include "hostsim/record/recorder.h"
#include "hostsim/render/scenarios.h"

namespace {

using timepiece_fuzz::Shape;
using timepiece_fuzz::WRITER_PROCESS;
using Bytes = std::vector<std::uint8_t>;

// What `play` records, batch by batch, as a reader takes it out of the channel.
Bytes Recorded(const std::function<void(hostsim::Recorder&)>& play) {
  auto memory = std::make_unique<hostsim::ChannelMemory>();
  hostsim::ChannelReader reader(*memory);
  Bytes bytes;
  std::vector<unsigned char> taken;
  hostsim::ChannelWriter writer(*memory, [&] {
    std::string problem;
    if (!reader.Take(taken, problem)) {
      throw std::runtime_error("the channel: " + problem);
    }
    bytes.insert(bytes.end(), taken.begin(), taken.end());
  });
  hostsim::Recorder recorder(writer, WRITER_PROCESS);
  play(recorder);
  recorder.Flush();
  return bytes;
}

// A run's records, read back.
std::vector<hostsim::Record> RecordsOf(const Bytes& bytes) {
  std::vector<hostsim::Record> records;
  hostsim::RecordReader reader(WRITER_PROCESS);
  if (const std::optional<std::string> breach = reader.Read(
          bytes, [&records](hostsim::Record&& record) { records.push_back(std::move(record)); })) {
    throw std::runtime_error("a real run's records do not read: " + *breach);
  }
  return records;
}

// Records written again, one batch each, so that batches of one record are seeds too.
Bytes Written(const std::vector<hostsim::Record>& records) {
  return Recorded([&records](hostsim::Recorder& recorder) {
    for (const hostsim::Record& record : records) {
      std::visit([&recorder](const auto& kind) { recorder.Put(kind); }, record);
      recorder.Flush();
    }
  });
}

struct Seed {
  std::string name;
  Shape shape;
  Bytes bytes;
  bool breach = false;  // it must end as a breach; otherwise as records accepted
};

class Seeds {
 public:
  Seeds(std::filesystem::path into, std::filesystem::path real, std::filesystem::path crashing,
        std::filesystem::path hostile)
      : folder(std::move(into)),
        module(std::move(real)),
        crashing_module(std::move(crashing)),
        hostile_module(std::move(hostile)) {}

  // A timing run of the module, as the command line would ask for it.
  Bytes Timing(const Shape& shape, const hostsim::TimingOptions& timing,
               const std::filesystem::path& file) const {
    hostsim::PlayOptions options{.module = file, .frames = shape.frames, .timing = timing};
    options.timing.threads = shape.threads;
    options.timing.width = 160;
    options.timing.height = 90;
    options.timing.radius = 2;
    options.timeline = shape.trace;
    return Recorded([&options](hostsim::Recorder& recorder) {
      hostsim::PlayRun(options, recorder, WRITER_PROCESS);
    });
  }

  Bytes Scenario(const Shape& shape) const {
    hostsim::PlayOptions options{
        .module = module,
        .scenario = std::string(hostsim::Scenarios()[shape.scenario_index].name),
        .timeline = shape.trace};
    options.scenario_settings.effect_ms = 0.5;
    return Recorded([&options](hostsim::Recorder& recorder) {
      hostsim::PlayRun(options, recorder, WRITER_PROCESS);
    });
  }

  void Add(Seed seed) {
    Bytes input = timepiece_fuzz::ShapeBytes(seed.shape);
    input.insert(input.end(), seed.bytes.begin(), seed.bytes.end());
    const timepiece_fuzz::Outcome outcome = timepiece_fuzz::JudgeInput(input);
    const std::string ended = outcome.breach   ? "breach: " + *outcome.breach
                              : outcome.status ? "status " + std::to_string(*outcome.status)
                                               : std::string("no end");
    std::printf("%-36s %8zu bytes %6llu records  %s\n", seed.name.c_str(), input.size(),
                static_cast<unsigned long long>(outcome.records), ended.c_str());
    if (outcome.breach.has_value() != seed.breach || (!seed.breach && !outcome.status)) {
      throw std::runtime_error("seed " + seed.name + " should end " +
                               (seed.breach ? "as a breach" : "as records accepted, with an end"));
    }
    std::ofstream file(folder / seed.name, std::ios::binary);
    file.write(reinterpret_cast<const char*>(input.data()),
               static_cast<std::streamsize>(input.size()));
    if (!file.flush()) {
      throw std::runtime_error("cannot write " + (folder / seed.name).string());
    }
    ++made;
  }

  void MakeAll();

  std::filesystem::path folder;
  std::filesystem::path module;
  std::filesystem::path crashing_module;
  std::filesystem::path hostile_module;
  int made = 0;
};

// A module that reads its settings from the environment, for one run.
class Setting {
 public:
  Setting(const char* name, const char* value) : variable(name) { setenv(name, value, 1); }
  ~Setting() { unsetenv(variable); }
  Setting(const Setting&) = delete;
  Setting& operator=(const Setting&) = delete;
  Setting(Setting&&) = delete;
  Setting& operator=(Setting&&) = delete;

 private:
  const char* variable;
};

// What the Stop shows, by frame, in a run made by hand: every form of number
// the judge reads, and some that are none.
constexpr const char* SHOWN[] = {
    "6,432416000(msec)",
    "1e309(msec)",
    "-1e309(msec)",
    "nan(msec)",
    "-3.5(msec)",
    "1e-400(msec)",
    "+7(msec)",
    " \t12.5(msec)",
    "(msec)",
    "-",
    "0x1p3(msec)",
    "",
};

void Seeds::MakeAll() {
  const hostsim::TimingOptions blur{};
  hostsim::TimingOptions span = blur;
  span.lock = hostsim::LockRule::Span;
  hostsim::TimingOptions sequential = blur;
  sequential.order = hostsim::Order::Sequential;
  sequential.lock = hostsim::LockRule::Instance;

  const Shape one{.threads = 1};
  const Shape four{.threads = 4};
  const Bytes one_thread = Timing(one, blur, module);
  Add({"timing-1-thread", one, one_thread});
  Add({"timing-4-threads", four, Timing(four, blur, module)});
  const Shape one_traced{.threads = 1, .trace = true};
  const Shape four_traced{.threads = 4, .trace = true};
  Add({"timing-1-thread-timeline", one_traced, Timing(one_traced, blur, module)});
  Add({"timing-4-threads-timeline", four_traced, Timing(four_traced, blur, module)});
  Add({"timing-4-threads-lock-span-timeline", four_traced, Timing(four_traced, span, module)});
  const Shape two_quiet{.frames = 6, .threads = 2, .trace = true, .quiet = true};
  Add({"timing-sequential-lock-instance", two_quiet, Timing(two_quiet, sequential, module)});
  {
    const Setting fail("TIMEPIECE_RETURN", "24:512");
    const Shape three{.frames = 3, .threads = 1, .trace = true};
    Add({"timing-failing-frames", three, Timing(three, blur, crashing_module)});
  }
  {
    const Setting reading("TIMEPIECE_HOSTILE", "reading=nan(msec)");
    const Shape three{.frames = 3, .threads = 2, .trace = true};
    Add({"timing-reading-no-number", three, Timing(three, blur, hostile_module)});
  }
  for (std::size_t i = 0; i < hostsim::Scenarios().size(); ++i) {
    const std::string name(hostsim::Scenarios()[i].name);
    const Shape plain{.scenario = true, .scenario_index = i, .csv = false, .svg = false};
    const Shape traced{
        .scenario = true, .scenario_index = i, .csv = false, .svg = false, .trace = true};
    Add({"scenario-" + name, plain, Scenario(plain)});
    Add({"scenario-" + name + "-timeline", traced, Scenario(traced)});
  }

  // By hand: a run that ends before it renders, and records that end at once.
  const std::vector<hostsim::Record> real = RecordsOf(one_thread);
  Add({"hand-early-end", one,
       Written({real.front(), hostsim::EndRecord{.status = 3, .line = "the module cannot load"}})});
  Add({"hand-end-at-once", one, Written({hostsim::EndRecord{.status = 0}}), true});
  // A set-down that left things behind and broke the host's rules.
  std::vector<hostsim::Record> left = real;
  for (hostsim::Record& record : left) {
    if (auto* set_down = std::get_if<hostsim::SetDownRecord>(&record)) {
      set_down->err = 7;
      set_down->left = {{"a handle of 64 bytes"}, {"the suite 'PF Utility Suite' version 2"}};
      set_down->broken = {{"PF_Cmd_RENDER checked in a parameter twice"}};
      set_down->held = 2;
      set_down->held_bytes = 128;
    }
  }
  Add({"hand-set-down-left-behind", one, Written(left)});
  // Every form of reading the Stop can show, a frame each.
  std::vector<hostsim::Record> shown = real;
  std::size_t stop = 0;
  for (hostsim::Record& record : shown) {
    if (auto* event = std::get_if<hostsim::EventRecord>(&record); event && event->has_info) {
      event->line2 = SHOWN[stop++ % std::size(SHOWN)];
    }
  }
  Add({"hand-readings-of-every-form", Shape{.threads = 1, .trace = true}, Written(shown)});
  // A frame record of the last frame a record can name, far beyond the run's.
  std::vector<hostsim::Record> beyond = real;
  for (hostsim::Record& record : beyond) {
    if (auto* frame = std::get_if<hostsim::FrameRecord>(&record); frame && frame->frame == 23) {
      frame->frame = std::numeric_limits<std::int64_t>::max();
    }
  }
  Add({"hand-frame-beyond-the-run", one, Written(beyond), true});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: record_seeds FOLDER MODULE CRASHING_MODULE HOSTILE_MODULE\n");
    return 2;
  }
  try {
    timepiece_fuzz::CaptureReport();
    std::filesystem::remove_all(argv[1]);
    std::filesystem::create_directories(argv[1]);
    Seeds seeds(argv[1], argv[2], argv[3], argv[4]);
    seeds.MakeAll();
    std::printf("record_seeds: %d seeds in %s\n", seeds.made, argv[1]);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "record_seeds: %s\n", failure.what());
    return 1;
  }
  return 0;
}
