// The render model's bookkeeping: building a layer, passes, what is kept of
// past events, and judging each Stop once nothing that could change its
// verdict still runs. How stages render is engine_render.cpp.
#include "hostsim/render/engine.h"

#include <algorithm>
#include <utility>

#include "hostsim/render/engine_internal.h"

namespace hostsim {

namespace {

constexpr A_long MODE_START = 1;
// Events a frame of a few stages makes, kept in storage that never grows in
// the middle of a frame.
constexpr std::size_t EVENTS_RESERVED = 256;

// The lane this thread renders on and the pass it renders, for the host's
// waits at the lock.
thread_local std::size_t current_lane = 0;
thread_local std::uint64_t current_pass = 0;  // a PassId
// Room kept for a pass's timeline and for one command's callbacks.
constexpr std::size_t TIMELINE_RESERVED = 32;
constexpr std::size_t CALLS_RESERVED = 32;

}  // namespace

Engine::Engine(Host& host, const FrameShape& frame_shape, ReadingSink reading_sink,
               std::size_t lanes)
    : frame_host(host),
      shape(frame_shape),
      sink(std::move(reading_sink)),
      lane_states(std::max<std::size_t>(lanes, 1)) {
  events.reserve(EVENTS_RESERVED);
  waiting.reserve(EVENTS_RESERVED);
}

Engine::~Engine() {
  if (lanes() > 1) {
    frame_host.SetLockRule(LockRule::None);
  }
}

void Engine::UseLockRule(LockRule rule) {
  frame_host.SetLockRule(rule, [this](Clock::time_point began, Clock::time_point ended) {
    const RenderEvent wait{.pass = current_pass,
                           .lane = current_lane,
                           .lock_wait = true,
                           .begin = began,
                           .end = ended};
    Record(wait);
    AddToTimeline(wait, "wait for the module's lock");
  });
}

// ---- Building a layer ------------------------------------------------------

Stage& Engine::Add(const std::string& label, StageKind kind, int chain, Stage* below) {
  auto stage = std::make_unique<Stage>();
  stage->label = label;
  stage->kind = kind;
  stage->chain = chain;
  stage->below = below;
  stage->index = stages.size();
  for (LaneState& lane : lane_states) {
    StageState& state = lane.stages.emplace_back();
    state.image = std::make_unique<Image>(shape.width, shape.height, shape.depth);
    state.image->Describe(kind == StageKind::Source ? "the pixels of '" + label + "'"
                                                    : "the output of '" + label + "'");
    state.on_demand = std::make_unique<OnDemand>(
        *this, *stage, static_cast<std::size_t>(&lane - lane_states.data()));
  }
  stages.push_back(std::move(stage));
  return *stages.back();
}

Stage& Engine::Source(const std::string& label, std::uint32_t seed) {
  Stage& stage = Add(label, StageKind::Source, 0, nullptr);
  for (LaneState& lane : lane_states) {
    lane.stages[stage.index].image->FillPattern(seed);
  }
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

PassId Engine::BeginPass(std::string step, std::string rendered, long frame) {
  const SharedLock lock(shared, lanes() > 1);
  const PassId pass = next_pass++;
  PassRecord& record =
      passes.emplace(pass, PassRecord{PassInfo{std::move(step), std::move(rendered), frame}})
          .first->second;
  if (keeping_timeline) {
    record.timeline.reserve(TIMELINE_RESERVED);
  }
  return pass;
}

void Engine::EndPass(PassId pass, std::size_t lane) {
  // Pre-render data that no render took: the host holds it.
  for (StageState& state : lane_states[lane].stages) {
    state.pending.erase(pass);
  }
  const SharedLock lock(shared, lanes() > 1);
  if (const auto found = passes.find(pass); found != passes.end()) {
    found->second.open = false;
  }
  Prune();
}

PassInfo Engine::pass_info(PassId pass) const {
  const SharedLock lock(shared, lanes() > 1);
  return passes.at(pass).info;
}

bool Engine::Cached(PassId pass, const Stage& stage) const {
  const SharedLock lock(shared, lanes() > 1);
  const auto found = passes.find(pass);
  return found != passes.end() && found->second.info.cached.contains(&stage);
}

std::size_t Engine::StopsRendered(PassId pass) const {
  const SharedLock lock(shared, lanes() > 1);
  const auto found = passes.find(pass);
  return found != passes.end() ? found->second.stops : 0;
}

PF_LRect Engine::last_output_rect() const {
  const SharedLock lock(shared, lanes() > 1);
  return last_rect;
}

std::vector<std::string> Engine::failures() const {
  const SharedLock lock(shared, lanes() > 1);
  return failed;
}

std::size_t Engine::events_kept() const {
  const SharedLock lock(shared, lanes() > 1);
  return events.size();
}

std::size_t Engine::passes_kept() const {
  const SharedLock lock(shared, lanes() > 1);
  return passes.size();
}

// What a later verdict can still need: events from the earliest Start stamp
// of a pass still open or not yet judged (or from now, when none has
// stamped), and the last Start render, which a later Stop may measure from.
// Passes that neither remain so nor are named by a kept event go.
void Engine::Prune() {
  Clock::time_point horizon = Clock::now();
  const RenderEvent* last_start = nullptr;
  const auto still_needed = [this](PassId pass) {
    const auto found = passes.find(pass);
    return found != passes.end() && (found->second.open || found->second.unjudged > 0);
  };
  for (const RenderEvent& event : events) {
    if (event.lock_wait || event.pre_render || event.stage->kind != StageKind::Start) {
      continue;
    }
    if (last_start == nullptr || event.stamp.to >= last_start->stamp.to) {
      last_start = &event;
    }
    if (still_needed(event.pass)) {
      horizon = std::min(horizon, event.stamp.from);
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
      return !event.lock_wait && event.pass == pass->first;
    });
    pass = still_needed(pass->first) || named ? std::next(pass) : passes.erase(pass);
  }
}

// ---- Judging -------------------------------------------------------------------

void Engine::Record(const RenderEvent& event) {
  const SharedLock lock(shared, lanes() > 1);
  events.push_back(event);
}

void Engine::AddToTimeline(const RenderEvent& event, std::string name,
                           std::vector<CallTiming>&& calls) {
  if (!keeping_timeline) {
    return;
  }
  const SharedLock lock(shared, lanes() > 1);
  const auto found = passes.find(event.pass);
  if (found == passes.end()) {
    return;
  }
  found->second.timeline.push_back(TimelineEntry{
      .name = std::move(name),
      .lane = event.lane,
      .begin = event.begin,
      .end = event.end,
      .stamp = event.stage != nullptr && event.stage->kind == StageKind::Start && !event.pre_render
                   ? std::optional<Window>(event.stamp)
                   : std::nullopt,
      .reading = event.stage != nullptr && event.stage->kind == StageKind::Stop && !event.pre_render
                     ? event.reading
                     : std::nullopt,
      .calls = std::move(calls)});
}

std::vector<CallTiming> Engine::CallRoom() const {
  std::vector<CallTiming> room;
  if (keeping_timeline) {
    room.reserve(CALLS_RESERVED);
  }
  return room;
}

std::vector<TimelineEntry> Engine::TakeTimeline(PassId pass) {
  const SharedLock lock(shared, lanes() > 1);
  const auto found = passes.find(pass);
  return found != passes.end() ? std::exchange(found->second.timeline, {})
                               : std::vector<TimelineEntry>{};
}

void Engine::RenderBegins(std::size_t lane, PassId pass) {
  LaneState& state = lane_states[lane];
  current_lane = lane;
  current_pass = pass;
  if (state.renders_running++ == 0) {
    const Clock::time_point now = Clock::now();
    const SharedLock lock(shared, lanes() > 1);
    state.outermost_began = now;
  }
}

void Engine::RenderEnds(std::size_t lane) {
  LaneState& state = lane_states[lane];
  if (--state.renders_running == 0) {
    const SharedLock lock(shared, lanes() > 1);
    state.outermost_began.reset();
    JudgeWhatCanBe();
  }
}

// A Stop render is judged once its own lane's outermost render has returned
// and no other lane runs a render that began before its reading: a Start of
// another frame that stamped before the reading may not have ended yet.
void Engine::JudgeWhatCanBe() {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    Waiting& stop = waiting[i];
    bool ready = true;
    for (std::size_t lane = 0; lane < lane_states.size() && ready; ++lane) {
      const auto& began = lane_states[lane].outermost_began;
      ready = !began || (lane != stop.event.lane && *began > stop.read_at());
    }
    if (!ready) {
      if (kept != i) {
        waiting[kept] = std::move(stop);
      }
      ++kept;
      continue;
    }
    PassRecord& record = passes.at(stop.event.pass);
    Reading reading = JudgeStop(stop.event, stop);
    reading.timeline = std::exchange(record.timeline, {});
    --record.unjudged;
    sink(std::move(reading));
  }
  waiting.resize(kept);  // keeps its storage: the next frame's Stops need none of their own
}

Reading Engine::JudgeStop(const RenderEvent& stop, const Waiting& done) const {
  const PassInfo& pass = passes.at(stop.pass).info;
  Reading reading{.stop = stop.stage,
                  .step = pass.step,
                  .rendered = pass.rendered,
                  .frame = pass.frame,
                  .thread = stop.lane,
                  .err = done.err};
  if (chain_stops.at(stop.stage->chain) > 1) {
    reading.step += ", " + stop.stage->label;
  }
  const auto chain_start = chain_starts.find(stop.stage->chain);
  const Stage* own_start = chain_start != chain_starts.end() ? chain_start->second : nullptr;
  if (done.err == PF_Err_NONE && stop.reading) {
    const StopRender judged{
        .event = &stop,
        .own_start = own_start,
        .own_start_cached = own_start != nullptr && pass.cached.contains(own_start),
        .set_up = frame_host.set_up_window(),
        .info = done.info};
    reading.judgement = Judge(judged, events, [this](PassId id) {
      const auto found = passes.find(id);
      return found != passes.end() ? found->second.info.step : std::string("an earlier pass");
    });
    if (reading.judgement.used_pass) {
      if (const auto used = passes.find(*reading.judgement.used_pass); used != passes.end()) {
        reading.start_frame = used->second.info.frame;
      }
    }
  } else {
    reading.judgement.module_ms = ReadingOf(done.info);
  }
  for (const RenderEvent& event : events) {
    if (event.lock_wait || event.pass != stop.pass || event.stage->chain != stop.stage->chain) {
      continue;
    }
    if (event.stage == own_start && !event.pre_render) {
      reading.outer_ms = MillisecondsBetween(event.begin, stop.end);
    }
    if (event.stage->kind == StageKind::Effect) {
      reading.effect_ms += MillisecondsBetween(event.begin, event.end);
    }
  }
  reading.info = done.info;
  reading.handles_held = frame_host.PreRenderDataHeld().size();
  return reading;
}

const Image& Engine::ImageOf(const Stage& stage, std::size_t lane) const {
  return *lane_states[lane].stages[stage.index].image;
}

void Engine::Fail(std::string what) {
  const SharedLock lock(shared, lanes() > 1);
  failed.push_back(std::move(what));
}

}  // namespace hostsim
