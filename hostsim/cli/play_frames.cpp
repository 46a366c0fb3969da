// A timing run as timepiece-host plays it: the composition described, a line
// and a CSV row a frame, the summary, set-down, and the outputs put in place.
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hostsim/base/process_info.h"
#include "hostsim/base/streams.h"
#include "hostsim/base/text.h"
#include "hostsim/cli/failure.h"
#include "hostsim/cli/play.h"
#include "hostsim/render/timing_run.h"
#include "hostsim/report/chart.h"
#include "hostsim/report/columns.h"
#include "hostsim/report/run_summary.h"
#include "hostsim/report/summary.h"
#include "hostsim/report/trace.h"
#include "hostsim/supervise/crash.h"

namespace hostsim {

namespace {

std::string Ms(double value) {
  return Fixed(value, 6) + " ms";
}

void Describe(const TimingRun& run, const Options& options) {
  const TimingOptions& settings = options.timing;
  Print(
      "composition: one layer of %d x %d pixels, %d bits a channel%s, %ld frame%s, "
      "rendered %s\n  %s\n",
      settings.width, settings.height, static_cast<int>(settings.depth),
      settings.depth == Depth::Float32 ? " (float)" : "", options.frames,
      options.frames == 1 ? "" : "s", std::string(OrderName(settings.order)).c_str(),
      run.Describe().c_str());
  if (settings.threads > 1) {
    // The %s reads up to a terminating zero, so the names in LOCK_RULES have to be
    // null-terminated.
    Print("render threads: %zu, each rendering whole frames; the module let in under --lock %s\n",
          settings.threads, EntryOf<LockRule>(LOCK_RULES, settings.lock).name.data());
  }
  Print(
      "host measure: from the Start render's last call to the host to the return of the Stop "
      "render's checkout_output\n\n");
  FlushReport();
}

// "later Start (frame 3's)".
std::string VerdictOf(const Reading& reading) {
  std::string text(VerdictName(reading.judgement.verdict));
  if (reading.judgement.verdict == Verdict::LaterStart && reading.start_frame) {
    text += " (frame " + std::to_string(*reading.start_frame) + "'s)";
  }
  return text;
}

// Why a frame gave no reading: the render's error, or what the Stop drew
// in place of one.
std::string FrameFailure(const Reading& reading) {
  // The checks run from the render's error through missing Info text to a text without a reading.
  // The last message dereferences reading.info and so depends on the check before it.
  if (reading.err != PF_Err_NONE) {
    return "the render failed with error " + std::to_string(reading.err);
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
  // reading.info is dereferenced unchecked, so a reading must have passed the check in
  // RenderFrames before it comes here. Frames and threads count from 0 in the code and from 1 in
  // print: frame 0 on thread 0 shows as frame 1 and thread 1.
  const Judgement& judged = reading.judgement;
  Print("frame %4ld  %s | %s    host %s", frame + 1, PrintableText(reading.info->first).c_str(),
        PrintableText(reading.info->second).c_str(),
        judged.host_ms ? Ms(*judged.host_ms).c_str() : "-");
  if (threaded || judged.verdict != Verdict::Exact) {
    Print("    thread %zu, %s", reading.thread + 1, VerdictOf(reading).c_str());
  }
  Print("\n");
}

// Holds references to locals of PlayFrames and must not outlive that call. resident_after_first is
// the one value it owns: RenderFrames fills it, and PlayFrames reads it afterwards.
struct FrameSinks {
  StreamedOutput& rows;
  StreamedOutput& timeline;
  std::optional<Trace>& trace;
  std::optional<Chart>& chart;
  RunSummary& summary;
  std::optional<std::size_t> resident_after_first;
};

RunSummary::Pace RenderFrames(TimingRun& run, const Options& options, FrameSinks& sinks) {
  Progress progress(options.frames, options.progress);
  const bool threaded = options.timing.threads > 1;
  RunSummary::Pace pace;
  SetActivity("while rendering");
  const Clock::time_point began = Clock::now();
  run.RenderFrames(options.frames, [&](long frame, Reading&& reading) {
    ++pace.rendered;
    // Taken after the first frame rather than before it, so that what the first render allocates
    // once does not count as growth.
    if (frame == 0) {
      sinks.resident_after_first = ResidentBytes();
    }
    // A failed frame is already counted in pace.rendered, but gets no CSV row, trace event, chart
    // point or progress step. It does not end the run: the callback asks to stop here only if the
    // report itself cannot be written.
    if (reading.err != PF_Err_NONE || !reading.judgement.module_ms) {
      sinks.summary.Failed();
      Print("frame %ld: %s\n", frame + 1, FrameFailure(reading).c_str());
      return !ReportFailed();
    }
    sinks.summary.Add(reading);
    if (!options.quiet) {
      PrintFrame(frame, reading, threaded);
    }
    sinks.rows.Write(CsvRow(reading));
    if (sinks.trace) {
      sinks.timeline.Write(sinks.trace->Add(reading));
    }
    // The chart needs the frame number because failed frames never reach it, so the number of Add
    // calls would not give the position.
    if (sinks.chart) {
      sinks.chart->Add(frame, reading);
    }
    progress.Frame(frame + 1);
    // A report that cannot be written ends the frames; the run then says so.
    return !sinks.rows.failure() && !sinks.timeline.failure() && !ReportFailed();
  });
  pace.seconds = MillisecondsBetween(began, Clock::now()) / 1000.0;
  SetActivity("outside any command");
  progress.Done();
  return pace;
}

// Prints nothing if frame 0 was never delivered or ResidentBytes() has no figure. A MiB is 1048576
// bytes: 52428800 bytes print as 50.0 MiB.
void PrintResidentMemory(const std::optional<std::size_t>& after_first) {
  if (after_first) {
    if (const std::optional<std::size_t> resident_now = ResidentBytes()) {
      Print("resident memory: %.1f MiB after the first frame, %.1f MiB after the last\n",
            static_cast<double>(*after_first) / 1048576.0,
            static_cast<double>(*resident_now) / 1048576.0);
    }
  }
}

// The chart's subtitle: what drew it, of how many frames, of which module,
// where, and how the host rendered.
std::string ChartSubtitle(const TimingRun& run, const Options& options,
                          const std::string& module_label) {
  // The frame count is the number asked for, so a run that ended early still carries it here; the
  // number rendered goes to trace->End separately.
  const TimingOptions& settings = options.timing;
  std::string subtitle = "timepiece-host, " + std::to_string(options.frames) + " frame" +
                         (options.frames == 1 ? "" : "s") + ", " + module_label + ", " +
                         PlatformName() + (RunsUnderWine() ? " under Wine" : "") + "; " +
                         std::to_string(static_cast<int>(settings.depth)) + " bits, " +
                         std::to_string(settings.width) + " x " + std::to_string(settings.height) +
                         ", " + run.Describe() + ", " + std::string(OrderName(settings.order));
  subtitle += settings.threads > 1
                  ? ", " + std::to_string(settings.threads) + " threads, --lock " +
                        std::string(EntryOf<LockRule>(LOCK_RULES, settings.lock).name)
                  : std::string(", 1 thread");
  return subtitle;
}

// The outputs are complete only now that the run is through.
void FinishOutputs(Writers& writers, FrameSinks& sinks, const std::optional<Chart>& chart,
                   const std::string& subtitle, const std::string& trace_end) {
  // A write that failed during the frames surfaces here, as Finish() throws OutputError. A failed
  // CSV therefore leaves the trace without its end and the chart unwritten. The trace's end has to
  // be written before its Finish(), which closes the file.
  SetActivity("while writing the outputs");
  sinks.rows.Finish();
  if (sinks.trace) {
    sinks.timeline.Write(trace_end);
  }
  sinks.timeline.Finish();
  // The chart is dereferenced on the strength of writers.svg alone: PlayFrames makes it under that
  // same condition, and the two have to stay together.
  if (writers.svg) {
    writers.svg->Write(chart->Svg(subtitle));
    writers.svg->Close();
  }
  SetActivity("outside any command");
}

}  // namespace

int PlayFrames(Host& host, SetDown& set_down, const Options& options, Writers& writers,
               const std::string& module_label) {
  SetActivity("while making the composition's images");
  TimingOptions settings = options.timing;
  settings.timeline = writers.trace.has_value();
  TimingRun run(host, settings);
  SetActivity("outside any command");
  Describe(run, options);

  std::optional<Chart> chart;
  if (writers.svg) {
    chart.emplace(options.frames);
  }
  StreamedOutput rows(writers.csv);
  rows.Write(CsvHeader());
  StreamedOutput timeline(writers.trace);
  std::optional<Trace> trace;
  if (timeline.wanted()) {
    trace.emplace(Clock::now());
    timeline.Write(Trace::Begin());
  }
  RunSummary summary;
  FrameSinks sinks{rows, timeline, trace, chart, summary, std::nullopt};
  // Nothing is recorded from here on, so that long runs stay flat in memory.
  host.SetRecording(false);
  // LockHeld() is a running total, so the share needs the difference: 0.5 s more held over a run
  // of 2 s gives 0.25. The total adds up all the rule's locks, so the share can pass 1 when
  // several are held at once.
  const Clock::duration held_before = host.LockHeld();
  RunSummary::Pace pace = RenderFrames(run, options, sinks);
  if (pace.seconds > 0) {
    pace.lock_share =
        std::chrono::duration<double>(host.LockHeld() - held_before).count() / pace.seconds;
  }
  summary.Print(options.timing, pace);
  PrintResidentMemory(sinks.resident_after_first);
  // Recording comes back on before set-down, so that the calls the module makes during it are
  // recorded again.
  host.SetRecording(true);
  // Set-down comes before FinishOutputs, which may throw: by then its report is printed and the
  // SetDown destructor has nothing left to do.
  const bool clean = set_down.Now();
  const std::string subtitle = ChartSubtitle(run, options, module_label);
  FinishOutputs(writers, sinks, chart, subtitle,
                trace ? trace->End(pace.rendered, subtitle, module_label) : std::string());
  // A failed frame or a problem at set-down changes the status but not the outputs, which are
  // finished either way.
  return clean && !summary.AnyFailed() ? EXIT_DONE : EXIT_FAILED;
}

}  // namespace hostsim
