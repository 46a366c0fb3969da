// The render patterns of real hosts, played through the module, and what its
// reading means under each.
//
// A reading means what it says only when the host renders the Start
// instance, then the effects in between, then the Stop instance, one after
// another. A scenario renders real frames in another pattern (a cached input,
// pre-renders without renders, precompositions, several frames at once) and,
// for every Stop render, sets the module's reading beside the span it should
// measure: from the end of its own Start's render (the Start below it in the
// same frame's render) to its reading, less any work in that time that is not
// the effects between them. The verdict says which case the reading is:
//
//   exact               measured from its own Start, with only the effects between
//   stale               measured from an older Start: its own did not render
//                       before it (a cached input, no Start, a Stop above its Start)
//   includes other work measured from its own Start, but other work ran in between
//                       (other frames, the host's compositing)
//   later Start         measured from a Start that rendered after its own
//                       (another frame's): part of its own span is missing and
//                       the reading may hold other work
//
// The host's clock times every render; the host knows which Start the module
// stamped last, so it also shows its own measure of what the module measured.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/host/host.h"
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
};

enum class Verdict : std::uint8_t { Exact, Stale, IncludesOtherWork, LaterStart, NoReading };

std::string_view VerdictName(Verdict verdict);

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
