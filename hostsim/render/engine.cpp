// The render model's bookkeeping: building a layer, passes, what is kept of
// past events, and judging each Stop once the outermost render has returned.
// How stages render is engine_render.cpp.
#include "hostsim/render/engine.h"

#include <algorithm>
#include <utility>

#include "hostsim/render/on_demand.h"

namespace hostsim {

namespace {

constexpr A_long MODE_START = 1;
// Events a frame of a few stages makes, kept in storage that never grows in
// the middle of a frame.
constexpr std::size_t EVENTS_RESERVED = 256;

}  // namespace

Engine::Engine(Host& host, const FrameShape& frame_shape, ReadingSink reading_sink)
    : frame_host(host), shape(frame_shape), sink(std::move(reading_sink)) {
  events.reserve(EVENTS_RESERVED);
  waiting.reserve(EVENTS_RESERVED);
}

Engine::~Engine() = default;

// ---- Building a layer ------------------------------------------------------

Stage& Engine::Add(const std::string& label, StageKind kind, int chain, Stage* below) {
  auto stage = std::make_unique<Stage>();
  stage->label = label;
  stage->kind = kind;
  stage->chain = chain;
  stage->below = below;
  stage->index = stages.size();
  StageState& state = lane.emplace_back();
  state.image = std::make_unique<Image>(shape.width, shape.height, shape.depth);
  state.image->Describe(kind == StageKind::Source ? "the pixels of '" + label + "'"
                                                  : "the output of '" + label + "'");
  state.on_demand = std::make_unique<OnDemand>(*this, *stage);
  stages.push_back(std::move(stage));
  return *stages.back();
}

Stage& Engine::Source(const std::string& label, std::uint32_t seed) {
  Stage& stage = Add(label, StageKind::Source, 0, nullptr);
  lane[stage.index].image->FillPattern(seed);
  return stage;
}

Stage& Engine::Module(const std::string& label, A_long mode, int chain, Stage& below) {
  Stage& stage = Add(label, mode == MODE_START ? StageKind::Start : StageKind::Stop, chain, &below);
  stage.instance = &frame_host.AddInstance(mode, 0, label);
  if (stage.kind == StageKind::Start) {
    chain_starts[chain] = &stage;
  } else {
    ++chain_stops[chain];
  }
  return stage;
}

Stage& Engine::Effect(const std::string& label, const EffectWork& work, int chain, Stage& below) {
  Stage& stage = Add(label, StageKind::Effect, chain, &below);
  stage.work = work;
  return stage;
}

Stage& Engine::Composite(const std::string& label, const EffectWork& work, int chain,
                         Stage& below) {
  Stage& stage = Add(label, StageKind::Composite, chain, &below);
  stage.work = work;
  return stage;
}

// ---- Passes ------------------------------------------------------------------

PassId Engine::BeginPass(std::string step, std::string rendered) {
  const PassId pass = next_pass++;
  passes.emplace(pass, PassRecord{PassInfo{std::move(step), std::move(rendered)}, true});
  return pass;
}

void Engine::EndPass(PassId pass) {
  if (const auto found = passes.find(pass); found != passes.end()) {
    found->second.open = false;
  }
  for (StageState& state : lane) {
    state.pending.erase(pass);
  }
  Prune();
}

bool Engine::Cached(PassId pass, const Stage& stage) const {
  const auto found = passes.find(pass);
  return found != passes.end() && found->second.info.cached.contains(&stage);
}

// What a later verdict can still need: events from the earliest Start stamp
// of a pass still open (or from now, when none has stamped), and the last
// Start render, which a later Stop may measure from. Passes that neither
// remain open nor are named by a kept event go.
void Engine::Prune() {
  Clock::time_point horizon = Clock::now();
  const RenderEvent* last_start = nullptr;
  for (const RenderEvent& event : events) {
    if (event.pre_render || event.stage->kind != StageKind::Start) {
      continue;
    }
    if (last_start == nullptr || event.stamp >= last_start->stamp) {
      last_start = &event;
    }
    if (const auto found = passes.find(event.pass); found != passes.end() && found->second.open) {
      horizon = std::min(horizon, event.stamp);
    }
  }
  // Each event is looked at where it stands before any is moved.
  events.erase(std::remove_if(events.begin(), events.end(),
                              [last_start, horizon](const RenderEvent& event) {
                                return &event != last_start && event.end < horizon;
                              }),
               events.end());
  for (auto pass = passes.begin(); pass != passes.end();) {
    const bool named = std::any_of(events.begin(), events.end(), [&pass](const RenderEvent& event) {
      return event.pass == pass->first;
    });
    pass = pass->second.open || named ? std::next(pass) : passes.erase(pass);
  }
}

const Image& Engine::ImageOf(const Stage& stage) const {
  return *lane[stage.index].image;
}

void Engine::Fail(std::string what) {
  failed.push_back(std::move(what));
}

// ---- Judging -------------------------------------------------------------------

void Engine::JudgeWaiting() {
  for (Waiting& stop : waiting) {
    sink(JudgeStop(events[stop.event], stop.err, std::move(stop.info)));
  }
  waiting.clear();  // keeps its storage: the next frame's Stops need none of their own
}

Reading Engine::JudgeStop(const RenderEvent& stop, PF_Err err, std::optional<InfoText> info) const {
  const PassInfo& pass = passes.at(stop.pass).info;
  Reading reading{.stop = stop.stage, .step = pass.step, .rendered = pass.rendered, .err = err};
  if (chain_stops.at(stop.stage->chain) > 1) {
    reading.step += ", " + stop.stage->label;
  }
  const auto chain_start = chain_starts.find(stop.stage->chain);
  const Stage* own_start = chain_start != chain_starts.end() ? chain_start->second : nullptr;
  if (err == PF_Err_NONE && stop.reading) {
    const StopRender judged{
        .event = &stop,
        .own_start = own_start,
        .own_start_cached = own_start != nullptr && pass.cached.contains(own_start),
        .set_up = frame_host.set_up_at(),
        .info = info};
    reading.judgement = Judge(judged, events, [this](PassId id) {
      const auto found = passes.find(id);
      return found != passes.end() ? found->second.info.step : std::string("an earlier pass");
    });
  } else {
    reading.judgement.reading_ms = ReadingOf(info);
  }
  for (const RenderEvent& event : events) {
    if (event.pass != stop.pass || event.stage->chain != stop.stage->chain) {
      continue;
    }
    if (event.stage == own_start && !event.pre_render) {
      reading.outer_ms = MillisecondsBetween(event.begin, stop.end);
    }
    if (event.stage->kind == StageKind::Effect) {
      reading.effect_ms += MillisecondsBetween(event.begin, event.end);
    }
  }
  reading.info = std::move(info);
  reading.handles_held = frame_host.PreRenderDataHeld().size();
  return reading;
}

}  // namespace hostsim
