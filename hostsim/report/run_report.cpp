// The report of a run, fact by fact as the judge hands them on: the module,
// set-up, the render (frames_report.cpp, scenario_report.cpp), set-down,
// and the outputs once the run is through.
#include "hostsim/report/run_report.h"

#include <stdexcept>
#include <utility>

#include "hostsim/base/streams.h"
#include "hostsim/base/text.h"
#include "hostsim/report/module_report.h"
#include "hostsim/report/report_state.h"

namespace hostsim {

// A null sink makes this a no-op. The first exception's text is kept in error, and from then on
// Write and Close do nothing, so a later failure cannot replace the one that write_failure()
// returns.
void Stream::Write(std::string_view text) {
  if (sink != nullptr && !error) {
    try {
      sink->Write(text);
    } catch (const std::exception& failure) {
      error = failure.what();
    }
  }
}

// A close that throws is recorded just as a failed write is, so write_failure() finds both.
void Stream::Close() {
  if (sink != nullptr && !error) {
    try {
      sink->Close();
    } catch (const std::exception& failure) {
      error = failure.what();
    }
  }
}

RunReport::State::State(ReportSettings report_settings, const OutputSinks& outputs)
    : settings(std::move(report_settings)),
      csv(outputs.csv),
      svg(outputs.svg),
      trace_file(outputs.trace) {}

RunReport::RunReport(const ReportSettings& settings, const OutputSinks& outputs)
    : state(std::make_unique<State>(settings, outputs)) {}

// Defined here, where State is a complete type: the header only declares it, and unique_ptr needs
// the whole type to delete it.
RunReport::~RunReport() = default;

// The visitor is compiled once for each kind of record, and a kind with no branch passes through
// without effect.
void RunReport::Fact(const Record& record) {
  State& run = *state;
  std::visit(
      [&run](const auto& fact) {
        using Kind = std::decay_t<decltype(fact)>;
        if constexpr (std::is_same_v<Kind, HelloRecord>) {
          run.counter_read_ns = fact.counter_read_ns;
        } else if constexpr (std::is_same_v<Kind, ModuleRecord>) {
          run.module_label = PrintModule(fact);
        } else if constexpr (std::is_same_v<Kind, AboutRecord>) {
          PrintAbout(fact);
        } else if constexpr (std::is_same_v<Kind, SetupRecord>) {
          if (fact.err == PF_Err_NONE) {
            PrintGlobalSetup(fact);
          }
        } else if constexpr (std::is_same_v<Kind, ParametersRecord>) {
          PrintParameters(fact);
        } else if constexpr (std::is_same_v<Kind, ParameterRecord>) {
          PrintParameter(fact);
        } else if constexpr (std::is_same_v<Kind, RenderBeginsRecord>) {
          // The Trace takes the record's time as its zero, and its opening text has to reach the
          // file before the events of any reading.
          if (run.trace_file.wanted()) {
            run.trace.emplace(fact.at);
            run.trace_file.Write(Trace::Begin());
          }
          if (run.settings.scenario) {
            run.DescribeScenario();
          } else {
            run.DescribeComposition();
          }
        } else if constexpr (std::is_same_v<Kind, ResidentRecord>) {
          (fact.after_last ? run.resident_after_last : run.resident_after_first) = fact.bytes;
        } else if constexpr (std::is_same_v<Kind, PaceRecord>) {
          run.pace.rendered = static_cast<long>(fact.rendered);
          run.pace.seconds = MillisecondsBetween(fact.began, fact.ended) / 1000.0;
          // A span of zero would divide by zero, so the share then keeps its value. A run of 2000
          // ms with the lock held for 500,000,000 ns gives 0.5 / 2.0 = 0.25.
          if (run.pace.seconds > 0) {
            run.pace.lock_share = static_cast<double>(fact.lock_held_ns) / 1e9 / run.pace.seconds;
          }
        } else if constexpr (std::is_same_v<Kind, RenderEndsRecord>) {
          run.rendered = true;
          // The scenario's table needs the result that Scenario() stores, so that call has to come
          // before this record.
          if (run.settings.scenario) {
            run.ScenarioTable();
          } else {
            run.Summary();
          }
        } else if constexpr (std::is_same_v<Kind, SetDownRecord>) {
          PrintSetDown(fact);
          // The old value is kept in the test, so that a good set-down does not wipe out an
          // earlier failure.
          run.failed =
              run.failed || fact.err != PF_Err_NONE || !fact.left.empty() || !fact.broken.empty();
        }
      },
      record);
  FlushReport();
}

void RunReport::Frame(long frame, Reading&& reading) {
  state->Frame(frame, std::move(reading));
}

void RunReport::Scenario(ScenarioResult&& result) {
  // The failures are looked at before the result is moved from; afterwards the list could no
  // longer be relied on.
  state->failed = state->failed || !result.failures.empty();
  state->scenario = std::move(result);
}

bool RunReport::failed() const {
  return state->failed || state->summary.AnyFailed();
}

// Standard output is asked first, then the CSV, the chart and the timeline; the first failure
// found is returned.
std::optional<std::string> RunReport::write_failure() const {
  if (ReportFailed()) {
    return "cannot write the report to standard output (" + ReportFailure() +
           "); the run was stopped";
  }
  for (const Stream* output : {&state->csv, &state->svg, &state->trace_file}) {
    if (output->failure()) {
      return output->failure();
    }
  }
  return std::nullopt;
}

bool RunReport::FinishOutputs() {
  if (state->settings.scenario) {
    state->FinishScenario();
  } else {
    state->FinishFrames();
  }
  // A write that failed earlier in the run also gives false here, even if finishing went well.
  return !write_failure();
}

}  // namespace hostsim
