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
#include "hostsim/render/image.h"
#include "hostsim/render/verdict.h"

namespace hostsim {

struct ScenarioOptions {
  A_long width = 320;
  A_long height = 180;
  Depth depth = Depth::Bits8;
  // The effect between a Start and a Stop busy-waits this long on odd
  // frames and twice as long on even ones, so that each reading shows which
  // frame's work it holds.
  double effect_ms = 3.0;
};

// One step of a scenario, or one Stop render in it.
struct ScenarioRow {
  std::string step{};                  // "frame 1", "frame 1 again", "frame 3, Stop B"
  std::string rendered{};              // what the host rendered for it
  std::optional<double> reading_ms{};  // the milliseconds the Stop showed in the Info panel
  std::optional<double> host_ms{};     // the host's measure from the Start the module used
                                       // (from set-up, when no Start has rendered)
  std::optional<double> span_ms{};     // what it should measure; none when there is no Start
  Verdict verdict = Verdict::NoReading;
  std::string note{};            // what the reading covers
  std::size_t handles_held = 0;  // pre-render data the host holds after the step
};

struct ScenarioResult {
  std::string name;
  std::vector<std::string> setting;  // the compositions, one line each
  std::vector<ScenarioRow> rows;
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

// The rows as a text table, header first.
std::vector<std::string> ScenarioTable(const ScenarioResult& result);

}  // namespace hostsim
