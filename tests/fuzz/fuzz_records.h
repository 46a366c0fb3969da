// What the fuzz target of the records (records_fuzz.cpp) and the maker of
// its seeds (record_seeds.cpp) share: the form of an input, and the run of
// one input through the watching process's own reader, judge and report.
//
// An input is SHAPE_BYTES that say what run the records are of, then the
// bytes a reader took out of the channel: batches, as
// hostsim/record/channel.h lays them out, written by WRITER_PROCESS.
//   byte 0   what is asked for: a scenario (bit 0), the CSV (bit 1), the
//            chart (bit 2), the timeline (bit 3), no line a frame (bit 4)
//   byte 1   a timing run's render threads, less one, of 8 (1 to 8)
//   byte 2   a timing run's frames, less one (1 to 256)
//   byte 3   which scenario, of hostsim::Scenarios()
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace timepiece_fuzz {

// The process every input's batches say they come from, and their hello too.
inline constexpr std::int64_t WRITER_PROCESS = 4242;

inline constexpr std::size_t SHAPE_BYTES = 4;
inline constexpr std::size_t MOST_THREADS = 8;
inline constexpr long MOST_FRAMES = 256;

// The run an input's records are of, and the outputs asked for.
struct Shape {
  bool scenario = false;
  std::size_t scenario_index = 0;
  long frames = 24;
  std::size_t threads = 1;
  bool csv = true;
  bool svg = true;
  bool trace = false;
  bool quiet = false;
};

// The shape as an input's first bytes say it; bytes missing count as 0.
Shape ShapeOf(std::span<const std::uint8_t> input);
// The first bytes of an input of `shape` (a shape beyond the bounds above
// is held to them).
std::vector<std::uint8_t> ShapeBytes(const Shape& shape);

// How an input ended in the watching process.
struct Outcome {
  std::optional<std::string> breach{};   // what the reader or the judge found wrong
  std::uint64_t records = 0;             // the records read
  std::optional<std::int32_t> status{};  // the end record's, when it came
  bool finished = false;                 // the run got through: its outputs were ended
  bool failed = false;                   // the report found the run failed
  std::string report;                    // what the report printed
  std::string csv, svg, trace;           // the outputs, as written
};

// Points the report's stream (hostsim::ReportStream) at memory of its own
// and the messages' stream at the null device, once, before any input;
// standard output and standard error stay as they were.
void CaptureReport();

// One input through hostsim::RecordReader -> hostsim::RunJudge ->
// hostsim::RunReport with outputs in memory, as the watching process reads
// a run (hostsim/cli/runs.cpp). Aborts, saying why on standard error, when
// the outcome breaks what the watching process promises: every input ends
// as records accepted or as one breach, said in one printable line; nothing
// else escapes; a report and outputs that hold no control character but
// line breaks.
Outcome JudgeInput(std::span<const std::uint8_t> input);

}  // namespace timepiece_fuzz
