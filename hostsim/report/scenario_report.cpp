// A scenario as the report shows it: what it renders, its table of
// readings with the commands that failed, and its timeline.
#include <string>

#include "hostsim/base/streams.h"
#include "hostsim/base/text.h"
#include "hostsim/report/columns.h"
#include "hostsim/report/report_state.h"

namespace hostsim {

// Call it only when settings.scenario is set, since the name is read without a check; Fact() tests
// it first. An effect_ms of 5 means 5 ms on odd frames and 10 ms on even ones.
void RunReport::State::DescribeScenario() const {
  const ScenarioOptions& options = settings.scenario_settings;
  Print(
      "scenario: %s, frames of %d x %d pixels, %d bits a channel; the effect busy-waits %s ms on "
      "odd frames, %s ms on even ones\n",
      PrintableText(*settings.scenario).c_str(), options.width, options.height,
      static_cast<int>(options.depth), Shortest(options.effect_ms).c_str(),
      Shortest(2 * options.effect_ms).c_str());
}

void RunReport::State::ScenarioTable() {
  // Without a result handed on through Scenario() there is no table to show.
  if (!scenario) {
    return;
  }
  for (const std::string& line : scenario->setting) {
    Print("  %s\n", PrintableText(line).c_str());
  }
  Print(
      "module ms: the Info panel's reading; host ms: the host's measure from the Start the module "
      "used; should ms: from its own Start's stamp, less other work; held: pre-render data the "
      "host holds\n\n");
  for (const std::string& line : ReadingTable(scenario->rows)) {
    Print("%s\n", line.c_str());
  }
  for (const std::string& failure : scenario->failures) {
    Print("failed: %s\n", PrintableText(failure).c_str());
  }
  Print("\n");
}

// The scenario's events are made only here, from the stored rows, and follow the opening that
// Fact() wrote when the render began. End() comes after the rows because it states how many frames
// the Add() calls traced.
void RunReport::State::FinishScenario() {
  if (trace && scenario) {
    for (const Reading& row : scenario->rows) {
      trace_file.Write(trace->Add(row));
    }
    trace_file.Write(trace->End(static_cast<long>(scenario->rows.size()),
                                "scenario " + *settings.scenario, module_label));
  }
  trace_file.Close();
}

}  // namespace hostsim
