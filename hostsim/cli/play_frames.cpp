// A timing run as timepiece-host plays it: the composition described, a line
// and a CSV row a frame, the summary, set-down, and the outputs put in place.
#include <cstdio>
#include <string>
#include <vector>

#include "hostsim/base/text.h"
#include "hostsim/cli/chart.h"
#include "hostsim/cli/crash_report.h"
#include "hostsim/cli/exit_status.h"
#include "hostsim/cli/play.h"
#include "hostsim/cli/process_info.h"
#include "hostsim/cli/summary.h"
#include "hostsim/render/timing_run.h"

namespace hostsim {

namespace {

// The CSV's columns, in this order: bench/measure-accuracy cuts them by position.
constexpr char CSV_HEADER[] =
    "frame,line1,line2,module_ms,host_ms,difference_ms,outer_ms,effect_ms\n";

std::string Decimal(double value) {
  return Fixed(value, 9);
}

std::string Ms(double value) {
  return Fixed(value, 6) + " ms";
}

void Describe(const TimingRun& run, const Options& options) {
  const TimingOptions& settings = options.timing;
  std::printf(
      "composition: one layer of %d x %d pixels, %d bits a channel%s, %ld frame%s, "
      "rendered %s\n  %s\n",
      settings.width, settings.height, static_cast<int>(settings.depth),
      settings.depth == Depth::Float32 ? " (float)" : "", options.frames,
      options.frames == 1 ? "" : "s", std::string(OrderName(settings.order)).c_str(),
      run.Describe().c_str());
  std::printf(
      "host measure: from the Start render's last call to the host to the return of the Stop "
      "render's checkout_output\n\n");
  std::fflush(stdout);
}

// What the frames gave, gathered in memory that does not grow with the run.
struct Figures {
  Summary module_ms;
  Summary host_ms;
  Summary difference_ms;
  long failed = 0;
  std::optional<std::size_t> resident_after_first;
};

// The CSV's rows, written as the frames come; a failed write ends the
// frames, and is reported once they are through.
class CsvRows {
 public:
  explicit CsvRows(std::optional<OutputFile>& csv_file) : csv(csv_file) { Write(CSV_HEADER); }

  void Write(const std::string& line) {
    if (csv && !error) {
      try {
        csv->Write(line);
      } catch (const OutputError& failure) {
        error = failure.what();
      }
    }
  }
  [[nodiscard]] const std::optional<std::string>& failure() const { return error; }

 private:
  std::optional<OutputFile>& csv;
  std::optional<std::string> error;
};

// Why a frame gave no reading: the render's error, or what the Stop drew
// in place of one.
std::string FrameFailure(const FrameReport& report) {
  if (report.err != PF_Err_NONE) {
    return "the render failed with error " + std::to_string(report.err);
  }
  if (!report.info) {
    return "the render returned no error, but the Stop instance drew no Info text";
  }
  return "the render returned no error, but the Stop instance's Info text holds no reading ('" +
         PrintableText(report.info->first) + "', '" + PrintableText(report.info->second) + "')";
}

void RenderFrames(TimingRun& run, const Options& options, CsvRows& rows,
                  std::optional<Chart>& chart, Figures& figures) {
  Progress progress(options.frames);
  SetActivity("while rendering");
  for (long frame = 0; frame < options.frames && !rows.failure(); ++frame) {
    const FrameReport report = run.RenderFrame(static_cast<A_long>(frame));
    if (frame == 0) {
      figures.resident_after_first = ResidentBytes();
    }
    if (report.err != PF_Err_NONE || !report.reading_ms) {
      ++figures.failed;
      std::printf("frame %ld: %s\n", frame + 1, FrameFailure(report).c_str());
      continue;
    }
    const double reading = *report.reading_ms;
    figures.module_ms.Add(reading);
    figures.host_ms.Add(report.host_ms);
    figures.difference_ms.Add(reading - report.host_ms);
    if (!options.quiet) {
      std::printf("frame %4ld  %s | %s    host %s\n", frame + 1,
                  PrintableText(report.info->first).c_str(),
                  PrintableText(report.info->second).c_str(), Ms(report.host_ms).c_str());
    }
    rows.Write(std::to_string(frame + 1) + ',' + report.info->first + ',' + report.info->second +
               ',' + Decimal(reading) + ',' + Decimal(report.host_ms) + ',' +
               Decimal(reading - report.host_ms) + ',' + Decimal(report.outer_ms) + ',' +
               Decimal(report.work_ms) + '\n');
    if (chart) {
      chart->Add(frame, reading, report.host_ms);
    }
    progress.Frame(frame + 1);
  }
  SetActivity("outside any command");
  progress.Done();
}

void PrintSummary(Figures& figures) {
  const Summary& module_ms = figures.module_ms;
  std::printf("\nsummary of %llu frame%s%s:\n", static_cast<unsigned long long>(module_ms.size()),
              module_ms.size() == 1 ? "" : "s",
              module_ms.size() > Summary::SAMPLE_SIZE ? " (medians of a uniform sample)" : "");
  if (!module_ms.empty()) {
    std::printf("  %-22s %18s %18s %18s\n", "", "minimum", "median", "maximum");
    const auto row = [](const char* name, Summary& summary) {
      const double median = summary.Median();
      std::printf("  %-22s %18s %18s %18s\n", name, Ms(summary.min()).c_str(), Ms(median).c_str(),
                  Ms(summary.max()).c_str());
    };
    row("module (Info panel)", figures.module_ms);
    row("host measure", figures.host_ms);
    row("module - host", figures.difference_ms);
  }
  if (figures.failed > 0) {
    std::printf("  %ld frame%s failed\n", figures.failed, figures.failed == 1 ? "" : "s");
  }
  std::printf("one reading of the counter costs %.1f ns here\n", CounterReadNanoseconds());
  if (figures.resident_after_first) {
    if (const std::optional<std::size_t> resident_now = ResidentBytes()) {
      std::printf("resident memory: %.1f MiB after the first frame, %.1f MiB after the last\n",
                  static_cast<double>(*figures.resident_after_first) / 1048576.0,
                  static_cast<double>(*resident_now) / 1048576.0);
    }
  }
}

// The outputs take their names only now that the run is through.
void CommitOutputs(Outputs& outputs, const CsvRows& rows, const std::optional<Chart>& chart,
                   const TimingRun& run, const TimingOptions& settings) {
  SetActivity("while writing the outputs");
  if (rows.failure()) {
    throw OutputError(*rows.failure());
  }
  if (outputs.csv) {
    outputs.csv->Commit();
    std::printf("per-frame figures written to %s\n", Utf8(outputs.csv->target()).c_str());
  }
  if (outputs.svg) {
    outputs.svg->Write(chart->Svg(run.Describe() + ", " + std::to_string(settings.width) + " x " +
                                  std::to_string(settings.height) + ", " +
                                  std::string(OrderName(settings.order))));
    outputs.svg->Commit();
    std::printf("chart drawn into %s\n", Utf8(outputs.svg->target()).c_str());
  }
  SetActivity("outside any command");
}

}  // namespace

void CheckOutputs(const Options& options, const std::filesystem::path& module_path,
                  Outputs& outputs) {
  SetActivity("while checking the outputs");
  std::vector<RefusedFile> refused{{module_path, "the module file"}};
  if (options.csv) {
    outputs.csv.emplace("--csv", *options.csv, refused);
    refused.push_back({outputs.csv->target(), "the --csv file"});
  }
  if (options.svg) {
    outputs.svg.emplace("--svg", *options.svg, refused);
  }
}

int PlayFrames(Host& host, SetDown& set_down, const Options& options, Outputs& outputs) {
  SetActivity("while making the composition's images");
  TimingRun run(host, options.timing);
  SetActivity("outside any command");
  Describe(run, options);

  std::optional<Chart> chart;
  if (outputs.svg) {
    chart.emplace(options.frames);
  }
  CsvRows rows(outputs.csv);
  // Nothing is recorded from here on, so that long runs stay flat in memory.
  host.SetRecording(false);
  Figures figures;
  RenderFrames(run, options, rows, chart, figures);
  PrintSummary(figures);
  host.SetRecording(true);
  const bool clean = set_down.Now();
  CommitOutputs(outputs, rows, chart, run, options.timing);
  return clean && figures.failed == 0 ? EXIT_DONE : EXIT_FAILED;
}

}  // namespace hostsim
