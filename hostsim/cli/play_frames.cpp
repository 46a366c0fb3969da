// A timing run as timepiece-host plays it: the composition described, a line
// and a CSV row a frame, the summary, set-down, and the outputs put in place.
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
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

// The CSV's columns, in this order: bench/measure-accuracy cuts them by
// position, so new ones go at the end.
constexpr char CSV_HEADER[] =
    "frame,line1,line2,module_ms,host_ms,difference_ms,outer_ms,effect_ms,verdict,thread,"
    "start_frame\n";

// For the CSV's cells: more places than Ms prints, and no unit, so that a cell is a bare number.
std::string Decimal(double value) {
  return Fixed(value, 9);
}

std::string Ms(double value) {
  return Fixed(value, 6) + " ms";
}

// None leaves the switch and shares the last return.
const char* LockName(LockRule rule) {
  switch (rule) {
    case LockRule::Span:
      return "span";
    case LockRule::Call:
      return "call";
    case LockRule::Instance:
      return "instance";
    case LockRule::None:
      break;
  }
  return "none";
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
  // The lock rule is named only with several threads, here and in the summary.
  if (settings.threads > 1) {
    std::printf(
        "render threads: %zu, each rendering whole frames; the module let in under --lock %s\n",
        settings.threads, LockName(settings.lock));
  }
  std::printf(
      "host measure: from the Start render's last call to the host to the return of the Stop "
      "render's checkout_output\n\n");
  // Sends the heading out before the first frame, as stdout is fully buffered when it goes to a
  // file or a pipe.
  std::fflush(stdout);
}

// The three figures of a frame, gathered in memory that does not grow with the run.
struct Figures {
  Summary module_ms;
  Summary host_ms;
  Summary difference_ms;

  // The difference is taken frame by frame, since the median of the differences is not the
  // difference of the medians. It is positive when the module reads longer: 5.2 against 5.0 adds
  // 0.2.
  void Add(double reading, double host) {
    module_ms.Add(reading);
    host_ms.Add(host);
    difference_ms.Add(reading - host);
  }
};

// What the frames gave.
struct RunFigures {
  // Takes only frames that gave a reading. Those are counted in verdicts and the others in failed,
  // so the two together add up to rendered.
  Figures all;
  Figures exact;                                         // of the exact readings alone
  std::array<long, 5> verdicts{};                        // by Verdict
  std::optional<std::pair<double, double>> first_frame;  // module and host ms of frame 1
  long failed = 0;
  long rendered = 0;
  std::optional<std::size_t> resident_after_first;
  double seconds = 0.0;     // from the first frame's render to the last's report
  double lock_share = 0.0;  // of that time, the share the module's locks were held
};

// The CSV's rows, written as the frames come; a failed write ends the
// frames, and is reported once they are through.
class CsvRows {
 public:
  // Keeps a reference to the caller's optional, which must outlive this object. The header goes
  // out at once, so a run without a single reading still has it.
  explicit CsvRows(std::optional<OutputWriter>& csv_file) : csv(csv_file) { Write(CSV_HEADER); }

  void Write(const std::string& line) {
    // Without a CSV this does nothing, and after the first failure later rows are dropped, so the
    // first error is the one kept.
    if (csv && !error) {
      // Caught here because rows are written from inside the callback of TimingRun::RenderFrames;
      // the error is thrown again by FinishOutputs.
      try {
        csv->Write(line);
      } catch (const OutputError& failure) {
        error = failure.what();
      }
    }
  }
  [[nodiscard]] const std::optional<std::string>& failure() const { return error; }

 private:
  std::optional<OutputWriter>& csv;
  std::optional<std::string> error;
};

// "later Start (frame 3's)".
std::string VerdictOf(const FrameReport& report) {
  std::string text(VerdictName(report.verdict));
  // A LaterStart without a start_frame gets the bare verdict name.
  if (report.verdict == Verdict::LaterStart && report.start_frame) {
    text += " (frame " + std::to_string(*report.start_frame) + "'s)";
  }
  return text;
}

// Why a frame gave no reading: the render's error, or what the Stop drew
// in place of one.
std::string FrameFailure(const FrameReport& report) {
  // The order matters: the render's error comes before a missing text, and the last message can
  // read info because the test before it has returned when there is none.
  if (report.err != PF_Err_NONE) {
    return "the render failed with error " + std::to_string(report.err);
  }
  if (!report.info) {
    return "the render returned no error, but the Stop instance drew no Info text";
  }
  return "the render returned no error, but the Stop instance's Info text holds no reading ('" +
         PrintableText(report.info->first) + "', '" + PrintableText(report.info->second) + "')";
}

// Renders the run and gathers its figures, rows and chart points in one callback, which returns
// true to go on. The callback changes all of them without a lock, so it relies on being called for
// one frame at a time.
void RenderFrames(TimingRun& run, const Options& options, CsvRows& rows,
                  std::optional<Chart>& chart, RunFigures& figures) {
  Progress progress(options.frames);
  const bool threaded = options.timing.threads > 1;
  SetActivity("while rendering");
  const Clock::time_point began = Clock::now();
  run.RenderFrames(options.frames, [&](long frame, FrameReport&& report) {
    // Counted before the test for failure, so failed frames are part of the frames a second.
    ++figures.rendered;
    // Frames count from 0 here and are printed from 1. The memory is read before the test for
    // failure, so a failed first frame still gives the figure to compare with.
    if (frame == 0) {
      figures.resident_after_first = ResidentBytes();
    }
    // A failed frame is reported even under quiet and does not end the run, but it adds no figure,
    // CSV row or chart point.
    if (report.err != PF_Err_NONE || !report.reading_ms) {
      ++figures.failed;
      std::printf("frame %ld: %s\n", frame + 1, FrameFailure(report).c_str());
      return true;
    }
    const double reading = *report.reading_ms;
    figures.all.Add(reading, report.host_ms);
    if (report.verdict == Verdict::Exact) {
      figures.exact.Add(reading, report.host_ms);
    }
    ++figures.verdicts[static_cast<std::size_t>(report.verdict)];
    if (frame == 0) {
      figures.first_frame.emplace(reading, report.host_ms);
    }
    if (!options.quiet) {
      std::printf("frame %4ld  %s | %s    host %s", frame + 1,
                  PrintableText(report.info->first).c_str(),
                  PrintableText(report.info->second).c_str(), Ms(report.host_ms).c_str());
      // On one thread an exact reading is the plain case and goes without a note; with several,
      // each line names its thread and verdict.
      if (threaded || report.verdict != Verdict::Exact) {
        std::printf("    thread %zu, %s", report.thread + 1, VerdictOf(report).c_str());
      }
      std::printf("\n");
    }
    // Eleven cells in the order of CSV_HEADER, with work_ms under effect_ms. Frame and thread are
    // raised by one, while start_frame is written as it stands; without one the last cell is
    // empty.
    rows.Write(std::to_string(frame + 1) + ',' + report.info->first + ',' + report.info->second +
               ',' + Decimal(reading) + ',' + Decimal(report.host_ms) + ',' +
               Decimal(reading - report.host_ms) + ',' + Decimal(report.outer_ms) + ',' +
               Decimal(report.work_ms) + ',' + std::string(VerdictName(report.verdict)) + ',' +
               std::to_string(report.thread + 1) + ',' +
               (report.start_frame ? std::to_string(*report.start_frame) : std::string()) + '\n');
    if (chart) {
      chart->Add(frame, reading, report.host_ms, report.verdict == Verdict::Exact);
    }
    progress.Frame(frame + 1);
    // A row that could not be written ends the run here, so rendered may stay below
    // options.frames.
    return !rows.failure();
  });
  // Taken before progress.Done, whose work is then no part of the time.
  figures.seconds = MillisecondsBetween(began, Clock::now()) / 1000.0;
  SetActivity("outside any command");
  progress.Done();
}

// The caller sees to it that there is at least one reading.
void PrintFigures(Figures& figures) {
  std::printf("  %-22s %16s %16s %16s %16s %16s\n", "", "minimum", "median", "mean",
              "95th percentile", "maximum");
  const auto row = [](const char* name, Summary& summary) {
    // Median and percentile are taken in statements of their own, as the order in which a call's
    // arguments are evaluated is unspecified.
    const double median = summary.Median();
    const double percentile = summary.Percentile(0.95);
    std::printf("  %-22s %16s %16s %16s %16s %16s\n", name, Ms(summary.min()).c_str(),
                Ms(median).c_str(), Ms(summary.Mean()).c_str(), Ms(percentile).c_str(),
                Ms(summary.max()).c_str());
  };
  row("module (Info panel)", figures.module_ms);
  row("host measure", figures.host_ms);
  row("module - host", figures.difference_ms);
}

// "3 exact, 19 from another frame's Start, 2 include other work".
std::string VerdictCounts(const RunFigures& figures) {
  // Indexed by the numeric value of Verdict, while the loop below sets the order of printing. A
  // new verdict needs an entry in both, and room in RunFigures::verdicts.
  constexpr std::array<const char*, 5> SAID = {"exact", "stale", "include other work",
                                               "from another frame's Start", "without a verdict"};
  std::string counts;
  for (const Verdict verdict : {Verdict::Exact, Verdict::LaterStart, Verdict::IncludesOtherWork,
                                Verdict::Stale, Verdict::NoReading}) {
    const long count = figures.verdicts[static_cast<std::size_t>(verdict)];
    // The exact count is given even when it is 0, as in "0 exact, 2 stale".
    if (count > 0 || verdict == Verdict::Exact) {
      counts += (counts.empty() ? "" : ", ") + std::to_string(count) + " " +
                SAID[static_cast<std::size_t>(verdict)];
    }
  }
  return counts;
}

void PrintSummary(RunFigures& figures, const TimingOptions& settings) {
  const Summary& module_ms = figures.all.module_ms;
  // Counts readings, not renders: of 100 frames with 3 failed, the summary is of 97, while the
  // line on speed says 100.
  const auto frames = static_cast<unsigned long long>(module_ms.size());
  std::printf("\nsummary of %llu frame%s%s:\n", frames, frames == 1 ? "" : "s",
              module_ms.size() > Summary::SAMPLE_SIZE ? " (medians of a uniform sample)" : "");
  if (settings.threads > 1) {
    std::printf("  %llu frame%s on %zu threads, --lock %s: %s\n", frames, frames == 1 ? "" : "s",
                settings.threads, LockName(settings.lock), VerdictCounts(figures).c_str());
  } else {
    std::printf("  %llu frame%s on 1 thread: %s\n", frames, frames == 1 ? "" : "s",
                VerdictCounts(figures).c_str());
  }
  // With no reading at all the tables are left out, and the lines below still print.
  if (!module_ms.empty()) {
    if (settings.threads > 1) {
      std::printf("  all readings:\n");
    }
    PrintFigures(figures.all);
    // On one thread, or without an exact reading, this second table is left out.
    if (settings.threads > 1 && !figures.exact.module_ms.empty()) {
      std::printf("  the exact readings alone:\n");
      PrintFigures(figures.exact);
    }
  }
  // Guards the division: 120 frames in 4 s print as 30.0 frames a second.
  if (figures.seconds > 0) {
    std::printf("  rendered %ld frame%s in %.3f s: %.1f frames a second\n", figures.rendered,
                figures.rendered == 1 ? "" : "s", figures.seconds,
                static_cast<double>(figures.rendered) / figures.seconds);
  }
  // Under the instance rule the times of several locks are added, so the share can pass 100%: two
  // locks held 3 s each in a run of 4 s give 150.0%.
  if (settings.threads > 1) {
    std::printf("  the module's lock%s held for %.1f%% of that time%s\n",
                settings.lock == LockRule::Instance ? "s were" : " was", 100.0 * figures.lock_share,
                settings.lock == LockRule::Instance ? ", added over the instances' locks" : "");
  }
  if (figures.first_frame) {
    std::printf("  frame 1 alone (a cold first frame): module %s, host %s\n",
                Ms(figures.first_frame->first).c_str(), Ms(figures.first_frame->second).c_str());
  }
  if (figures.failed > 0) {
    std::printf("  %ld frame%s failed\n", figures.failed, figures.failed == 1 ? "" : "s");
  }
  std::printf("one reading of the counter costs %.1f ns here\n", CounterReadNanoseconds());
  if (figures.resident_after_first) {
    // Printed only when both readings were had. 1048576 bytes are one MiB, so 52428800 prints as
    // 50.0.
    if (const std::optional<std::size_t> resident_now = ResidentBytes()) {
      std::printf("resident memory: %.1f MiB after the first frame, %.1f MiB after the last\n",
                  static_cast<double>(*figures.resident_after_first) / 1048576.0,
                  static_cast<double>(*resident_now) / 1048576.0);
    }
  }
}

// The outputs are complete only now that the run is through.
void FinishOutputs(Writers& writers, const CsvRows& rows, const std::optional<Chart>& chart,
                   const TimingRun& run, const TimingOptions& settings) {
  SetActivity("while writing the outputs");
  // Tested before anything is closed, so a CSV that lacks rows is never finished as if it were
  // whole, and the chart is not written either.
  if (rows.failure()) {
    throw OutputError(*rows.failure());
  }
  if (writers.csv) {
    writers.csv->Close();
  }
  if (writers.svg) {
    std::string subtitle = std::string(PlatformName()) + ", " +
                           std::to_string(static_cast<int>(settings.depth)) + " bits a channel, " +
                           std::to_string(settings.width) + " x " +
                           std::to_string(settings.height) + ", " + run.Describe() + ", " +
                           std::string(OrderName(settings.order));
    subtitle += settings.threads > 1 ? ", " + std::to_string(settings.threads) +
                                           " threads, --lock " + LockName(settings.lock)
                                     : std::string(", 1 thread");
    // The chart needs the figures of the whole run, so it is written in one piece at the end.
    // PlayFrames makes a chart whenever there is an SVG writer, which is why it is used here
    // without a test.
    writers.svg->Write(chart->Svg(subtitle));
    writers.svg->Close();
  }
  SetActivity("outside any command");
}

}  // namespace

// The outputs go into the caller's object one by one. If --svg is refused, the --csv output
// already made there removes its temporary file when it is destroyed.
void CheckOutputs(const Options& options, const std::filesystem::path& module_path,
                  Outputs& outputs) {
  SetActivity("while checking the outputs");
  std::vector<RefusedFile> refused{{module_path, "the module file"}};
  if (options.csv) {
    outputs.csv.emplace("--csv", *options.csv, refused);
    // The resolved target, not the option's text, joins the refused files, so --svg cannot reach
    // the same file by another name or through a link.
    refused.push_back({outputs.csv->target(), "the --csv file"});
  }
  if (options.svg) {
    outputs.svg.emplace("--svg", *options.svg, refused);
  }
}

// The outputs are renamed one after the other, not together: if the chart's Commit throws, the CSV
// is already in place and stays. Each line is printed only after its rename.
void CommitOutputs(Outputs& outputs) {
  SetActivity("while writing the outputs");
  if (outputs.csv) {
    outputs.csv->Commit();
    std::printf("per-frame figures written to %s\n", Utf8(outputs.csv->target()).c_str());
  }
  if (outputs.svg) {
    outputs.svg->Commit();
    std::printf("chart drawn into %s\n", Utf8(outputs.svg->target()).c_str());
  }
  SetActivity("outside any command");
}

// Plays the run in a fixed order: render, summary, set-down, then the outputs. A failed write
// therefore still leaves the user the summary.
int PlayFrames(Host& host, SetDown& set_down, const Options& options, Writers& writers) {
  SetActivity("while making the composition's images");
  TimingRun run(host, options.timing);
  SetActivity("outside any command");
  Describe(run, options);

  std::optional<Chart> chart;
  if (writers.svg) {
    chart.emplace(options.frames);
  }
  CsvRows rows(writers.csv);
  // Nothing is recorded from here on, so that long runs stay flat in memory.
  host.SetRecording(false);
  RunFigures figures;
  // LockHeld is a running total, so what was held before the first frame is taken off. With 0.5 s
  // before, 2.0 s after and a run of 3 s, the share is 0.5.
  const Clock::duration held_before = host.LockHeld();
  RenderFrames(run, options, rows, chart, figures);
  if (figures.seconds > 0) {
    figures.lock_share =
        std::chrono::duration<double>(host.LockHeld() - held_before).count() / figures.seconds;
  }
  PrintSummary(figures, options.timing);
  // Turned on again before the set-down, which is thus recorded.
  host.SetRecording(true);
  // Comes before FinishOutputs, which may throw and would otherwise skip this call.
  const bool clean = set_down.Now();
  FinishOutputs(writers, rows, chart, run, options.timing);
  // One failed frame or an unclean set-down is enough for EXIT_FAILED, even with the outputs
  // written and closed.
  return clean && figures.failed == 0 ? EXIT_DONE : EXIT_FAILED;
}

}  // namespace hostsim
