/*
 * Plays one named scenario to its end and only then reports on it. The readings come back together
 * in a ScenarioResult, so the table, the failures and the trace's events are all made from it
 * afterwards. The trace is begun before the scenario runs, but its events are written only after
 * set-down.
 */
#include <cstdio>
#include <optional>
#include <string>

#include "hostsim/base/streams.h"
#include "hostsim/cli/failure.h"
#include "hostsim/cli/play.h"
#include "hostsim/render/scenarios.h"
#include "hostsim/report/columns.h"
#include "hostsim/report/trace.h"
#include "hostsim/supervise/crash.h"

namespace hostsim {

// options.scenario must be set, as it is dereferenced unchecked. Of the writers only the trace is
// used.
int PlayScenario(Host& host, SetDown& set_down, const Options& options, Writers& writers,
                 const std::string& module_label) {
  const std::string& name = *options.scenario;
  ScenarioOptions settings = options.scenario_settings;
  settings.timeline = writers.trace.has_value();
  StreamedOutput timeline(writers.trace);
  std::optional<Trace> trace;
  if (timeline.wanted()) {
    trace.emplace(Clock::now());
    timeline.Write(Trace::Begin());
  }
  // With an effect_ms of 5, odd frames wait 5 ms and even ones 10 ms.
  Print(
      "scenario: %s, frames of %d x %d pixels, %d bits a channel; the effect busy-waits %g ms on "
      "odd frames, %g ms on even ones\n",
      name.c_str(), settings.width, settings.height, static_cast<int>(settings.depth),
      settings.effect_ms, 2 * settings.effect_ms);
  SetActivity("while rendering");
  const ScenarioResult result = RunScenario(name, host, settings);
  SetActivity("outside any command");
  for (const std::string& line : result.setting) {
    Print("  %s\n", line.c_str());
  }
  Print(
      "module ms: the Info panel's reading; host ms: the host's measure from the Start the module "
      "used; should ms: from its own Start's stamp, less other work; held: pre-render data the "
      "host holds\n\n");
  for (const std::string& line : ReadingTable(result.rows)) {
    Print("%s\n", line.c_str());
  }
  for (const std::string& failure : result.failures) {
    Print("failed: %s\n", failure.c_str());
  }
  Print("\n");
  const bool clean = set_down.Now();
  if (trace) {
    SetActivity("while writing the outputs");
    // A failed write does not break this loop; StreamedOutput keeps the failure until Finish()
    // throws it.
    for (const Reading& row : result.rows) {
      timeline.Write(trace->Add(row));
    }
    timeline.Write(
        trace->End(static_cast<long>(result.rows.size()), "scenario " + name, module_label));
    timeline.Finish();
    SetActivity("outside any command");
  }
  return clean && result.failures.empty() ? EXIT_DONE : EXIT_FAILED;
}

}  // namespace hostsim
