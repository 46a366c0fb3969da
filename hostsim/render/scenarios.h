// The render patterns of real hosts, played through the module, and what its
// reading means under each: patterns of the render model (engine.h), each
// reading judged as verdict.h says.
//
// A scenario renders real frames in a pattern other than one frame at a
// time in layer order (a cached input, pre-renders without renders,
// precompositions, several frames at once) and, for every Stop render, sets
// the module's reading beside the span it should measure.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/host/host.h"
#include "hostsim/render/engine.h"
#include "hostsim/render/image.h"

namespace hostsim {

struct ScenarioOptions {
  A_long width = 320;
  A_long height = 180;
  Depth depth = Depth::Bits8;
  // The effect between a Start and a Stop busy-waits this long on odd
  // frames and twice as long on even ones, so that each reading shows which
  // frame's work it holds.
  double effect_ms = 3.0;
  bool timeline = false;  // each row carries its pass's timeline
};

struct ScenarioResult {
  std::string name;
  std::vector<std::string> setting;  // the compositions, one line each
  // A row a Stop render, and one for each step that renders no Stop
  // ("frame 1 again"), whose Reading has no Stop.
  std::vector<Reading> rows;
  std::vector<std::string> failures;  // commands that failed, one line each
};

struct ScenarioInfo {
  std::string_view name;
  std::string_view summary;
};

// Every scenario, in the order `--scenario list` shows them.
std::span<const ScenarioInfo> Scenarios();

// Runs a scenario on a host whose module has been set up; leaves set-down to
// the caller. Throws std::invalid_argument for a name it does not know.
ScenarioResult RunScenario(std::string_view name, Host& host, const ScenarioOptions& options);

}  // namespace hostsim
