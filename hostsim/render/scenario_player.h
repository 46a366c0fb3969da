// What the scenarios share, within the render room: the player of a
// scenario, which builds its layers on the engine, and the scenario of
// render threads, played in a file of its own.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "effect/records.h"
#include "hostsim/render/engine.h"
#include "hostsim/render/scenarios.h"

namespace hostsim::internal {

using timepiece::MODE_START;
using timepiece::MODE_STOP;
// What the host's compositing of a precomposition into a layer costs here.
inline constexpr double COMPOSITE_MS = 1.0;

// A scenario's layers on the engine: what it renders is recorded, and so
// are its setting and the steps that render nothing the Stop reads.
class Scenario {
 public:
  Scenario(Host& frame_host, const ScenarioOptions& scenario_options, Recorder& recorder)
      : options(scenario_options),
        engine(frame_host, FrameShape{options.width, options.height, options.depth}, recorder) {
    engine.KeepTimeline(options.timeline);
  }

  Stage& Source(const std::string& label) { return engine.Source(label, ++sources); }
  Stage& Module(const std::string& label, A_long mode, int chain, Stage& below) {
    return engine.Module(label, mode, chain, below);
  }
  // The effect between a Start and a Stop: 'effect_ms', doubled on even frames.
  Stage& Effect(const std::string& label, int chain, Stage& below) {
    return engine.Effect(label,
                         EffectWork{.kind = EffectWork::Kind::BusyWait,
                                    .busy_ms = options.effect_ms,
                                    .doubled_on_even = true},
                         chain, below);
  }
  Stage& Composite(const std::string& label, int chain, Stage& below) {
    return engine.Composite(label,
                            EffectWork{.kind = EffectWork::Kind::BusyWait, .busy_ms = COMPOSITE_MS},
                            chain, below);
  }
  void Describe(std::string line) { recorder().Put(SettingRecord{.line = std::move(line)}); }
  void UseCache(bool on) { engine.UseCache(on); }

  PassId Pass(std::string step, std::string rendered) {
    return engine.BeginPass(std::move(step), std::move(rendered));
  }
  void EndPass(PassId pass) { engine.EndPass(pass); }
  void PreRender(Stage& stage, A_long frame, PassId pass) { engine.PreRender(stage, frame, pass); }
  void Render(Stage& stage, A_long frame, PassId pass) { engine.Render(stage, frame, pass); }

  // A frame rendered bottom up, stage after stage, as one pass; from the
  // cache where the cache holds a stage. A frame the cache holds whole is a
  // step that renders nothing.
  void RenderLayer(Stage& top, A_long frame, std::string step, std::string rendered) {
    const PassId pass = Pass(std::move(step), std::move(rendered));
    engine.RenderInOrder(top, frame, pass);
    if (engine.Cached(pass, top)) {
      const auto shown = engine.host().info_text();
      NoRender(pass, "the whole frame came from the cache; the Info panel still shows " +
                         (shown ? shown->second : std::string("nothing")));
    }
    EndPass(pass);
  }

  // A step that renders nothing the Stop reads: a row without a reading.
  void NoRender(PassId pass, std::string note) {
    recorder().Put(NoRenderRecord{
        .pass = pass, .note = std::move(note), .held = engine.host().PreRenderDataHeldCount()});
  }

  [[nodiscard]] PF_LRect rect() const { return engine.last_output_rect(); }
  [[nodiscard]] Host& host() { return engine.host(); }
  [[nodiscard]] Recorder& recorder() { return engine.recorder(); }
  [[nodiscard]] const ScenarioOptions& settings() const { return options; }

 private:
  ScenarioOptions options;
  std::uint32_t sources = 0;
  Engine engine;
};

// Two render threads under each lock rule (scenario_threads.cpp).
void MultiFrame(Scenario& scenario);

}  // namespace hostsim::internal
