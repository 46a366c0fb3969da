/*
 * Plays small render scenarios against the simulated host and judges each reading a Stop reports
 * by the host's own clock. RunScenario builds a fresh Engine and hands it to the scenario's
 * function, which links stages bottom to top, opens a pass for each step and renders into it. Each
 * render and pre-render is recorded as an Event, and a Stop's successful render has Judge search
 * those events for the Start it measured from, which yields a row. Events of earlier passes are
 * kept, since a stale reading starts in one of them. A pass must be opened before anything renders
 * in it, and a module needs a pre-render in the same pass first. ScenarioTable lays the finished
 * rows out as aligned text.
 */
#include "hostsim/render/scenario.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>

#include "hostsim/base/text.h"
#include "hostsim/render/composition.h"

namespace hostsim {

namespace {

constexpr A_long MODE_START = 1;
constexpr A_long MODE_STOP = 2;
// What the host's compositing of a precomposition into a layer costs here.
constexpr double COMPOSITE_MS = 1.0;

// Start and Stop run through a module instance and need a pre-render; Effect and Composite are a
// pixel copy and a timed wait in the host itself. A Source is filled when it is added and is not
// rendered by RenderLayer.
enum class StageKind : std::uint8_t { Source, Start, Stop, Effect, Composite };

// One step of a layer's render: its pixels, a module instance, an effect of
// the host's own, or the host's compositing of a precomposition.
struct Stage {
  std::string label;
  StageKind kind = StageKind::Source;
  Instance* instance = nullptr;  // Start, Stop
  double base_ms = 0.0;          // Effect (doubled on even frames), Composite
  // Judge pairs a Stop with the Start of the same number, and takes a render with another number
  // inside the span for other work. A source is given 0 whatever chain it feeds, which does not
  // matter because it makes no events.
  int chain = 0;                 // the Start and Stop it stands between, and what is between
  Stage* below = nullptr;        // whose image is its input; none for a source
  // Allocated once when the stage is added and overwritten by each render or cache hit, so it
  // holds the latest pixels and not one image per frame.
  std::unique_ptr<Image> image;

  [[nodiscard]] bool is_module() const {
    return kind == StageKind::Start || kind == StageKind::Stop;
  }
};

// One render (or pre-render) as the host's clock saw it.
struct Event {
  const Stage* stage = nullptr;
  // An index into the engine's passes. It tells two renders of one stage apart, as when two frames
  // are in work at once.
  int pass = 0;  // which frame render it belongs to
  bool pre_render = false;
  Clock::time_point begin{};
  Clock::time_point end{};
  Clock::time_point stamp{};                   // Start: its last call to the host, after its stamp
  std::optional<Clock::time_point> reading{};  // Stop: the return of its checkout_output
};

// What a module's pre-render left for its render. It waits under the stage and the pass, so that
// one instance can have pre-renders of several frames outstanding.
struct Pending {
  void* data = nullptr;
  std::vector<A_long> checkout_ids;
};

std::string Ms(double value) {
  return Fixed(value, 3);
}

class Engine {
 public:
  Engine(Host& frame_host, const ScenarioOptions& scenario_options, std::string name)
      : host(frame_host), options(scenario_options) {
    result.name = std::move(name);
  }

  Stage& Source(const std::string& label) {
    Stage& stage = Add(label, StageKind::Source, 0, nullptr);
    // The count already includes this stage, so the sources of one scenario are filled from
    // different numbers: in the nested scenario layer A gets 1 and layer B gets 4.
    stage.image->FillPattern(static_cast<std::uint32_t>(stages.size()));
    return stage;
  }
  Stage& Module(const std::string& label, A_long mode, int chain, Stage& below) {
    Stage& stage =
        Add(label, mode == MODE_START ? StageKind::Start : StageKind::Stop, chain, &below);
    stage.instance = &host.AddInstance(mode, 0, label);
    // Noted when the stage is added, not when it renders, so Judge can tell a Start that renders
    // too late from a chain that has none. A second Start in the same chain would replace the
    // first here.
    if (mode == MODE_START) {
      chain_starts[chain] = &stage;
    }
    return stage;
  }
  Stage& Effect(const std::string& label, int chain, Stage& below) {
    Stage& stage = Add(label, StageKind::Effect, chain, &below);
    // The least time the effect takes at odd frames. The pixel copy comes on top of it, so the
    // measured time is somewhat longer.
    stage.base_ms = options.effect_ms;
    return stage;
  }
  Stage& Composite(const std::string& label, int chain, Stage& below) {
    Stage& stage = Add(label, StageKind::Composite, chain, &below);
    stage.base_ms = COMPOSITE_MS;
    return stage;
  }

  void Describe(std::string line) { result.setting.push_back(std::move(line)); }
  void UseCache(bool on) { caching = on; }

  // A frame render: its name shows in the rows it makes.
  int Pass(std::string step, std::string rendered) {
    passes.push_back(PassInfo{std::move(step), std::move(rendered), {}});
    return static_cast<int>(passes.size()) - 1;
  }

  // Asks a module instance what it would render and keeps its answer for the Render of the same
  // stage and pass. The event is recorded even when the call fails, but then nothing is left in
  // `pending`, so a following Render reports the missing pre-render instead of running the module.
  void PreRender(Stage& stage, A_long frame, int pass) {
    host.SetTime(frame, 1, 24);
    PreRenderSetup setup;
    setup.request.rect = FullRect();
    setup.request.channel_mask = PF_ChannelMask_ARGB;
    setup.layer.result_rect = FullRect();
    setup.layer.max_result_rect = FullRect();
    setup.bitdepth = static_cast<A_short>(options.depth);
    Event event{.stage = &stage, .pass = pass, .pre_render = true, .begin = Clock::now()};
    const PreRenderResult done = host.PreRender(*stage.instance, setup);
    event.end = Clock::now();
    events.push_back(event);
    if (done.err != PF_Err_NONE) {
      Fail("the pre-render of " + stage.label + " failed with error " + std::to_string(done.err));
      return;
    }
    pending[{&stage, pass}] = Pending{done.output.pre_render_data, done.checkout_ids};
    // Overwritten by each successful pre-render, so rect() speaks of the last one: a caller who
    // wants the Stop's rectangle must pre-render the Stop last.
    last_rect = done.output.result_rect;
  }

  // Renders one stage of a pass on the image of the stage below it.
  void Render(Stage& stage, A_long frame, int pass) {
    host.SetTime(frame, 1, 24);
    Event event{.stage = &stage, .pass = pass, .begin = Clock::now()};
    if (stage.is_module()) {
      const auto found = pending.find({&stage, pass});
      if (found == pending.end()) {
        Fail(stage.label + " was to render without a pre-render");
        return;
      }
      RenderSetup setup;
      setup.pre_render_data = found->second.data;
      setup.checkout_ids = found->second.checkout_ids;
      setup.input = &stage.below->image->world();
      setup.output = &stage.image->world();
      setup.bitdepth = static_cast<A_short>(options.depth);
      // One pre-render serves one render. The data and ids were copied into the setup above, as
      // `found` cannot be used after this.
      pending.erase(found);
      if (stage.kind == StageKind::Stop) {
        // Judge takes the reading from the info text. Without this, a Stop that writes nothing
        // would be credited with the text of an earlier render.
        host.ClearInfoText();
      }
      // Set again right before the call, so that finding the pre-render and filling the setup do
      // not count as the module's time.
      event.begin = Clock::now();
      const RenderResult done = host.Render(*stage.instance, setup);
      event.end = Clock::now();
      event.stamp = done.last_call_began;
      event.reading = done.output_checked_out;
      // Must come before Judge, which takes the last event for the Stop being judged.
      events.push_back(event);
      if (done.err != PF_Err_NONE) {
        Fail("the render of " + stage.label + " failed with error " + std::to_string(done.err));
        return;
      }
      if (stage.kind == StageKind::Stop) {
        Judge();
      }
      return;
    }
    CopyPixels(*stage.below->image, *stage.image);
    // Even frames take twice as long: with a base of 5 ms, frame 1 waits 5 ms and frame 2 waits 10
    // ms. A reading carried over from the other frame therefore stands out. Compositing costs the
    // same at each frame.
    BusyWait(stage.kind == StageKind::Effect && frame % 2 == 0 ? 2.0 * stage.base_ms
                                                               : stage.base_ms);
    event.end = Clock::now();
    events.push_back(event);
  }

  // Renders what is below `top` and then `top`, one stage after the other,
  // each module instance pre-rendered right before its render. With the
  // cache on, stages whose input and parameters are unchanged come from it.
  void RenderLayer(Stage& top, A_long frame, int pass) {
    std::vector<Stage*> order;
    // The links run from the top down, but a stage needs the image below it first, so the list is
    // turned round: the source ends up at index 0 and `top` at the end.
    for (Stage* stage = &top; stage != nullptr; stage = stage->below) {
      order.push_back(stage);
    }
    std::reverse(order.begin(), order.end());
    std::size_t first = 1;  // the source needs no render
    if (caching) {
      // Searches from the top down, since the highest cached image makes all stages below it
      // needless. The loop ends at index 1, as the source is not cached. With source, Start,
      // effect and Stop, a hit on the effect (index 2) marks Start and effect as cached, sets
      // `first` to 3 and leaves the Stop to render.
      for (std::size_t i = order.size(); i-- > 1;) {
        if (const auto cached = cache.find(CacheKey(order, i, frame)); cached != cache.end()) {
          // The next stage reads its input from this stage's image, not from the cache, so the hit
          // has to be copied there. Images further down may stay old, because nothing above the
          // hit reads them.
          CopyPixels(*cached->second, *order[i]->image);
          for (std::size_t j = 1; j <= i; ++j) {
            // Judge looks here to tell a Start that was skipped for the cache from one that
            // renders too late.
            passes[static_cast<std::size_t>(pass)].cached.insert(order[j]);
          }
          first = i + 1;
          break;
        }
      }
      // The top stage itself was cached, so no Stop runs and Judge is not called. The row is made
      // here instead, with the text that the last Stop left in the panel.
      if (first == order.size()) {
        const auto shown = host.info_text();
        NoRender(pass, "the whole frame came from the cache; the Info panel still shows " +
                           (shown ? shown->second : std::string("nothing")));
        return;
      }
    }
    for (std::size_t i = first; i < order.size(); ++i) {
      Stage& stage = *order[i];
      if (stage.is_module()) {
        PreRender(stage, frame, pass);
      }
      Render(stage, frame, pass);
      if (caching) {
        auto& kept = cache[CacheKey(order, i, frame)];
        kept = std::make_unique<Image>(options.width, options.height, options.depth);
        // A copy, because the stage's own image is overwritten when it renders the next frame.
        CopyPixels(*stage.image, *kept);
      }
    }
  }

  // A step that renders nothing the Stop reads: a row without a reading.
  void NoRender(int pass, std::string note) {
    const PassInfo& info = passes[static_cast<std::size_t>(pass)];
    ScenarioRow row{.step = info.step, .rendered = info.rendered, .note = std::move(note)};
    // Counted when the row is made, so it includes data left by earlier passes that no render has
    // taken.
    row.handles_held = host.PreRenderDataHeld().size();
    result.rows.push_back(std::move(row));
  }

  [[nodiscard]] PF_LRect rect() const { return last_rect; }
  ScenarioResult Finish() { return std::move(result); }

 private:
  // `step` and `rendered` are copied into the rows of the pass. `rendered` is the scenario's own
  // wording and is not checked against what really rendered.
  struct PassInfo {
    std::string step;
    std::string rendered;
    std::set<const Stage*> cached;  // stages whose image came from the cache
  };

  // Stages are held by pointer, so the references given to the scenarios, the `below` links and
  // the map keys stay valid when the vector grows.
  Stage& Add(const std::string& label, StageKind kind, int chain, Stage* below) {
    auto stage = std::make_unique<Stage>();
    stage->label = label;
    stage->kind = kind;
    stage->chain = chain;
    stage->below = below;
    stage->image = std::make_unique<Image>(options.width, options.height, options.depth);
    stages.push_back(std::move(stage));
    return *stages.back();
  }

  [[nodiscard]] PF_LRect FullRect() const { return PF_LRect{0, 0, options.width, options.height}; }

  // What a stage's image depends on: the frame, and every parameter of it
  // and of every stage below it.
  static std::string CacheKey(const std::vector<Stage*>& order, std::size_t top, A_long frame) {
    std::string key = std::to_string(frame);
    for (std::size_t i = 0; i <= top; ++i) {
      key += "|" + order[i]->label;
      if (order[i]->instance != nullptr) {
        key += ":" + std::to_string(order[i]->instance->mode) + "," +
               std::to_string(order[i]->instance->slider);
      }
    }
    return key;
  }

  void Fail(std::string what) { result.failures.push_back(std::move(what)); }

  [[nodiscard]] std::string PassName(int pass) const {
    return passes[static_cast<std::size_t>(pass)].step;
  }

  // The row of the Stop render that just returned.
  void Judge() {
    const Event& stop = events.back();
    const Clock::time_point reading = *stop.reading;
    const PassInfo& info = passes[static_cast<std::size_t>(stop.pass)];
    ScenarioRow row{.step = info.step, .rendered = info.rendered};
    row.handles_held = host.PreRenderDataHeld().size();
    if (std::count_if(stages.begin(), stages.end(), [&stop](const auto& stage) {
          return stage->kind == StageKind::Stop && stage->chain == stop.stage->chain;
        }) > 1) {
      // Two Stops of one chain make rows under the same step, so the label is added to tell them
      // apart: "D: frame 1, Stop A" and "D: frame 1, Stop B".
      row.step += ", " + stop.stage->label;
    }
    if (const auto info_text = host.info_text()) {
      char* end = nullptr;
      const double value = std::strtod(info_text->second.c_str(), &end);
      // strtod leaves `end` at the beginning when the text does not start with a number. The
      // reading then stays empty instead of becoming 0.
      if (end != info_text->second.c_str()) {
        row.reading_ms = value;
      }
    }

    // Its own Start: the chain's Start, rendered in the same frame render.
    const auto chain_start = chain_starts.find(stop.stage->chain);
    const Event* own = nullptr;
    // The Start the module stamped last: the last Start render before the reading.
    const Event* used = nullptr;
    // Events lie in the order they ran, so the last match wins. Pre-renders are passed over, and
    // so is a Start stamped after the reading. In S1 S2 E1 T1, the Stop of frame 1 finds S1 as
    // `own` and S2 as `used`.
    for (const Event& event : events) {
      if (event.pre_render || event.stage->kind != StageKind::Start || event.stamp > reading) {
        continue;
      }
      used = &event;
      if (chain_start != chain_starts.end() && event.stage == chain_start->second &&
          event.pass == stop.pass) {
        own = &event;
      }
    }
    // Measured from the Start stamped last, whichever layer or frame it belongs to. If neither a
    // Start nor a set-up time is there, the value stays empty and the table shows "-".
    if (used != nullptr) {
      row.host_ms = MillisecondsBetween(used->stamp, reading);
    } else if (const auto set_up = host.set_up_at()) {
      row.host_ms = MillisecondsBetween(*set_up, reading);  // set-up took the first stamp
    }

    // No Start of this chain rendered in this pass before the reading, so whatever the module
    // measured began elsewhere.
    if (own == nullptr) {
      row.verdict = Verdict::Stale;
      const bool start_cached =
          chain_start != chain_starts.end() && info.cached.contains(chain_start->second);
      if (start_cached) {
        // Start and effects were taken from the cache, so no time was spent between them and the
        // Stop. In the other stale cases there is no proper span, and the field is left as it was.
        row.span_ms = 0.0;
      }
      const std::string why = start_cached                        ? "its Start came from the cache"
                              : chain_start == chain_starts.end() ? "there is no Start below it"
                                                                  : "its Start renders after it";
      row.note = why + "; from " +
                 (used != nullptr ? "the " + used->stage->label + " of " + PassName(used->pass)
                                  : std::string("set-up, as no Start has rendered"));
      result.rows.push_back(std::move(row));
      return;
    }

    // Work in its span that is not the effects between its Start and it.
    double other_ms = 0.0;
    std::vector<std::string> others;
    // Adds up the part of each foreign event that falls between the Start's stamp and the reading.
    // The host works one event after the other, so these parts do not overlap and none is
    // subtracted twice.
    for (const Event& event : events) {
      if (&event == own || &event == &stop) {
        continue;
      }
      // Foreign means of another pass, of another chain, or the host's compositing, even in the
      // Stop's own chain. The Stop's own pre-render is none of these and stays in the span, as
      // does Stop A when Stop B is judged.
      const bool foreign = event.pass != stop.pass || event.stage->chain != stop.stage->chain ||
                           event.stage->kind == StageKind::Composite;
      // The event is cut to the span. With a stamp at 10 ms and a reading at 50 ms, a foreign
      // render from 30 to 45 ms takes off 15 ms and leaves a span of 25 ms; one that ended at 8 ms
      // gives an end before its beginning and is skipped.
      const Clock::time_point from = std::max(event.begin, own->stamp);
      const Clock::time_point to = std::min(event.end, reading);
      if (!foreign || to <= from) {
        continue;
      }
      other_ms += MillisecondsBetween(from, to);
      std::string what = event.stage->kind == StageKind::Composite
                             ? std::string("the host's compositing")
                             : PassName(event.pass) + "'s " + event.stage->label +
                                   (event.pre_render ? " pre-render" : "");
      // The time of a repeated kind of work is added each time, but the note names it once.
      if (std::find(others.begin(), others.end(), what) == others.end()) {
        others.push_back(std::move(what));
      }
    }
    row.span_ms = MillisecondsBetween(own->stamp, reading) - other_ms;
    // Asked before the other work, because a later Start is itself foreign work within the span
    // and would otherwise be reported as that. `used` cannot be null here: the loop that set `own`
    // set `used` first.
    if (used != own) {
      row.verdict = Verdict::LaterStart;
      row.note = "from the " + used->stage->label + " of " + PassName(used->pass) +
                 ", which rendered after its own";
    } else if (!others.empty()) {
      row.verdict = Verdict::IncludesOtherWork;
      std::string list;
      for (const std::string& other : others) {
        list += (list.empty() ? "" : ", ") + other;
      }
      row.note = "from its own Start, with " + Ms(other_ms) + " ms of " + list;
    } else {
      row.verdict = Verdict::Exact;
      row.note = "from its own Start";
    }
    result.rows.push_back(std::move(row));
  }

  Host& host;
  ScenarioOptions options;
  ScenarioResult result;
  std::vector<std::unique_ptr<Stage>> stages;
  // The Start of each chain. A chain without an entry has no Start at all.
  std::map<int, const Stage*> chain_starts;
  std::vector<PassInfo> passes;
  // Kept for the whole scenario, not for one pass: Judge may have to go back to a Start of an
  // earlier frame.
  std::vector<Event> events;
  std::map<std::pair<const Stage*, int>, Pending> pending;
  bool caching = false;
  std::map<std::string, std::unique_ptr<Image>> cache;
  PF_LRect last_rect{};
};

// ---- The scenarios ---------------------------------------------------------

void CachedInput(Engine& engine) {
  engine.UseCache(true);
  Stage& source = engine.Source("layer");
  Stage& start = engine.Module("Start", MODE_START, 0, source);
  Stage& effect = engine.Effect("effect", 0, start);
  Stage& stop = engine.Module("Stop", MODE_STOP, 0, effect);
  engine.Describe(
      "one layer: Start -> effect -> Stop; the host keeps every stage's image in a "
      "cache keyed by the frame and the parameters of that stage and all below it");
  const auto frame = [&](A_long number, const std::string& step, const std::string& rendered) {
    engine.RenderLayer(stop, number, engine.Pass(step, rendered));
  };
  frame(1, "frame 1", "Start, effect, Stop");
  frame(2, "frame 2", "Start, effect, Stop");
  frame(1, "frame 1 again", "nothing");
  stop.instance->slider = 5;
  frame(1, "Stop's slider 0->5, frame 1", "Stop (its input cached)");
  frame(2, "frame 2", "Stop (its input cached)");
  start.instance->slider = 5;
  frame(1, "Start's slider 0->5, frame 1", "Start, effect, Stop");
  frame(2, "frame 2", "Start, effect, Stop");
}

// The three bounds passes leave six entries in `pending`, one for each module and frame. The
// render of frame 1 runs in a pass of its own and pre-renders anew, so it takes none of them.
void BoundsOnly(Engine& engine) {
  Stage& source = engine.Source("layer");
  Stage& start = engine.Module("Start", MODE_START, 0, source);
  Stage& effect = engine.Effect("effect", 0, start);
  Stage& stop = engine.Module("Stop", MODE_STOP, 0, effect);
  engine.Describe(
      "one layer: Start -> effect -> Stop; the host first asks for the output "
      "rectangle of three frames (a pre-render of each instance, no render), then "
      "renders frame 1");
  for (A_long frame = 1; frame <= 3; ++frame) {
    const int pass = engine.Pass("frame " + std::to_string(frame) + ": bounds", "pre-render only");
    engine.PreRender(start, frame, pass);
    engine.PreRender(stop, frame, pass);
    const PF_LRect rect = engine.rect();
    engine.NoRender(pass, "output rectangle (" + std::to_string(rect.left) + ", " +
                              std::to_string(rect.top) + ", " + std::to_string(rect.right) + ", " +
                              std::to_string(rect.bottom) + "); no render took the data");
  }
  engine.RenderLayer(stop, 1, engine.Pass("frame 1", "Start, effect, Stop"));
}

// The order of the layers matters, since all share one host and one list of events. Layer A must
// come first to have its Stop measure from set-up. Layer B's first frame does so too, as its Start
// has not rendered yet; its second frame measures from the Start of the first.
void Nested(Engine& engine) {
  // First, before any Start has rendered anywhere.
  Stage& lone_source = engine.Source("layer A");
  Stage& lone_effect = engine.Effect("effect", 1, lone_source);
  Stage& lone_stop = engine.Module("Stop (no Start)", MODE_STOP, 1, lone_effect);
  engine.Describe("layer A: effect -> Stop, no Start anywhere yet");
  engine.RenderLayer(lone_stop, 1, engine.Pass("A: frame 1", "effect, Stop"));

  Stage& upside_source = engine.Source("layer B");
  Stage& above = engine.Module("Stop (above)", MODE_STOP, 2, upside_source);
  Stage& upside_effect = engine.Effect("effect", 2, above);
  Stage& below = engine.Module("Start (below)", MODE_START, 2, upside_effect);
  engine.Describe("layer B: Stop -> effect -> Start, the Stop placed above its Start");
  engine.RenderLayer(below, 1, engine.Pass("B: frame 1", "Stop, effect, Start"));
  engine.RenderLayer(below, 2, engine.Pass("B: frame 2", "Stop, effect, Start"));

  Stage& inner_source = engine.Source("precomp layer");
  Stage& inner_start = engine.Module("Start (precomp)", MODE_START, 3, inner_source);
  Stage& inner_effect = engine.Effect("effect", 3, inner_start);
  // Carries the same chain number as the Start and Stop around it, so that they are paired across
  // the two compositions. Judge still takes its time out of the span, by its kind.
  Stage& composite = engine.Composite("precomp in comp", 3, inner_effect);
  Stage& outer_effect = engine.Effect("effect (comp)", 3, composite);
  Stage& outer_stop = engine.Module("Stop (comp)", MODE_STOP, 3, outer_effect);
  engine.Describe(
      "precomposition: Start -> effect; composition: the precomposition's layer "
      "(composited by the host, 1 ms) -> effect -> Stop");
  for (A_long frame = 1; frame <= 2; ++frame) {
    engine.RenderLayer(outer_stop, frame,
                       engine.Pass("C: frame " + std::to_string(frame),
                                   "Start, effect | compositing | effect, Stop"));
  }

  Stage& pair_source = engine.Source("layer D");
  Stage& pair_start = engine.Module("Start", MODE_START, 4, pair_source);
  Stage& first_effect = engine.Effect("effect 1", 4, pair_start);
  Stage& stop_a = engine.Module("Stop A", MODE_STOP, 4, first_effect);
  Stage& second_effect = engine.Effect("effect 2", 4, stop_a);
  Stage& stop_b = engine.Module("Stop B", MODE_STOP, 4, second_effect);
  engine.Describe("layer D: Start -> effect 1 -> Stop A -> effect 2 -> Stop B");
  for (A_long frame = 1; frame <= 2; ++frame) {
    engine.RenderLayer(stop_b, frame,
                       engine.Pass("D: frame " + std::to_string(frame),
                                   "Start, effect 1, Stop A, effect 2, Stop B"));
  }
}

// In the first order the Stop of frame 1 reads after frame 2's Start, which gives a later Start;
// frame 2 measures from its own, but with frame 1's effect and Stop in between. The second order
// gives the same two verdicts with other work in between. Frame 5 runs alone for comparison.
void Interleaved(Engine& engine) {
  Stage& source = engine.Source("layer");
  Stage& start = engine.Module("Start", MODE_START, 0, source);
  Stage& effect = engine.Effect("effect", 0, start);
  Stage& stop = engine.Module("Stop", MODE_STOP, 0, effect);
  engine.Describe(
      "one layer: Start -> effect -> Stop; the host works on two frames at once, "
      "in one thread: it pre-renders both, then interleaves their renders");
  // Two frames at once, in the order given: 'S' Start, 'E' effect, 'T' Stop; 1 or 2 the frame.
  const auto two_frames = [&](A_long first, const std::string& order) {
    const std::string rendered = [&order] {
      std::string text;
      // Reads the order two characters at a time, so "S1S2E1" becomes "S1 S2 E1". A single
      // character left at the end would be ignored, here and in the render loop below.
      for (std::size_t i = 0; i + 1 < order.size(); i += 2) {
        text += (text.empty() ? "" : " ") + std::string(1, order[i]) + order[i + 1];
      }
      return text;
    }();
    const int passes[] = {
        engine.Pass("frame " + std::to_string(first), rendered),
        engine.Pass("frame " + std::to_string(first + 1), rendered),
    };
    // Both frames are pre-rendered before either renders, so four entries wait at once. The pass
    // in their key keeps frame 1's data from going to frame 2.
    for (int i = 0; i < 2; ++i) {
      engine.PreRender(start, first + i, passes[i]);
      engine.PreRender(stop, first + i, passes[i]);
    }
    for (std::size_t i = 0; i + 1 < order.size(); i += 2) {
      const int which = order[i + 1] == '1' ? 0 : 1;
      Stage& stage = order[i] == 'S' ? start : order[i] == 'E' ? effect : stop;
      engine.Render(stage, first + which, passes[which]);
    }
  };
  two_frames(1, "S1S2E1T1E2T2");
  two_frames(3, "S1E1S2E2T1T2");
  engine.RenderLayer(stop, 5, engine.Pass("frame 5", "alone: Start, effect, Stop"));
}

struct Definition {
  ScenarioInfo info;
  void (*run)(Engine&) = nullptr;
};

// Adding a scenario takes one entry here: the list given to callers and the lookup by name are
// both made from this table.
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
};

// Copies the public half of each definition into an array of its own, because Scenarios() returns
// a span and needs the infos side by side, without the function pointers.
constexpr auto SCENARIO_INFOS = [] {
  std::array<ScenarioInfo, std::size(DEFINITIONS)> infos{};
  for (std::size_t i = 0; i < infos.size(); ++i) {
    infos[i] = DEFINITIONS[i].info;
  }
  return infos;
}();

// Text already as wide as the column is returned whole, not cut. The same holds for PadLeft.
std::string Pad(std::string text, std::size_t width) {
  if (text.size() < width) {
    text.append(width - text.size(), ' ');
  }
  return text;
}

std::string PadLeft(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

}  // namespace

std::string_view VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::Exact:
      return "exact";
    case Verdict::Stale:
      return "stale";
    case Verdict::IncludesOtherWork:
      return "includes other work";
    case Verdict::LaterStart:
      return "later Start";
    case Verdict::NoReading:
      return "no reading";
  }
  // Reached by a value outside the enumeration. The switch has no default, which lets a compiler
  // warn when a new verdict is not named here.
  return "?";
}

std::span<const ScenarioInfo> Scenarios() {
  return SCENARIO_INFOS;
}

// The name must match exactly. Each run gets its own engine, so cache, events and passes start
// empty, while the host is the caller's and keeps its state between runs.
ScenarioResult RunScenario(std::string_view name, Host& host, const ScenarioOptions& options) {
  for (const Definition& definition : DEFINITIONS) {
    if (definition.info.name == name) {
      Engine engine(host, options, std::string(name));
      definition.run(engine);
      return engine.Finish();
    }
  }
  throw std::invalid_argument("no scenario is called '" + std::string(name) + "'");
}

// The first line is the header, followed by one line for each row. Failures are not part of the
// table; a caller has to read them from the result.
std::vector<std::string> ScenarioTable(const ScenarioResult& result) {
  const std::vector<std::string> header = {"step",      "host rendered", "module ms", "host ms",
                                           "should ms", "verdict",       "held",      "note"};
  std::vector<std::vector<std::string>> cells;
  for (const ScenarioRow& row : result.rows) {
    const auto number = [](const std::optional<double>& value) {
      return value ? Ms(*value) : std::string("-");
    };
    // The cells must stay in the order and number of the header: widths and alignment go by column
    // position.
    cells.push_back({row.step, row.rendered, number(row.reading_ms), number(row.host_ms),
                     number(row.span_ms), std::string(VerdictName(row.verdict)),
                     std::to_string(row.handles_held), row.note});
  }
  std::vector<std::size_t> widths(header.size());
  for (std::size_t column = 0; column < header.size(); ++column) {
    widths[column] = header[column].size();
    for (const auto& line : cells) {
      widths[column] = std::max(widths[column], line[column].size());
    }
  }
  const auto format = [&widths](const std::vector<std::string>& line) {
    std::string text;
    for (std::size_t column = 0; column < line.size(); ++column) {
      // The three columns of milliseconds, set to the right so that their decimal points line up.
      const bool numeric = column >= 2 && column <= 4;
      const bool last = column + 1 == line.size();
      // The last column is not padded, so lines do not end in blanks.
      text += numeric ? PadLeft(line[column], widths[column])
                      : (last ? line[column] : Pad(line[column], widths[column]));
      if (!last) {
        text += "  ";
      }
    }
    return text;
  };
  std::vector<std::string> lines{format(header)};
  for (const auto& line : cells) {
    lines.push_back(format(line));
  }
  return lines;
}

}  // namespace hostsim
