// What the watching process makes of a run, as the judge hands it on: the
// report on standard output (the module's facts, a line a frame, the
// summary, a scenario's table, set-down) and the output files (the CSV's
// rows, the chart, the timeline), written as the run goes into the sinks the
// program made for them, and closed once the run is through.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "hostsim/judge/judge.h"
#include "hostsim/record/vocabulary.h"
#include "hostsim/report/output_sink.h"

namespace hostsim {

// The options that only the report reads: the program's options hold them
// as one (Options::report) and hand them on whole, so that such an option
// is a row of the option table and a field here.
struct ReportOptions {
  bool quiet = false;     // no line a frame
  bool progress = false;  // progress lines even when standard error is no terminal
};

// What the report shows of the run, as the command line asked for it.
struct ReportSettings {
  long frames = 24;
  TimingOptions timing;
  std::optional<std::string> scenario;  // a scenario's name; none for a timing run
  ScenarioOptions scenario_settings;
  ReportOptions report;
};

class RunReport : public JudgeListener {
 public:
  RunReport(const ReportSettings& settings, const OutputSinks& outputs);
  ~RunReport() override;
  RunReport(const RunReport&) = delete;
  RunReport& operator=(const RunReport&) = delete;
  RunReport(RunReport&&) = delete;
  RunReport& operator=(RunReport&&) = delete;

  void Fact(const Record& record) override;
  void Frame(long frame, Reading&& reading) override;
  void Scenario(ScenarioResult&& result) override;

  // What the run found that fails it whatever the module's process said: a
  // frame without a reading, a reading that fits no Start, a command of a
  // scenario that failed, a set-down that left something behind (status 1).
  [[nodiscard]] bool failed() const;
  // The report or an output could not be written: the line that says so.
  // The run is to stop, with status 5, and nothing put in place.
  [[nodiscard]] std::optional<std::string> write_failure() const;
  // A run that got through: the outputs ended and closed (the chart drawn).
  // Says whether all of them were; write_failure() says why not.
  bool FinishOutputs();

  struct State;

 private:
  std::unique_ptr<State> state;
};

}  // namespace hostsim
