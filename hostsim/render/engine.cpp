#include "hostsim/render/engine.h"

#include <algorithm>
#include <utility>

namespace hostsim {

namespace {

constexpr A_long MODE_START = 1;
// Events a frame of a few stages makes, kept in storage that never grows in
// the middle of a frame.
constexpr std::size_t EVENTS_RESERVED = 256;

}  // namespace

// A stage's answer to the stage above it, when the host renders on demand:
// preparing it pre-renders what it needs below, and its pixels render it.
class Engine::OnDemand : public LayerProvider {
 public:
  OnDemand(Engine& render_engine, Stage& layer_stage) : engine(render_engine), stage(layer_stage) {}

  // Which frame and pass the host is rendering.
  void Aim(A_long at_frame, PassId in_pass) {
    frame = at_frame;
    pass = in_pass;
  }

  PF_Err PreRenderLayer(const PF_RenderRequest& request, PF_CheckoutResult& result) override {
    switch (stage.kind) {
      case StageKind::Source:
        result = engine.PreparedOf(stage);
        return PF_Err_NONE;
      case StageKind::Start:
      case StageKind::Stop: {
        const PF_Err err = engine.PreRenderModule(stage, frame, pass, Below());
        if (err == PF_Err_NONE) {
          result = engine.PreparedOf(stage);
        }
        return err;
      }
      case StageKind::Effect:
      case StageKind::Composite:
        return Below()->PreRenderLayer(request, result);
    }
    return PF_Err_BAD_CALLBACK_PARAM;
  }

  PF_Err RenderLayer(PF_EffectWorld*& pixels) override {
    StageState& state = engine.lane[stage.index];
    PF_Err err = PF_Err_NONE;
    switch (stage.kind) {
      case StageKind::Source:
        break;
      case StageKind::Start:
      case StageKind::Stop:
        err = engine.RenderModule(stage, frame, pass, Below());
        break;
      case StageKind::Effect:
      case StageKind::Composite: {
        PF_EffectWorld* input = nullptr;
        err = Below()->RenderLayer(input);
        if (err == PF_Err_NONE && input != &engine.lane[stage.below->index].image->world()) {
          err = PF_Err_BAD_CALLBACK_PARAM;
        }
        if (err == PF_Err_NONE) {
          engine.DoWork(stage, frame, pass);
        }
        break;
      }
    }
    if (err == PF_Err_NONE) {
      pixels = &state.image->world();
    }
    return err;
  }

 private:
  [[nodiscard]] OnDemand* Below() const {
    OnDemand* below = engine.lane[stage.below->index].on_demand.get();
    below->Aim(frame, pass);
    return below;
  }

  Engine& engine;
  Stage& stage;
  A_long frame = 0;
  PassId pass = 0;
};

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
  const RenderEvent* keep = last_start;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (&events[i] == keep || events[i].end >= horizon) {
      events[kept++] = events[i];
    }
  }
  events.resize(kept);
  for (auto pass = passes.begin(); pass != passes.end();) {
    const bool named = std::any_of(events.begin(), events.end(), [&pass](const RenderEvent& event) {
      return event.pass == pass->first;
    });
    pass = pass->second.open || named ? std::next(pass) : passes.erase(pass);
  }
}

// ---- Rendering ---------------------------------------------------------------

PF_CheckoutResult Engine::PreparedOf(const Stage& stage) const {
  switch (stage.kind) {
    case StageKind::Source: {
      PF_CheckoutResult layer{};
      layer.result_rect = PF_LRect{0, 0, shape.width, shape.height};
      layer.max_result_rect = layer.result_rect;
      layer.ref_width = shape.width;
      layer.ref_height = shape.height;
      return layer;
    }
    case StageKind::Start:
    case StageKind::Stop:
      return lane[stage.index].prepared;
    case StageKind::Effect:
    case StageKind::Composite:
      return PreparedOf(*stage.below);
  }
  return {};
}

PF_Err Engine::PreRenderModule(Stage& stage, A_long frame, PassId pass, LayerProvider* upstream) {
  frame_host.SetTime(frame, 1, 24);
  PreRenderSetup setup;
  setup.request.rect = PF_LRect{0, 0, shape.width, shape.height};
  setup.request.channel_mask = PF_ChannelMask_ARGB;
  setup.upstream = upstream;
  if (upstream == nullptr) {
    setup.layer = PreparedOf(*stage.below);
  }
  setup.bitdepth = static_cast<A_short>(shape.depth);
  RenderEvent event{.stage = &stage, .pass = pass, .pre_render = true, .begin = Clock::now()};
  ++renders_running;
  const PreRenderResult done = frame_host.PreRender(*stage.instance, setup);
  --renders_running;
  event.end = Clock::now();
  events.push_back(event);
  if (done.err != PF_Err_NONE) {
    Fail("the pre-render of " + stage.label + " failed with error " + std::to_string(done.err));
    return done.err;
  }
  StageState& state = lane[stage.index];
  state.pending[pass] = Pending{done.output.pre_render_data, done.checkout_ids};
  state.prepared = PF_CheckoutResult{};
  state.prepared.result_rect = done.output.result_rect;
  state.prepared.max_result_rect = done.output.max_result_rect;
  last_rect = done.output.result_rect;
  return PF_Err_NONE;
}

PF_Err Engine::RenderModule(Stage& stage, A_long frame, PassId pass, LayerProvider* upstream) {
  StageState& state = lane[stage.index];
  const auto found = state.pending.find(pass);
  if (found == state.pending.end()) {
    Fail(stage.label + " was to render without a pre-render");
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  frame_host.SetTime(frame, 1, 24);
  RenderSetup setup;
  setup.pre_render_data = found->second.data;
  setup.checkout_ids = std::move(found->second.checkout_ids);
  setup.upstream = upstream;
  if (upstream == nullptr) {
    setup.input = &lane[stage.below->index].image->world();
  }
  setup.output = &state.image->world();
  setup.bitdepth = static_cast<A_short>(shape.depth);
  state.pending.erase(found);  // the render owns the frame's data now

  RenderEvent event{.stage = &stage, .pass = pass, .begin = Clock::now()};
  ++renders_running;
  RenderResult done = frame_host.Render(*stage.instance, setup);
  --renders_running;
  event.end = Clock::now();
  event.stamp = done.last_call_began;
  event.reading = done.output_checked_out;
  events.push_back(event);
  if (stage.kind == StageKind::Stop) {
    waiting.push_back(Waiting{events.size() - 1, done.err, std::move(done.info)});
  }
  if (done.err != PF_Err_NONE) {
    Fail("the render of " + stage.label + " failed with error " + std::to_string(done.err));
  }
  if (renders_running == 0) {
    JudgeWaiting();
  }
  return done.err;
}

void Engine::DoWork(Stage& stage, A_long frame, PassId pass) {
  const Image& input = *lane[stage.below->index].image;
  Image& output = *lane[stage.index].image;
  RenderEvent event{.stage = &stage, .pass = pass, .begin = Clock::now()};
  if (stage.work.kind == EffectWork::Kind::BoxBlur) {
    BoxBlur(input, output, stage.work.radius);
  } else {
    CopyPixels(input, output);
    BusyWait(stage.work.doubled_on_even && frame % 2 == 0 ? 2.0 * stage.work.busy_ms
                                                          : stage.work.busy_ms);
  }
  event.end = Clock::now();
  events.push_back(event);
}

PF_Err Engine::RenderOnDemand(Stage& top, A_long frame, PassId pass) {
  OnDemand& answer = *lane[top.index].on_demand;
  answer.Aim(frame, pass);
  PF_RenderRequest request{};
  request.rect = PF_LRect{0, 0, shape.width, shape.height};
  request.channel_mask = PF_ChannelMask_ARGB;
  PF_CheckoutResult result{};
  PF_Err err = answer.PreRenderLayer(request, result);
  if (err == PF_Err_NONE) {
    PF_EffectWorld* pixels = nullptr;
    err = answer.RenderLayer(pixels);
  }
  JudgeWaiting();
  return err;
}

PF_Err Engine::PreRender(Stage& stage, A_long frame, PassId pass) {
  return PreRenderModule(stage, frame, pass, nullptr);
}

PF_Err Engine::Render(Stage& stage, A_long frame, PassId pass) {
  if (stage.is_module()) {
    return RenderModule(stage, frame, pass, nullptr);
  }
  DoWork(stage, frame, pass);
  return PF_Err_NONE;
}

PF_Err Engine::RenderInOrder(Stage& top, A_long frame, PassId pass) {
  std::vector<Stage*> order;
  for (Stage* stage = &top; stage != nullptr; stage = stage->below) {
    order.push_back(stage);
  }
  std::reverse(order.begin(), order.end());
  std::size_t first = 1;  // the source needs no render
  if (caching) {
    for (std::size_t i = order.size(); i-- > 1;) {
      if (const auto cached = cache.find(CacheKey(order, i, frame)); cached != cache.end()) {
        CopyPixels(*cached->second, *lane[order[i]->index].image);
        for (std::size_t j = 1; j <= i; ++j) {
          passes.at(pass).info.cached.insert(order[j]);
        }
        first = i + 1;
        break;
      }
    }
  }
  for (std::size_t i = first; i < order.size(); ++i) {
    Stage& stage = *order[i];
    PF_Err err = stage.is_module() ? PreRender(stage, frame, pass) : PF_Err_NONE;
    if (err == PF_Err_NONE) {
      err = Render(stage, frame, pass);
    }
    if (err != PF_Err_NONE) {
      return err;
    }
    if (caching) {
      auto& kept = cache[CacheKey(order, i, frame)];
      kept = std::make_unique<Image>(shape.width, shape.height, shape.depth);
      CopyPixels(*lane[stage.index].image, *kept);
    }
  }
  return PF_Err_NONE;
}

std::string Engine::CacheKey(const std::vector<Stage*>& order, std::size_t top,
                             A_long frame) const {
  // What a stage's image depends on: the frame, and every parameter of it
  // and of every stage below it.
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

void BusyWait(double milliseconds) {
  const Clock::time_point until =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double, std::milli>(milliseconds));
  while (Clock::now() < until) {
  }
}

}  // namespace hostsim
