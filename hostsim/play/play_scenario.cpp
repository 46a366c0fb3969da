// A scenario in the module's process: its renders recorded, then set-down.
#include "hostsim/play/play.h"
#include "hostsim/render/scenarios.h"
#include "hostsim/supervise/crash.h"

namespace hostsim {

bool PlayScenario(Host& host, SetDown& set_down, const PlayOptions& options, Recorder& recorder) {
  ScenarioOptions settings = options.scenario_settings;
  settings.timeline = options.timeline;
  recorder.Put(RenderBeginsRecord{.lanes = 1, .at = Clock::now()});
  recorder.Flush();
  SetActivity("while rendering");
  RunScenario(*options.scenario, host, settings, recorder);
  SetActivity("outside any command");
  recorder.Put(RenderEndsRecord{});
  recorder.Flush();
  return set_down.Now();
}

}  // namespace hostsim
