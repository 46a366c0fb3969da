// The render model's bookkeeping: building a layer, passes, and recording
// what renders. How stages render is engine_render.cpp.
#include "hostsim/render/engine.h"

#include <algorithm>
#include <utility>

#include "effect/records.h"
#include "hostsim/render/engine_internal.h"

namespace hostsim {

namespace {

// The lane this thread renders on and the pass it renders, for the host's
// waits at the lock.
thread_local std::size_t current_lane = 0;
// RenderBegins sets both on the rendering thread, and nothing resets them. Pass numbers start at
// 1, so a wait recorded before a thread's first render carries pass 0 and lane 0.
thread_local std::uint64_t current_pass = 0;  // a PassId
// Room kept for one command's callbacks.
constexpr std::size_t CALLS_RESERVED = 32;
// EventRecord lists a command's calls up to CALLS_PER_COMMAND, so the room kept must not exceed
// that.
static_assert(CALLS_RESERVED <= CALLS_PER_COMMAND);

}  // namespace

// A lane count of 0 becomes 1, so lane 0, the default of the render methods, exists.
Engine::Engine(Host& host, const FrameShape& frame_shape, Recorder& recorder, std::size_t lanes)
    : frame_host(host),
      shape(frame_shape),
      records(recorder),
      lane_states(std::max<std::size_t>(lanes, 1)) {
  records.Put(EngineBeginsRecord{.lanes = static_cast<std::uint32_t>(lane_states.size())});
}

// The callback from UseLockRule holds this engine's address, so with several lanes the rule goes
// back to None before the members are destroyed. The closing record must precede the flush to go
// out with it.
Engine::~Engine() {
  if (lanes() > 1) {
    frame_host.SetLockRule(LockRule::None);
  }
  records.Put(EngineEndsRecord{.held = frame_host.PreRenderDataHeldCount()});
  records.Flush();
}

void Engine::UseLockRule(LockRule rule) {
  frame_host.SetLockRule(rule, [this](Clock::time_point began, Clock::time_point ended) {
    // Lane and pass come from thread-locals, so the event names the right ones when the host calls
    // this on the thread that waited.
    EventRecord wait{.pass = current_pass,
                     .lane = static_cast<std::uint32_t>(current_lane),
                     .lock_wait = true,
                     .begin = began,
                     .end = ended};
    records.Put(wait);
  });
}

// ---- Building a layer ------------------------------------------------------

Stage& Engine::Add(const std::string& label, StageKind kind, int chain, Stage* below) {
  auto stage = std::make_unique<Stage>();
  stage->label = label;
  stage->kind = kind;
  stage->chain = chain;
  stage->below = below;
  // Taken before the push_back below, so the index matches the stage's place in `stages` and in
  // every lane's own list.
  stage->index = stages.size();
  for (LaneState& lane : lane_states) {
    // This may move the lane's earlier StageStates, so no reference to one may be kept across Add;
    // images and OnDemand objects sit behind pointers and stay where they are.
    StageState& state = lane.stages.emplace_back();
    state.image = std::make_unique<Image>(shape.width, shape.height, shape.depth);
    state.image->Describe(kind == StageKind::Source ? "the pixels of '" + label + "'"
                                                    : "the output of '" + label + "'");
    // The lane's number is its distance from the first element: the third lane gets 2. *stage
    // keeps its address when the unique_ptr is moved into `stages` below.
    state.on_demand = std::make_unique<OnDemand>(
        *this, *stage, static_cast<std::size_t>(&lane - lane_states.data()));
  }
  records.Put(StageRecord{.stage = static_cast<std::uint32_t>(stage->index),
                          .kind = kind,
                          .chain = chain,
                          .label = label});
  stages.push_back(std::move(stage));
  return *stages.back();
}

Stage& Engine::Source(const std::string& label, std::uint32_t seed) {
  Stage& stage = Add(label, StageKind::Source, 0, nullptr);
  // Each lane has its own image of the source, so the same pattern goes into each.
  for (LaneState& lane : lane_states) {
    lane.stages[stage.index].image->FillPattern(seed);
  }
  return stage;
}

Stage& Engine::Module(const std::string& label, A_long mode, int chain, Stage& below) {
  // Any mode other than MODE_START makes a Stop.
  Stage& stage =
      Add(label, mode == timepiece::MODE_START ? StageKind::Start : StageKind::Stop, chain, &below);
  stage.instance = &frame_host.AddInstance(mode, 0, label);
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
  // Must come before the emplace, which moves both strings away. Numbering and recording under one
  // lock keeps the passes' records in number order.
  records.Put(PassBeginsRecord{.pass = pass, .frame = frame, .step = step, .rendered = rendered});
  passes.emplace(pass, PassInfo{std::move(step), std::move(rendered), frame});
  return pass;
}

void Engine::EndPass(PassId pass, std::size_t lane) {
  // Pre-render data that no render took: the host holds it.
  for (StageState& state : lane_states[lane].stages) {
    // Needs no lock, since one thread at a time uses a lane. Pre-render data of the pass on other
    // lanes is not touched.
    state.pending.erase(pass);
  }
  const SharedLock lock(shared, lanes() > 1);
  passes.erase(pass);
  records.Put(PassEndsRecord{.pass = pass, .lane = static_cast<std::uint32_t>(lane)});
}

PassInfo Engine::pass_info(PassId pass) const {
  const SharedLock lock(shared, lanes() > 1);
  // Returns a copy, which outlives the lock and the pass; at() throws std::out_of_range once the
  // pass has ended.
  return passes.at(pass);
}

bool Engine::Cached(PassId pass, const Stage& stage) const {
  const SharedLock lock(shared, lanes() > 1);
  const auto found = passes.find(pass);
  // Stages are compared by address; an ended or unknown pass counts as not cached.
  return found != passes.end() && found->second.cached.contains(&stage);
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

std::size_t Engine::passes_kept() const {
  const SharedLock lock(shared, lanes() > 1);
  return passes.size();
}

// ---- Recording -----------------------------------------------------------------

void Engine::Record(EventRecord& event, const std::vector<CallTiming>& calls) {
  for (const CallTiming& call : calls) {
    event.calls.push_back(CallEntry{.call = call.call,
                                    .lock_let_go = call.lock_let_go,
                                    .began = call.began,
                                    .lock_wanted = call.lock_wanted,
                                    .returned = call.returned});
  }
  records.Put(event);
}

std::vector<CallTiming> Engine::CallRoom() const {
  std::vector<CallTiming> room;
  if (keeping_timeline) {
    // Reserved ahead so that the first 32 callbacks add no allocation within the command being
    // timed.
    room.reserve(CALLS_RESERVED);
  }
  return room;
}

void Engine::RenderBegins(std::size_t lane, PassId pass) {
  LaneState& state = lane_states[lane];
  current_lane = lane;
  current_pass = pass;
  // Nested renders only count up: going from 0 to 1 records the lane as busy, from 1 to 2 records
  // nothing.
  if (state.renders_running++ == 0) {
    records.Put(
        LaneRecord{.lane = static_cast<std::uint32_t>(lane), .busy = true, .at = Clock::now()});
  }
}

void Engine::RenderEnds(std::size_t lane) {
  LaneState& state = lane_states[lane];
  // Mirrors RenderBegins: 2 to 1 records nothing, 1 to 0 records idle. A begin without its end
  // would leave the lane busy and skip this flush.
  if (--state.renders_running == 0) {
    records.Put(LaneRecord{.lane = static_cast<std::uint32_t>(lane),
                           .busy = false,
                           .at = Clock::now(),
                           .held = frame_host.PreRenderDataHeldCount()});
    // After the idle record, so that it goes out with the renders it closes.
    records.Flush();
  }
}

const Image& Engine::ImageOf(const Stage& stage, std::size_t lane) const {
  // A reference into the lane's own image, whose pixels change when the stage renders there again.
  return *lane_states[lane].stages[stage.index].image;
}

void Engine::Fail(PassId pass, std::string what) {
  {
    const SharedLock lock(shared, lanes() > 1);
    // After failures A and then B, FailureOf gives A, while both are recorded. For a pass already
    // ended, the failure is just recorded.
    if (const auto found = passes.find(pass);
        found != passes.end() && found->second.failure.empty()) {
      // Copied, not moved, because the record below still needs the text.
      found->second.failure = what;
    }
  }
  records.Put(FailureRecord{.text = std::move(what)});
}

std::string Engine::FailureOf(PassId pass) const {
  const SharedLock lock(shared, lanes() > 1);
  const auto found = passes.find(pass);
  // Empty also for a pass that has ended, so ask before EndPass.
  return found != passes.end() ? found->second.failure : std::string();
}

}  // namespace hostsim
