// What the scenarios share, within the render room: the player of a
// scenario, which builds its layers on the engine and keeps its rows, and
// the scenario of render threads, played in a file of its own.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "hostsim/base/text.h"
#include "hostsim/render/engine.h"
#include "hostsim/render/scenarios.h"

namespace hostsim::internal {

inline constexpr A_long MODE_START = 1;
inline constexpr A_long MODE_STOP = 2;
// What the host's compositing of a precomposition into a layer costs here.
inline constexpr double COMPOSITE_MS = 1.0;

// A scenario's layers on the engine, and its rows: one a Stop render, and one
// for each step that renders no Stop.
class Scenario {
 public:
  Scenario(Host& frame_host, const ScenarioOptions& scenario_options, std::string name)
      : options(scenario_options),
        engine(frame_host, FrameShape{options.width, options.height, options.depth},
               [this](Reading&& reading) { AddRow(std::move(reading)); }) {
    result.name = std::move(name);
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
  void Describe(std::string line) { result.setting.push_back(std::move(line)); }
  void UseCache(bool on) { engine.UseCache(on); }

  PassId Pass(std::string step, std::string rendered) {
    return engine.BeginPass(std::move(step), std::move(rendered));
  }
  // What rendered after a pass's last reading (a Start below a Stop that
  // rendered first) goes into the timeline of that reading.
  void EndPass(PassId pass) {
    std::vector<TimelineEntry> rest = engine.TakeTimeline(pass);
    if (!rest.empty() && !result.rows.empty()) {
      std::vector<TimelineEntry>& timeline = result.rows.back().timeline;
      timeline.insert(timeline.end(), std::make_move_iterator(rest.begin()),
                      std::make_move_iterator(rest.end()));
    }
    engine.EndPass(pass);
  }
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
    const PassInfo& info = engine.pass_info(pass);
    Reading row{.step = info.step, .rendered = info.rendered};
    row.judgement.note = std::move(note);
    row.timeline = engine.TakeTimeline(pass);
    row.handles_held = engine.host().PreRenderDataHeld().size();
    result.rows.push_back(std::move(row));
  }

  [[nodiscard]] PF_LRect rect() const { return engine.last_output_rect(); }
  [[nodiscard]] Host& host() { return engine.host(); }
  [[nodiscard]] const ScenarioOptions& settings() const { return options; }
  // Readings another engine of the scenario's makes, rows of its own.
  void Add(Reading&& reading) { AddRow(std::move(reading)); }
  void Fail(std::string what) { extra_failures.push_back(std::move(what)); }

  ScenarioResult Finish() {
    result.failures = engine.failures();
    result.failures.insert(result.failures.end(), extra_failures.begin(), extra_failures.end());
    return std::move(result);
  }

 private:
  void AddRow(Reading&& reading) {
    if (reading.err != PF_Err_NONE) {
      return;  // among the failures
    }
    const Judgement& judged = reading.judgement;
    // A Stop that rendered without an error must have drawn its reading.
    if (!judged.module_ms) {
      extra_failures.push_back("the render of " + reading.stop->label + " in '" + reading.step +
                               "' returned no error, but " +
                               (reading.info ? "its Info text holds no reading ('" +
                                                   PrintableText(reading.info->first) + "', '" +
                                                   PrintableText(reading.info->second) + "')"
                                             : std::string("it drew no Info text")));
    }
    // Nor may it show a time no stamp explains.
    if (judged.verdict == Verdict::FitsNoStart) {
      extra_failures.push_back("the reading of " + reading.stop->label + " in '" + reading.step +
                               "': " + judged.note);
    }
    result.rows.push_back(std::move(reading));
  }

  ScenarioOptions options;
  ScenarioResult result;
  std::vector<std::string> extra_failures;
  std::uint32_t sources = 0;
  Engine engine;
};

// Two render threads under each lock rule (scenario_threads.cpp).
void MultiFrame(Scenario& scenario);

}  // namespace hostsim::internal
