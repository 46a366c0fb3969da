/*
 * Plays named render patterns through the module and leaves what happened with a Recorder.
 * RunScenario finds the name in one table and runs its function on a Scenario made for that run,
 * so stages and the cache setting do not carry over. A scenario builds its stages from the source
 * up, each taking the one below it, and renders frames as passes. The order of steps matters: a
 * reading depends on which Start rendered last, so moving a step can change the readings after it.
 */
#include "hostsim/render/scenarios.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "hostsim/base/text.h"
#include "hostsim/render/engine.h"
#include "hostsim/render/scenario_player.h"

namespace hostsim {

namespace {

using internal::MultiFrame;
using internal::Scenario;
using timepiece::MODE_START;
using timepiece::MODE_STOP;

// ---- The scenarios ---------------------------------------------------------

// The layer most scenarios render: its pixels, then Start -> effect -> Stop.
struct OneLayer {
  Stage& start;
  Stage& effect;
  Stage& stop;
};

OneLayer MakeOneLayer(Scenario& scenario) {
  Stage& source = scenario.Source("layer");
  Stage& start = scenario.Module("Start", MODE_START, 0, source);
  Stage& effect = scenario.Effect("effect", 0, start);
  return {start, effect, scenario.Module("Stop", MODE_STOP, 0, effect)};
}

void CachedInput(Scenario& scenario) {
  scenario.UseCache(true);
  // Named references, not a structured binding: lambdas below use them, and
  // clang before 16 lets no lambda capture a binding.
  const OneLayer layer = MakeOneLayer(scenario);
  Stage& start = layer.start;
  Stage& stop = layer.stop;
  scenario.Describe(
      "one layer: Start -> effect -> Stop; the host keeps every stage's image in a "
      "cache keyed by the frame and the parameters of that stage and all below it");
  // The last argument is only text for the row. The cache decides what really renders, so a
  // changed step needs its text changed by hand.
  const auto frame = [&](A_long number, const std::string& step, const std::string& rendered) {
    scenario.RenderLayer(stop, number, step, rendered);
  };
  frame(1, "frame 1", "Start, effect, Stop");
  frame(2, "frame 2", "Start, effect, Stop");
  frame(1, "frame 1 again", "nothing");
  // Only the Stop's own key changes, so the Start and the effect still come from the cache. The
  // last Start to render was frame 2's, and both Stops below measure from it, frame 1's included.
  stop.instance->slider = 5;
  frame(1, "Stop's slider 0->5, frame 1", "Stop (its input cached)");
  frame(2, "frame 2", "Stop (its input cached)");
  // The Start's parameters are part of the keys of the effect and the Stop above it, so all three
  // render again and each Stop has its own Start before it.
  start.instance->slider = 5;
  frame(1, "Start's slider 0->5, frame 1", "Start, effect, Stop");
  frame(2, "frame 2", "Start, effect, Stop");
}

void BoundsOnly(Scenario& scenario) {
  const OneLayer layer = MakeOneLayer(scenario);
  Stage& start = layer.start;
  Stage& stop = layer.stop;
  scenario.Describe(
      "one layer: Start -> effect -> Stop; the host first asks for the output "
      "rectangle of three frames (a pre-render of each instance, no render), then "
      "renders frame 1");
  for (A_long frame = 1; frame <= 3; ++frame) {
    const PassId pass =
        scenario.Pass("frame " + std::to_string(frame) + ": bounds", "pre-render only");
    scenario.PreRender(start, frame, pass);
    scenario.PreRender(stop, frame, pass);
    // This is the rectangle of the latest pre-render, the Stop's, so it is read before the next
    // frame's pre-renders replace it.
    const PF_LRect rect = scenario.rect();
    scenario.NoRender(pass, "output rectangle (" + std::to_string(rect.left) + ", " +
                                std::to_string(rect.top) + ", " + std::to_string(rect.right) +
                                ", " + std::to_string(rect.bottom) + "); no render took the data");
    scenario.EndPass(pass);
  }
  scenario.RenderLayer(stop, 1, "frame 1", "Start, effect, Stop");
}

// The four layouts share one engine and are told apart by their chain numbers, 1 to 4. Layer A has
// to stay first: once a Start has rendered, its Stop would have something to measure from.
void Nested(Scenario& scenario) {
  // First, before any Start has rendered anywhere.
  Stage& lone_source = scenario.Source("layer A");
  Stage& lone_effect = scenario.Effect("effect", 1, lone_source);
  Stage& lone_stop = scenario.Module("Stop (no Start)", MODE_STOP, 1, lone_effect);
  scenario.Describe("layer A: effect -> Stop, no Start anywhere yet");
  scenario.RenderLayer(lone_stop, 1, "A: frame 1", "effect, Stop");

  Stage& upside_source = scenario.Source("layer B");
  Stage& above = scenario.Module("Stop (above)", MODE_STOP, 2, upside_source);
  Stage& upside_effect = scenario.Effect("effect", 2, above);
  Stage& below = scenario.Module("Start (below)", MODE_START, 2, upside_effect);
  scenario.Describe("layer B: Stop -> effect -> Start, the Stop placed above its Start");
  // The Start is the top stage here, so it renders last. In frame 1 the Stop still finds no Start
  // at all; in frame 2 it finds the one frame 1 left behind.
  scenario.RenderLayer(below, 1, "B: frame 1", "Stop, effect, Start");
  scenario.RenderLayer(below, 2, "B: frame 2", "Stop, effect, Start");

  Stage& inner_source = scenario.Source("precomp layer");
  Stage& inner_start = scenario.Module("Start (precomp)", MODE_START, 3, inner_source);
  Stage& inner_effect = scenario.Effect("effect", 3, inner_start);
  Stage& composite = scenario.Composite("precomp in comp", 3, inner_effect);
  Stage& outer_effect = scenario.Effect("effect (comp)", 3, composite);
  Stage& outer_stop = scenario.Module("Stop (comp)", MODE_STOP, 3, outer_effect);
  scenario.Describe(
      "precomposition: Start -> effect; composition: the precomposition's layer "
      "(composited by the host, 1 ms) -> effect -> Stop");
  // With an effect_ms of 3, the busy-waits between Start and Stop come to 3 + 1 + 3 = 7 ms in
  // frame 1 and 6 + 1 + 6 = 13 ms in frame 2; the 1 ms is compositing, not an effect.
  for (A_long frame = 1; frame <= 2; ++frame) {
    scenario.RenderLayer(outer_stop, frame, "C: frame " + std::to_string(frame),
                         "Start, effect | compositing | effect, Stop");
  }

  Stage& pair_source = scenario.Source("layer D");
  Stage& pair_start = scenario.Module("Start", MODE_START, 4, pair_source);
  Stage& first_effect = scenario.Effect("effect 1", 4, pair_start);
  Stage& stop_a = scenario.Module("Stop A", MODE_STOP, 4, first_effect);
  Stage& second_effect = scenario.Effect("effect 2", 4, stop_a);
  Stage& stop_b = scenario.Module("Stop B", MODE_STOP, 4, second_effect);
  scenario.Describe("layer D: Start -> effect 1 -> Stop A -> effect 2 -> Stop B");
  // Both Stops belong to the same Start, so Stop B's span takes in effect 1, Stop A and effect 2,
  // while Stop A's holds effect 1 alone.
  for (A_long frame = 1; frame <= 2; ++frame) {
    scenario.RenderLayer(stop_b, frame, "D: frame " + std::to_string(frame),
                         "Start, effect 1, Stop A, effect 2, Stop B");
  }
}

void Interleaved(Scenario& scenario) {
  // Named references for the lambda below, as in CachedInput.
  const OneLayer layer = MakeOneLayer(scenario);
  Stage& start = layer.start;
  Stage& effect = layer.effect;
  Stage& stop = layer.stop;
  scenario.Describe(
      "one layer: Start -> effect -> Stop; the host works on two frames at once, "
      "in one thread: it pre-renders both, then interleaves their renders");
  // Two frames at once, in the order given: 'S' Start, 'E' effect, 'T' Stop; 1 or 2 the frame.
  const auto two_frames = [&](A_long first, const std::string& order) {
    const std::string rendered = [&order] {
      std::string text;
      // Testing i + 1 against the size keeps an empty order from underflowing and leaves out an
      // odd last character. "S1S2E1" becomes "S1 S2 E1".
      for (std::size_t i = 0; i + 1 < order.size(); i += 2) {
        text += (text.empty() ? "" : " ") + std::string(1, order[i]) + order[i + 1];
      }
      return text;
    }();
    // Both passes are open before anything renders, so that each render can be put down to its own
    // frame however the two are mixed.
    const PassId passes[] = {
        scenario.Pass("frame " + std::to_string(first), rendered),
        scenario.Pass("frame " + std::to_string(first + 1), rendered),
    };
    for (int i = 0; i < 2; ++i) {
      scenario.PreRender(start, first + i, passes[i]);
      scenario.PreRender(stop, first + i, passes[i]);
    }
    for (std::size_t i = 0; i + 1 < order.size(); i += 2) {
      // Nothing checks the order: a digit other than 1 means the second frame, and a letter other
      // than S or E means the Stop.
      const int which = order[i + 1] == '1' ? 0 : 1;
      Stage& stage = order[i] == 'S' ? start : order[i] == 'E' ? effect : stop;
      scenario.Render(stage, first + which, passes[which]);
    }
    scenario.EndPass(passes[0]);
    scenario.EndPass(passes[1]);
  };
  // S2 renders between S1 and T1, so T1 measures from frame 2's Start. T2 measures from its own
  // Start, but E1 and T1 ran in between: with an effect_ms of 3 it holds 3 ms of frame 1's effect
  // beside its own 6.
  two_frames(1, "S1S2E1T1E2T2");
  // Here T1 misses its own effect altogether: E1 is over before S2 renders, so T1 measures frame
  // 4's effect, 6 ms where its own took 3. T2 has only T1 as other work.
  two_frames(3, "S1E1S2E2T1T2");
  scenario.RenderLayer(stop, 5, "frame 5", "alone: Start, effect, Stop");
}

struct Definition {
  ScenarioInfo info;
  void (*run)(Scenario&) = nullptr;
};

constexpr Definition DEFINITIONS[] = {
    {{"cached-input",
      "the host reuses a cached image below the Stop, so its Start does not render; then a "
      "change to the Start's slider makes it render again"},
     CachedInput},
    {{"bounds-only",
      "the host pre-renders without rendering, to learn the output rectangle; what that "
      "leaves with the host"},
     BoundsOnly},
    {{"nested",
      "a Stop before any Start, a Stop above its Start, a Start in a precomposition with its "
      "Stop in the composition, two Stops after one Start"},
     Nested},
    {{"interleaved",
      "two frames rendered at once: the Start of frame 2 renders between the Start and the "
      "Stop of frame 1"},
     Interleaved},
    {{"multi-frame",
      "two render threads, as the host renders several frames at once, under each lock rule it "
      "may follow: which Start each reading measures from"},
     MultiFrame},
};

// Copied from DEFINITIONS at compile time, so the list shown and the names RunScenario accepts
// cannot drift apart. It has static storage, which keeps the span that Scenarios returns valid.
constexpr auto SCENARIO_INFOS = [] {
  std::array<ScenarioInfo, std::size(DEFINITIONS)> infos{};
  for (std::size_t i = 0; i < infos.size(); ++i) {
    infos[i] = DEFINITIONS[i].info;
  }
  return infos;
}();

}  // namespace

std::span<const ScenarioInfo> Scenarios() {
  return SCENARIO_INFOS;
}

// The name must match exactly, case included. An unknown one throws before a Scenario is made, so
// nothing is recorded for it.
void RunScenario(std::string_view name, Host& host, const ScenarioOptions& options,
                 Recorder& recorder) {
  for (const Definition& definition : DEFINITIONS) {
    if (definition.info.name == name) {
      Scenario scenario(host, options, recorder);
      definition.run(scenario);
      return;
    }
  }
  throw std::invalid_argument("no scenario is called '" + std::string(name) + "'");
}

}  // namespace hostsim
