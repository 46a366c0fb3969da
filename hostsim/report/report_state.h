// What run_report.cpp, frames_report.cpp and scenario_report.cpp share and
// no one else uses: the report's state through a run.
#pragma once

#include <optional>
#include <string>

#include "hostsim/report/chart.h"
#include "hostsim/report/run_report.h"
#include "hostsim/report/run_summary.h"
#include "hostsim/report/summary.h"
#include "hostsim/report/trace.h"

namespace hostsim {

// An output written as the run goes: a failed write stops the writing, and
// is said once (write_failure).
class Stream {
 public:
  explicit Stream(OutputSink* output) : sink(output) {}

  void Write(std::string_view text);
  void Close();
  [[nodiscard]] bool wanted() const { return sink != nullptr; }
  [[nodiscard]] const std::optional<std::string>& failure() const { return error; }

 private:
  OutputSink* sink;
  std::optional<std::string> error;
};

struct RunReport::State {
  State(ReportSettings report_settings, const OutputSinks& outputs);

  ReportSettings settings;
  Stream csv;
  Stream svg;
  Stream trace_file;
  std::string module_label;  // "PravonTimepiece.so 1.0.0"
  double counter_read_ns = 0.0;
  std::optional<Trace> trace;
  std::optional<Chart> chart;
  RunSummary summary;
  std::optional<Progress> progress;
  RunSummary::Pace pace;
  std::optional<std::uint64_t> resident_after_first;
  std::optional<std::uint64_t> resident_after_last;
  std::optional<ScenarioResult> scenario;
  bool failed = false;
  bool rendered = false;  // the render is through

  // A timing run's part (frames_report.cpp).
  void DescribeComposition() const;
  void Frame(long frame, Reading&& reading);
  void Summary();
  void FinishFrames();
  // A scenario's (scenario_report.cpp).
  void DescribeScenario() const;
  void ScenarioTable();
  void FinishScenario();
};

// "Start -> box blur (radius 8) -> Stop".
std::string CompositionText(const TimingOptions& settings);
// "on demand".
std::string_view OrderName(Order order);

}  // namespace hostsim
