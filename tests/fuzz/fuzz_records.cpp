#include "fuzz_records.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <utility>

#include "hostsim/base/streams.h"
#include "hostsim/base/text.h"
#include "hostsim/judge/judge.h"
#include "hostsim/record/record_reader.h"
#include "hostsim/render/scenarios.h"
#include "hostsim/report/output_sink.h"
#include "hostsim/report/run_report.h"

namespace timepiece_fuzz {

namespace {

// The memory the report's stream writes into, once CaptureReport made it.
int report_memory = -1;

[[noreturn]] void Broken(const std::string& why) {
  std::fprintf(stderr, "records_fuzz: %s\n", why.c_str());
  std::fflush(stderr);
  std::abort();
}

// An output file, in memory; it takes nothing once closed.
class MemorySink : public hostsim::OutputSink {
 public:
  void Write(std::string_view more) override {
    if (closed) {
      Broken("an output was written after it was closed");
    }
    text += more;
  }
  void Close() override { closed = true; }

  std::string text;
  bool closed = false;
};

// Text the watching process writes whatever the module's process said: no
// control character but the line break, which PrintableText and the
// outputs' own quoting leave out.
void CheckText(const std::string& what, const std::string& text) {
  const auto bad = std::find_if(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\n') || byte == 0x7f;
  });
  if (bad != text.end()) {
    Broken(what + " holds the control character " +
           std::to_string(static_cast<unsigned char>(*bad)) + " at byte " +
           std::to_string(bad - text.begin()));
  }
}

// The CSV's records, as RFC 4180 reads them (the module's Info text is in
// it as it drew it, quoted where it must be); each must have as many fields
// as the header. How many records it holds, the header's included.
long CsvRecords(const std::string& csv) {
  long records = 0;
  std::size_t fields = 0;
  std::size_t header_fields = 0;
  std::size_t at = 0;
  while (at < csv.size()) {
    ++fields;
    if (csv[at] == '"') {
      for (++at;; ++at) {
        if (at >= csv.size()) {
          Broken("the CSV ends in a quoted field");
        }
        if (csv[at] == '"' && (at + 1 >= csv.size() || csv[at + 1] != '"')) {
          ++at;
          break;
        }
        at += csv[at] == '"' ? 1 : 0;
      }
    } else {
      const std::size_t begin = at;
      at = std::min(csv.find_first_of(",\n", at), csv.size());
      if (csv.find('"', begin) < at) {
        Broken("the CSV has a quote in a field not quoted");
      }
    }
    if (at >= csv.size() || csv[at] != ',') {
      if (at >= csv.size() || csv[at] != '\n') {
        Broken("the CSV's record " + std::to_string(records + 1) + " does not end in a line break");
      }
      header_fields = records == 0 ? fields : header_fields;
      if (fields != header_fields) {
        Broken("the CSV's record " + std::to_string(records + 1) + " has " +
               std::to_string(fields) + " fields, its header " + std::to_string(header_fields));
      }
      ++records;
      fields = 0;
    }
    ++at;
  }
  return records;
}

// What the report printed for this input, taken out of its memory.
std::string TakeReport() {
  if (!hostsim::FlushReport()) {
    Broken("the report could not be written: " + hostsim::ReportFailure());
  }
  if (report_memory < 0) {
    return {};
  }
  struct stat size {};
  fstat(report_memory, &size);
  std::string text(static_cast<std::size_t>(size.st_size), '\0');
  if (pread(report_memory, text.data(), text.size(), 0) != size.st_size) {
    Broken("the report's memory could not be read");
  }
  // The stream and this descriptor share one offset: both go back to the start.
  if (ftruncate(report_memory, 0) != 0 || std::fseek(hostsim::ReportStream(), 0, SEEK_SET) != 0) {
    Broken("the report's memory could not be emptied");
  }
  return text;
}

hostsim::ReportSettings SettingsOf(const Shape& shape) {
  hostsim::ReportSettings settings{.frames = shape.frames, .report = {.quiet = shape.quiet}};
  settings.timing.threads = shape.threads;
  settings.timing.width = 160;
  settings.timing.height = 90;
  if (shape.scenario) {
    settings.scenario = std::string(hostsim::Scenarios()[shape.scenario_index].name);
  }
  return settings;
}

// What must hold of any input's outcome.
void CheckOutcome(const Shape& shape, const Outcome& outcome) {
  if (outcome.breach) {
    if (outcome.breach->empty()) {
      Broken("the reading stopped at a breach that says nothing");
    }
    if (hostsim::PrintableText(*outcome.breach) != *outcome.breach) {
      Broken("a breach that is no printable line: " + hostsim::PrintableText(*outcome.breach));
    }
    if (outcome.finished) {
      Broken("a run stopped at a breach ended its outputs");
    }
  }
  CheckText("the report", outcome.report);
  const long csv_records = CsvRecords(outcome.csv);
  CheckText("the chart", outcome.svg);
  CheckText("the timeline", outcome.trace);
  // A timing run that passed showed every frame: a row each, below the header.
  if (outcome.finished && !outcome.failed && outcome.status == 0 && !shape.scenario && shape.csv) {
    const long rows = csv_records - 1;
    if (rows != shape.frames) {
      Broken("a timing run of " + std::to_string(shape.frames) + " frames passed with " +
             std::to_string(rows) + " rows in its CSV");
    }
  }
}

}  // namespace

Shape ShapeOf(std::span<const std::uint8_t> input) {
  std::uint8_t first[SHAPE_BYTES]{};
  std::copy_n(input.begin(), std::min(input.size(), SHAPE_BYTES), first);
  return Shape{.scenario = (first[0] & 1) != 0,
               .scenario_index = first[3] % hostsim::Scenarios().size(),
               .frames = first[2] % MOST_FRAMES + 1,
               .threads = first[1] % MOST_THREADS + 1,
               .csv = (first[0] & 2) != 0,
               .svg = (first[0] & 4) != 0,
               .trace = (first[0] & 8) != 0,
               .quiet = (first[0] & 16) != 0};
}

std::vector<std::uint8_t> ShapeBytes(const Shape& shape) {
  const auto bit = [](bool on, int place) {
    return static_cast<std::uint8_t>(on ? 1 << place : 0);
  };
  return {static_cast<std::uint8_t>(bit(shape.scenario, 0) | bit(shape.csv, 1) | bit(shape.svg, 2) |
                                    bit(shape.trace, 3) | bit(shape.quiet, 4)),
          static_cast<std::uint8_t>((std::clamp<std::size_t>(shape.threads, 1, MOST_THREADS) - 1)),
          static_cast<std::uint8_t>(std::clamp<long>(shape.frames, 1, MOST_FRAMES) - 1),
          static_cast<std::uint8_t>(shape.scenario_index % hostsim::Scenarios().size())};
}

void CaptureReport() {
  if (report_memory >= 0) {
    return;
  }
  // TakeStandardStreams takes descriptors of its own of whatever 1 and 2
  // are: for that moment, the memory and the null device.
  report_memory = memfd_create("report", MFD_CLOEXEC);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const int output = dup(1);
  const int error = dup(2);
  if (report_memory < 0 || null < 0 || output < 0 || error < 0 || dup2(report_memory, 1) < 0 ||
      dup2(null, 2) < 0) {
    Broken("cannot point the report at memory");
  }
  hostsim::TakeStandardStreams();
  dup2(output, 1);
  dup2(error, 2);
  close(output);
  close(error);
  close(null);
}

Outcome JudgeInput(std::span<const std::uint8_t> input) {
  const Shape shape = ShapeOf(input);
  const std::span<const std::uint8_t> batches = input.subspan(std::min(input.size(), SHAPE_BYTES));
  MemorySink csv;
  MemorySink svg;
  MemorySink trace;
  Outcome outcome;
  try {
    hostsim::RunReport report(SettingsOf(shape),
                              hostsim::OutputSinks{.csv = shape.csv ? &csv : nullptr,
                                                   .svg = shape.svg ? &svg : nullptr,
                                                   .trace = shape.trace ? &trace : nullptr});
    hostsim::RunJudge judge(hostsim::RunShape{.scenario = shape.scenario,
                                              .frames = shape.frames,
                                              .threads = shape.scenario ? 1 : shape.threads},
                            report);
    hostsim::RecordReader reader(WRITER_PROCESS);
    outcome.breach =
        reader.Read(batches, [&judge](hostsim::Record&& record) { judge.Take(std::move(record)); });
    outcome.records = reader.records();
    if (judge.end()) {
      outcome.status = judge.end()->status;
      // The end's line is what timepiece-host says last, on one line.
      if (hostsim::PrintableText(judge.end()->line) != judge.end()->line) {
        Broken("the run's end says a line that is no printable line: " +
               hostsim::PrintableText(judge.end()->line));
      }
    }
    // As the watching process concludes a run that got through (runs.cpp).
    if (!outcome.breach && outcome.status && (*outcome.status == 0 || *outcome.status == 1)) {
      outcome.failed = report.failed();
      outcome.finished = report.FinishOutputs();
      if (!outcome.finished) {
        Broken("outputs in memory could not be written: " + report.write_failure().value_or(""));
      }
      for (const MemorySink* output : {&csv, &svg, &trace}) {
        if (!output->text.empty() && !output->closed) {
          Broken("a run that got through left an output open");
        }
      }
    }
  } catch (const std::exception& escaped) {
    Broken(std::string("an exception escaped the reading of the records: ") + escaped.what());
  } catch (...) {
    Broken("something that is no exception escaped the reading of the records");
  }
  outcome.report = TakeReport();
  outcome.csv = std::move(csv.text);
  outcome.svg = std::move(svg.text);
  outcome.trace = std::move(trace.text);
  CheckOutcome(shape, outcome);
  return outcome;
}

}  // namespace timepiece_fuzz
