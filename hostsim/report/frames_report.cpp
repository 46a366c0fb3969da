// A timing run as the report shows it: the composition described, a line
// and a CSV row a frame, the summary, and the outputs closed.
#include <string>
#include <utility>

#include "hostsim/base/process_info.h"
#include "hostsim/base/streams.h"
#include "hostsim/base/text.h"
#include "hostsim/report/columns.h"
#include "hostsim/report/report_state.h"
#include "hostsim/report/run_summary.h"

namespace hostsim {

namespace {

// "later Start (frame 3's)".
std::string VerdictOf(const Reading& reading) {
  // The Start's frame is named only for a later Start that is known; other verdicts stand alone.
  // The number is printed as stored, with no 1 added, unlike the frame index that PrintFrame
  // takes.
  std::string text(VerdictName(reading.judgement.verdict));
  if (reading.judgement.verdict == Verdict::LaterStart && reading.start_frame) {
    text += " (frame " + std::to_string(*reading.start_frame) + "'s)";
  }
  return text;
}

// Why a frame gave no reading: the command that failed, or what the Stop
// drew in place of one.
std::string FrameFailure(const Reading& reading) {
  // The order of the tests matters: an error from the render is reported first, and only a render
  // without one is judged by what the Stop drew. The last return reads `info`, which the test
  // before it has shown to be present.
  if (reading.err != PF_Err_NONE) {
    return reading.failure.empty()
               ? "the frame's render failed with error " + std::to_string(reading.err)
               : PrintableText(reading.failure);
  }
  if (!reading.info) {
    return "the render returned no error, but the Stop instance drew no Info text";
  }
  return "the render returned no error, but the Stop instance's Info text holds no reading ('" +
         PrintableText(reading.info->first) + "', '" + PrintableText(reading.info->second) + "')";
}

// A frame's line: the Info panel's two lines and the host's measure, and on
// several threads, or for a reading that is not exact, the thread and the verdict.
void PrintFrame(long frame, const Reading& reading, bool threaded) {
  // Frame calls this after it has turned away readings that show no number; `info` is read here
  // without a test, so it must be set.
  const Judgement& judged = reading.judgement;
  Print("frame %4ld  %s | %s    host %s", frame + 1, PrintableText(reading.info->first).c_str(),
        PrintableText(reading.info->second).c_str(),
        judged.host_ms ? ReportMs(*judged.host_ms).c_str() : "-");
  // The line is still open at this point, and its newline comes last. An exact reading on a single
  // thread gets nothing more, which keeps the usual line short.
  if (threaded || judged.verdict != Verdict::Exact) {
    Print("    thread %zu, %s", reading.thread + 1, VerdictOf(reading).c_str());
  }
  Print("\n");
}

// 1048576 is 1024 times 1024: 1572864 bytes are shown as 1.5.
std::string MiB(std::uint64_t bytes) {
  return Fixed(static_cast<double>(bytes) / 1048576.0, 1);
}

// The chart's subtitle: what drew it, of how many frames, of which module,
// where, and how the host rendered.
std::string ChartSubtitle(const ReportSettings& report, const std::string& module_label) {
  // FinishFrames gives this same text to the trace and to the chart, so the two describe the run
  // alike.
  const TimingOptions& settings = report.timing;
  std::string subtitle = "timepiece-host, " + std::to_string(report.frames) + " frame" +
                         (report.frames == 1 ? "" : "s") + ", " + module_label + ", " +
                         PlatformName() + (RunsUnderWine() ? " under Wine" : "") + "; " +
                         std::to_string(static_cast<int>(settings.depth)) + " bits, " +
                         std::to_string(settings.width) + " x " + std::to_string(settings.height) +
                         ", " + CompositionText(settings) + ", " +
                         std::string(OrderName(settings.order));
  // The lock rule is named only for several threads; a run on one thread ends in ", 1 thread".
  subtitle += settings.threads > 1 ? ", " + std::to_string(settings.threads) + " threads, --lock " +
                                         std::string(LockRuleOf(settings.lock).name)
                                   : std::string(", 1 thread");
  return subtitle;
}

}  // namespace

// With no work between the instances the function returns at once, as there is no middle part to
// name. Otherwise the words come from WORKS, followed by the setting that matters for that work:
// the radius of the blur or the milliseconds of the wait.
std::string CompositionText(const TimingOptions& settings) {
  std::string work;
  switch (settings.work) {
    case Work::None:
      return "Start -> Stop";
    case Work::BoxBlur:
      work = std::string(EntryOf<Work>(WORKS, settings.work).words) + " (radius " +
             std::to_string(settings.radius) + ")";
      break;
    case Work::BusyWait:
      work = std::string(EntryOf<Work>(WORKS, settings.work).words) + " of " +
             Shortest(settings.busy_ms) + " ms";
      break;
  }
  return "Start -> " + work + " -> Stop";
}

std::string_view OrderName(Order order) {
  return EntryOf<Order>(ORDERS, order).words;
}

void RunReport::State::DescribeComposition() const {
  const TimingOptions& timing = settings.timing;
  // The depth is printed as the number behind its enumerator, so the values of Depth have to be
  // the bits a channel.
  Print(
      "composition: one layer of %d x %d pixels, %d bits a channel%s, %ld frame%s, "
      "rendered %s\n  %s\n",
      timing.width, timing.height, static_cast<int>(timing.depth),
      timing.depth == Depth::Float32 ? " (float)" : "", settings.frames,
      settings.frames == 1 ? "" : "s", std::string(OrderName(timing.order)).c_str(),
      CompositionText(timing).c_str());
  if (timing.threads > 1) {
    Print("render threads: %zu, each rendering whole frames; the module let in under --lock %s\n",
          timing.threads, LockRuleOf(timing.lock).name.data());
  }
  Print(
      "host measure: from the Start render's last call to the host to the return of the Stop "
      "render's checkout_output\n\n");
}

// Takes frames numbered from 0 and sends a good reading to the summary, the report, the CSV, the
// trace and the chart, in that order.
void RunReport::State::Frame(long frame, Reading&& reading) {
  // `progress` also marks whether a frame has come yet. The first one, even if it failed, writes
  // the CSV header before any row; FinishFrames relies on the same mark to know whether the header
  // is still due.
  if (!progress) {
    progress.emplace(settings.frames, settings.report.progress);
    csv.Write(CsvHeader());
    if (svg.wanted()) {
      chart.emplace(settings.frames);
    }
  }
  // A failed frame is counted and explained, even in a quiet run, then left out of the outputs: it
  // has no CSV row, no trace entry and no point in the chart.
  if (reading.err != PF_Err_NONE || !reading.shows_a_number()) {
    summary.Failed();
    Print("frame %ld: %s\n", frame + 1, FrameFailure(reading).c_str());
    return;
  }
  summary.Add(reading);
  if (!settings.report.quiet) {
    PrintFrame(frame, reading, settings.timing.threads > 1);
  }
  csv.Write(CsvRow(reading));
  if (trace) {
    trace_file.Write(trace->Add(reading));
  }
  if (chart) {
    chart->Add(frame, reading);
  }
  // The index counts from 0, so after frame 0 one frame is done.
  progress->Frame(frame + 1);
}

// The progress is ended before the summary is printed, so the two do not mix.
void RunReport::State::Summary() {
  if (progress) {
    progress->Done();
  }
  summary.Print(settings.timing, pace, counter_read_ns);
  // Both figures are needed, since the line is there to compare them; with one missing it is left
  // out.
  if (resident_after_first && resident_after_last) {
    Print("resident memory: %s MiB after the first frame, %s MiB after the last\n",
          MiB(*resident_after_first).c_str(), MiB(*resident_after_last).c_str());
  }
}

// Runs once the frames are through: the trace's end needs `pace.rendered`, and the subtitle needs
// the label of the module.
void RunReport::State::FinishFrames() {
  if (!progress) {
    csv.Write(CsvHeader());  // a run of no frames has its header
  }
  csv.Close();
  const std::string subtitle = ChartSubtitle(settings, module_label);
  if (trace) {
    trace_file.Write(trace->End(pace.rendered, subtitle, module_label));
  }
  trace_file.Close();
  if (svg.wanted()) {
    // A run without frames has not made its chart in Frame, so an empty one is made here and the
    // SVG asked for is still a whole document.
    if (!chart) {
      chart.emplace(settings.frames);
    }
    // Unlike the CSV and the trace, which grow frame by frame, the SVG is written in one piece, as
    // its points are gathered over the whole run.
    svg.Write(chart->Svg(subtitle));
    svg.Close();
  }
}

}  // namespace hostsim
