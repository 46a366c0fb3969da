// The render patterns of real hosts, played through the module, and what its
// reading means under each: patterns of the render model (engine.h), each
// reading judged as verdict.h says.
//
// A scenario renders real frames in a pattern other than one frame at a
// time in layer order (a cached input, pre-renders without renders,
// precompositions, several frames at once), recording every render so that
// the watching process can set each Stop's reading beside the span it should
// measure.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "hostsim/host/host.h"
#include "hostsim/record/recorder.h"
#include "hostsim/render/engine.h"
#include "hostsim/render/image.h"

namespace hostsim {

struct ScenarioInfo {
  std::string_view name;
  std::string_view summary;
};

// Every scenario, in the order `--scenario list` shows them.
std::span<const ScenarioInfo> Scenarios();

// Runs a scenario on a host whose module has been set up, recording it into
// `recorder`; leaves set-down to the caller. Throws std::invalid_argument for
// a name it does not know.
void RunScenario(std::string_view name, Host& host, const ScenarioOptions& options,
                 Recorder& recorder);

}  // namespace hostsim
