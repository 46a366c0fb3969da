#include "hostsim/render/scenarios.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

#include "hostsim/base/text.h"
#include "hostsim/render/engine.h"

namespace hostsim {

namespace {

constexpr A_long MODE_START = 1;
constexpr A_long MODE_STOP = 2;
// What the host's compositing of a precomposition into a layer costs here.
constexpr double COMPOSITE_MS = 1.0;

std::string Ms(double value) {
  return Fixed(value, 3);
}

// A scenario's layers on the engine, and its rows: one a Stop render, and one
// for each step that renders no Stop.
class Scenario {
 public:
  Scenario(Host& frame_host, const ScenarioOptions& scenario_options, std::string name)
      : options(scenario_options),
        engine(frame_host, FrameShape{options.width, options.height, options.depth},
               [this](Reading&& reading) { AddRow(std::move(reading)); }) {
    result.name = std::move(name);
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
    const PassInfo& info = engine.pass_info(pass);
    ScenarioRow row{.step = info.step, .rendered = info.rendered, .note = std::move(note)};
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
    if (!judged.reading_ms) {
      extra_failures.push_back("the render of " + reading.stop->label + " in '" + reading.step +
                               "' returned no error, but " +
                               (reading.info ? "its Info text holds no reading ('" +
                                                   PrintableText(reading.info->first) + "', '" +
                                                   PrintableText(reading.info->second) + "')"
                                             : std::string("it drew no Info text")));
    }
    result.rows.push_back(ScenarioRow{.step = std::move(reading.step),
                                      .rendered = std::move(reading.rendered),
                                      .reading_ms = judged.reading_ms,
                                      .host_ms = judged.host_ms,
                                      .span_ms = judged.span_ms,
                                      .verdict = judged.verdict,
                                      .note = judged.note,
                                      .handles_held = reading.handles_held});
  }

  ScenarioOptions options;
  ScenarioResult result;
  std::vector<std::string> extra_failures;
  std::uint32_t sources = 0;
  Engine engine;
};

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
  const auto frame = [&](A_long number, const std::string& step, const std::string& rendered) {
    scenario.RenderLayer(stop, number, step, rendered);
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
    const PF_LRect rect = scenario.rect();
    scenario.NoRender(pass, "output rectangle (" + std::to_string(rect.left) + ", " +
                                std::to_string(rect.top) + ", " + std::to_string(rect.right) +
                                ", " + std::to_string(rect.bottom) + "); no render took the data");
    scenario.EndPass(pass);
  }
  scenario.RenderLayer(stop, 1, "frame 1", "Start, effect, Stop");
}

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
      for (std::size_t i = 0; i + 1 < order.size(); i += 2) {
        text += (text.empty() ? "" : " ") + std::string(1, order[i]) + order[i + 1];
      }
      return text;
    }();
    const PassId passes[] = {
        scenario.Pass("frame " + std::to_string(first), rendered),
        scenario.Pass("frame " + std::to_string(first + 1), rendered),
    };
    for (int i = 0; i < 2; ++i) {
      scenario.PreRender(start, first + i, passes[i]);
      scenario.PreRender(stop, first + i, passes[i]);
    }
    for (std::size_t i = 0; i + 1 < order.size(); i += 2) {
      const int which = order[i + 1] == '1' ? 0 : 1;
      Stage& stage = order[i] == 'S' ? start : order[i] == 'E' ? effect : stop;
      scenario.Render(stage, first + which, passes[which]);
    }
    scenario.EndPass(passes[0]);
    scenario.EndPass(passes[1]);
  };
  two_frames(1, "S1S2E1T1E2T2");
  two_frames(3, "S1E1S2E2T1T2");
  scenario.RenderLayer(stop, 5, "frame 5", "alone: Start, effect, Stop");
}

// ---- Several frames at once, on render threads ------------------------------

// The host's own schedule across its render threads: what one thread says
// has happened, another waits for, for a while at most.
class Turns {
 public:
  void Say(const std::string& what) {
    {
      const std::lock_guard lock(mutex);
      said.insert(what);
    }
    changed.notify_all();
  }
  // Whether `what` was said within `patience`.
  bool Await(const std::string& what, std::chrono::milliseconds patience) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, patience, [this, &what] { return said.contains(what); });
  }
  // The same, but giving up as soon as `in_vain` holds, looked at every
  // tenth of a millisecond.
  bool AwaitUnless(const std::string& what, std::chrono::milliseconds patience,
                   const std::function<bool()>& in_vain) {
    const auto until = std::chrono::steady_clock::now() + patience;
    std::unique_lock lock(mutex);
    while (!said.contains(what)) {
      if (in_vain() || std::chrono::steady_clock::now() >= until) {
        return false;
      }
      changed.wait_for(lock, std::chrono::microseconds(100));
    }
    return true;
  }

 private:
  std::mutex mutex;
  std::condition_variable changed;
  std::set<std::string> said;
};

// Under one lock rule: thread 1 renders frame 2 on demand; once it is inside
// that frame's span (its Start has stamped, its effect runs), thread 2
// renders frame 3 stage after stage. Thread 1's effect waits until thread
// 2's Start has stamped and thread 2 is about to send its Stop's first
// command, then a little longer, so that thread 2 meets the Stop while
// thread 1 is still inside frame 2. A rule that keeps thread 2 out of the
// module meanwhile ends the wait at once: thread 2 waits at the lock.
void RenderTwoFramesUnder(Scenario& scenario, LockRule rule, const char* rule_name) {
  constexpr auto PATIENCE = std::chrono::milliseconds(100);
  constexpr double MEETING_MS = 5.0;
  const ScenarioOptions& options = scenario.settings();
  std::vector<Reading> readings;
  std::mutex readings_guard;
  Engine engine(
      scenario.host(), FrameShape{options.width, options.height, options.depth},
      [&](Reading&& reading) {
        const std::lock_guard lock(readings_guard);
        readings.push_back(std::move(reading));
      },
      2);
  engine.UseLockRule(rule);
  Turns turns;
  Stage& source = engine.Source("layer", 1);
  Stage& start = engine.Module("Start", MODE_START, 0, source);
  EffectWork work{
      .kind = EffectWork::Kind::BusyWait, .busy_ms = options.effect_ms, .doubled_on_even = true};
  work.schedule = [&](A_long frame, std::size_t /*lane*/) {
    if (frame == 2) {
      turns.Say("inside frame 2's span");
      const auto kept_out = [&] { return scenario.host().WaitingAtTheLock() > 0; };
      if (turns.AwaitUnless("frame 3 stamped", PATIENCE, kept_out) &&
          turns.AwaitUnless("frame 3's Stop next", PATIENCE, kept_out)) {
        BusyWait(MEETING_MS);
      }
    } else {
      turns.Say("frame 3 stamped");
    }
  };
  Stage& effect = engine.Effect("effect", work, 0, start);
  Stage& stop = engine.Module("Stop", MODE_STOP, 0, effect);
  const std::string prefix = std::string(rule_name) + ": ";
  const PassId first = engine.BeginPass(prefix + "frame 2", "thread 1, on demand", 2);
  const PassId second = engine.BeginPass(prefix + "frame 3", "thread 2, stage after stage", 3);
  {
    const std::jthread thread_two([&] {
      turns.Await("inside frame 2's span", std::chrono::seconds(10));
      if (engine.PreRender(start, 3, second, 1) == PF_Err_NONE &&
          engine.Render(start, 3, second, 1) == PF_Err_NONE &&
          engine.Render(effect, 3, second, 1) == PF_Err_NONE) {
        turns.Say("frame 3's Stop next");
        if (engine.PreRender(stop, 3, second, 1) == PF_Err_NONE) {
          engine.Render(stop, 3, second, 1);
        }
      }
      engine.EndPass(second, 1);
    });
    engine.RenderOnDemand(stop, 2, first, 0);
    engine.EndPass(first, 0);
  }
  std::sort(readings.begin(), readings.end(),
            [](const Reading& left, const Reading& right) { return left.frame < right.frame; });
  // The two frames are one step: what the host holds once both threads are
  // through (while they run, it depends on which thread the clock favours).
  const std::size_t held = scenario.host().PreRenderDataHeld().size();
  for (Reading& reading : readings) {
    reading.handles_held = held;
    scenario.Add(std::move(reading));
  }
  for (const std::string& failure : engine.failures()) {
    scenario.Fail(failure);
  }
}

void MultiFrame(Scenario& scenario) {
  scenario.Describe(
      "one layer: Start -> effect -> Stop, rendered by two render threads under each lock rule "
      "in turn: thread 1 renders frame 2 on demand; once it is inside frame 2's span, thread 2 "
      "renders frame 3 stage after stage");
  scenario.Describe(
      "span: one lock for the module, held for a whole command and what renders inside it; call: "
      "one lock, let go while the module is in a host callback; instance: one lock per instance, "
      "held for a whole command");
  RenderTwoFramesUnder(scenario, LockRule::Span, "span");
  RenderTwoFramesUnder(scenario, LockRule::Call, "call");
  RenderTwoFramesUnder(scenario, LockRule::Instance, "instance");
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

constexpr auto SCENARIO_INFOS = [] {
  std::array<ScenarioInfo, std::size(DEFINITIONS)> infos{};
  for (std::size_t i = 0; i < infos.size(); ++i) {
    infos[i] = DEFINITIONS[i].info;
  }
  return infos;
}();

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

std::span<const ScenarioInfo> Scenarios() {
  return SCENARIO_INFOS;
}

ScenarioResult RunScenario(std::string_view name, Host& host, const ScenarioOptions& options) {
  for (const Definition& definition : DEFINITIONS) {
    if (definition.info.name == name) {
      Scenario scenario(host, options, std::string(name));
      definition.run(scenario);
      return scenario.Finish();
    }
  }
  throw std::invalid_argument("no scenario is called '" + std::string(name) + "'");
}

std::vector<std::string> ScenarioTable(const ScenarioResult& result) {
  const std::vector<std::string> header = {"step",      "host rendered", "module ms", "host ms",
                                           "should ms", "verdict",       "held",      "note"};
  std::vector<std::vector<std::string>> cells;
  for (const ScenarioRow& row : result.rows) {
    const auto number = [](const std::optional<double>& value) {
      return value ? Ms(*value) : std::string("-");
    };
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
      const bool numeric = column >= 2 && column <= 4;
      const bool last = column + 1 == line.size();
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
