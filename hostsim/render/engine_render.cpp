// Rendering: on demand, through the layer providers of the stages below, or
// in an order; each module command timed as an event, each Stop waiting to
// be judged.
#include <algorithm>
#include <utility>

#include "hostsim/render/engine.h"
#include "hostsim/render/engine_internal.h"

namespace hostsim {

// Answers the stage above by stage kind. An Effect or Composite has no pre-render of its own, so
// the question falls through to the next stage below until a module or the source answers. The
// request is only handed down: a module stage does not read it, because PreRenderModule always
// asks for the full frame.
PF_Err Engine::OnDemand::PreRenderLayer(const PF_RenderRequest& request,
                                        PF_CheckoutResult& result) {
  switch (stage.kind) {
    case StageKind::Source:
      result = engine.PreparedOf(stage, lane);
      return PF_Err_NONE;
    case StageKind::Start:
    case StageKind::Stop: {
      const PF_Err err = engine.PreRenderModule(stage, frame, pass, lane, Below());
      // On failure `result` is left as the caller passed it, so the error must be checked before
      // reading it.
      if (err == PF_Err_NONE) {
        result = engine.PreparedOf(stage, lane);
      }
      return err;
    }
    case StageKind::Effect:
    case StageKind::Composite:
      return Below()->PreRenderLayer(request, result);
  }
  // Reached only by a kind that none of the cases names.
  return PF_Err_BAD_CALLBACK_PARAM;
}

// Renders whatever lies below first, then this stage, all in images of the same lane. A source has
// nothing to do, since its image is already there. `pixels` is set only on success.
PF_Err Engine::OnDemand::RenderLayer(PF_EffectWorld*& pixels) {
  std::vector<StageState>& states = engine.lane_states[lane].stages;
  PF_Err err = PF_Err_NONE;
  switch (stage.kind) {
    case StageKind::Source:
      break;
    case StageKind::Start:
    case StageKind::Stop:
      err = engine.RenderModule(stage, frame, pass, lane, Below());
      break;
    case StageKind::Effect:
    case StageKind::Composite: {
      PF_EffectWorld* input = nullptr;
      err = Below()->RenderLayer(input);
      // DoWork reads the lower stage's image directly and not through `input`, so the provider
      // must have answered with exactly that image in this lane; otherwise the work would run on
      // other pixels than those handed over.
      if (err == PF_Err_NONE && input != &states[stage.below->index].image->input_world()) {
        err = PF_Err_BAD_CALLBACK_PARAM;
      }
      if (err == PF_Err_NONE) {
        engine.DoWork(stage, frame, pass, lane);
      }
      break;
    }
  }
  // The stage above may only read it.
  if (err == PF_Err_NONE) {
    pixels = &states[stage.index].image->input_world();
  }
  return err;
}

// Aims the provider below on each call, so frame and pass travel down the chain one stage at a
// time. The stage must have one below it, which rules out calling this for the source.
Engine::OnDemand* Engine::OnDemand::Below() const {
  OnDemand* below = engine.lane_states[lane].stages[stage.below->index].on_demand.get();
  below->Aim(frame, pass);
  return below;
}

// ---- Rendering ---------------------------------------------------------------

PF_CheckoutResult Engine::PreparedOf(const Stage& stage, std::size_t lane) const {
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
      return lane_states[lane].stages[stage.index].prepared;
    case StageKind::Effect:
    case StageKind::Composite:
      // Work stages keep no rectangle of their own and report that of the nearest module or source
      // beneath them.
      return PreparedOf(*stage.below, lane);
  }
  return {};
}

// With an `upstream`, the module's layer checkouts are answered by the stages below while the
// command runs. Without one, the layer's geometry is filled in beforehand from what the stage
// below last prepared. Only success changes the stage's pending data and prepared rectangles; a
// failure leaves both as they were and marks the pass as failed.
PF_Err Engine::PreRenderModule(Stage& stage, A_long frame, PassId pass, std::size_t lane,
                               LayerProvider* upstream) {
  PreRenderSetup setup;
  setup.time = FrameTime{frame, 1, 24};
  setup.request.rect = PF_LRect{0, 0, shape.width, shape.height};
  setup.request.channel_mask = PF_ChannelMask_ARGB;
  setup.upstream = upstream;
  if (upstream == nullptr) {
    setup.layer = PreparedOf(*stage.below, lane);
  }
  setup.bitdepth = static_cast<A_short>(shape.depth);
  std::vector<CallTiming> calls = CallRoom();
  setup.call_timings = keeping_timeline ? &calls : nullptr;
  EventRecord event{.pass = pass,
                    .lane = static_cast<std::uint32_t>(lane),
                    .stage = static_cast<std::uint32_t>(stage.index),
                    .pre_render = true,
                    .begin = Clock::now()};
  // These pairs nest on demand: RenderOnDemand has already opened one for the lane, and the
  // modules below open theirs inside this one. Each path out must close its own.
  RenderBegins(lane, pass);
  const PreRenderResult done = frame_host.PreRender(*stage.instance, setup);
  // Taken straight after the host call, so recording is not counted. On demand, the span does
  // include the work of the stages below, which runs inside that call.
  event.end = Clock::now();
  event.err = done.err;
  Record(event, calls);
  if (done.err == PF_Err_NONE) {
    StageState& state = lane_states[lane].stages[stage.index];
    Replace(state, pass, Pending{done.output.pre_render_data, done.checkout_ids});
    state.prepared = PF_CheckoutResult{};
    state.prepared.result_rect = done.output.result_rect;
    state.prepared.max_result_rect = done.output.max_result_rect;
    // The prepared state belongs to one lane, but `last_rect` is written by all of them.
    const SharedLock lock(shared, lanes() > 1);
    last_rect = done.output.result_rect;
  } else {
    Fail(pass,
         "the pre-render of " + stage.label + " failed with error " + std::to_string(done.err));
  }
  RenderEnds(lane);
  return done.err;
}

// Keeps at most one pre-render per pass for a stage, while those of different passes sit side by
// side. `try_emplace` is given a copy, so `pending` is still whole when the pass is already there.
void Engine::Replace(StageState& state, PassId pass, Pending pending) {
  const auto [kept, added] = state.pending.try_emplace(pass, pending);
  if (!added) {
    // The older data will never reach a render and is discarded here. If the module returned the
    // same pointer again, discarding it would destroy the data about to be kept.
    if (kept->second.data != pending.data) {
      frame_host.DiscardPreRenderData(kept->second.data);
    }
    kept->second = std::move(pending);
  }
}

// Consumes the pre-render that PreRenderModule left for this pass. Each render needs a fresh one:
// a second call for the same pass finds nothing pending and fails without calling the module.
PF_Err Engine::RenderModule(Stage& stage, A_long frame, PassId pass, std::size_t lane,
                            LayerProvider* upstream) {
  std::vector<StageState>& states = lane_states[lane].stages;
  StageState& state = states[stage.index];
  const auto found = state.pending.find(pass);
  if (found == state.pending.end()) {
    Fail(pass, stage.label + " was to render without a pre-render");
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  RenderSetup setup;
  setup.time = FrameTime{frame, 1, 24};
  setup.pre_render_data = found->second.data;
  setup.checkout_ids = std::move(found->second.checkout_ids);
  setup.upstream = upstream;
  // In order, the stage below must already have rendered into its image in this lane; the module
  // gets the read-only view of it.
  if (upstream == nullptr) {
    setup.input = &states[stage.below->index].image->input_world();
  }
  setup.output = &state.image->world();
  setup.bitdepth = static_cast<A_short>(shape.depth);
  state.pending.erase(found);  // the render owns the frame's data now
  // Counted before the host call, so a Stop whose render fails is counted too.
  if (stage.kind == StageKind::Stop) {
    const SharedLock lock(shared, lanes() > 1);
    ++passes.at(pass).stops;
  }

  std::vector<CallTiming> calls = CallRoom();
  setup.call_timings = keeping_timeline ? &calls : nullptr;
  EventRecord event{.pass = pass,
                    .lane = static_cast<std::uint32_t>(lane),
                    .stage = static_cast<std::uint32_t>(stage.index),
                    .begin = Clock::now()};
  RenderBegins(lane, pass);
  RenderResult done = frame_host.Render(*stage.instance, setup);
  event.end = Clock::now();
  event.err = done.err;
  event.stamp_from = done.call_before_last_returned;
  event.stamp_to = done.last_call_began;
  if (done.output_checked_out) {
    event.has_reading = true;
    event.reading_from = *done.output_checked_out;
    // With no later call to mark the end, the reading collapses to zero length: it begins and ends
    // at the output's checkout.
    event.reading_to = done.next_call_after_output.value_or(*done.output_checked_out);
  }
  if (stage.kind == StageKind::Stop && done.info) {
    event.has_info = true;
    event.line1 = std::move(done.info->first);
    event.line2 = std::move(done.info->second);
  }
  Record(event, calls);
  if (done.err != PF_Err_NONE) {
    Fail(pass, "the render of " + stage.label + " failed with error " + std::to_string(done.err));
  }
  RenderEnds(lane);
  return done.err;
}

// Runs a stage that is not a module, reading the lower stage's image in this lane, which must be
// finished. It makes no host call, so it has no error to return and its event goes to the records
// without call timings.
void Engine::DoWork(Stage& stage, A_long frame, PassId pass, std::size_t lane) {
  std::vector<StageState>& states = lane_states[lane].stages;
  const Image& input = *states[stage.below->index].image;
  Image& output = *states[stage.index].image;
  EventRecord event{.pass = pass,
                    .lane = static_cast<std::uint32_t>(lane),
                    .stage = static_cast<std::uint32_t>(stage.index),
                    .begin = Clock::now()};
  if (stage.work.kind == EffectWork::Kind::BoxBlur) {
    BoxBlur(input, output, stage.work.radius);
  } else {
    CopyPixels(input, output);
    if (stage.work.schedule) {
      stage.work.schedule(frame, lane);
    }
    // With `busy_ms` at 5 and doubling on, frame 4 waits 10 ms and frame 3 waits 5 ms. A blur
    // never gets here; its cost is the blur itself.
    BusyWait(stage.work.doubled_on_even && frame % 2 == 0 ? 2.0 * stage.work.busy_ms
                                                          : stage.work.busy_ms);
  }
  event.end = Clock::now();
  records.Put(event);
}

// Pulls a frame from the top: the pre-render must succeed before the render is asked for, since
// the render looks up what the pre-render left pending. The pixels stay in the top stage's image.
PF_Err Engine::RenderOnDemand(Stage& top, A_long frame, PassId pass, std::size_t lane) {
  OnDemand& answer = *lane_states[lane].stages[top.index].on_demand;
  answer.Aim(frame, pass);
  PF_RenderRequest request{};
  request.rect = PF_LRect{0, 0, shape.width, shape.height};
  request.channel_mask = PF_ChannelMask_ARGB;
  PF_CheckoutResult result{};
  RenderBegins(lane, pass);
  PF_Err err = answer.PreRenderLayer(request, result);
  if (err == PF_Err_NONE) {
    PF_EffectWorld* pixels = nullptr;
    err = answer.RenderLayer(pixels);
  }
  RenderEnds(lane);
  return err;
}

PF_Err Engine::PreRender(Stage& stage, A_long frame, PassId pass, std::size_t lane) {
  return PreRenderModule(stage, frame, pass, lane, nullptr);
}

PF_Err Engine::Render(Stage& stage, A_long frame, PassId pass, std::size_t lane) {
  if (stage.is_module()) {
    return RenderModule(stage, frame, pass, lane, nullptr);
  }
  RenderBegins(lane, pass);
  DoWork(stage, frame, pass, lane);
  RenderEnds(lane);
  return PF_Err_NONE;
}

// Pushes a frame from the bottom up, finishing each stage before the next starts, and stops at the
// first error, so the stages above a failure do not run.
PF_Err Engine::RenderInOrder(Stage& top, A_long frame, PassId pass, std::size_t lane) {
  std::vector<StageState>& states = lane_states[lane].stages;
  std::vector<Stage*> order;
  for (Stage* stage = &top; stage != nullptr; stage = stage->below) {
    order.push_back(stage);
  }
  std::reverse(order.begin(), order.end());
  std::size_t first = 1;  // the source needs no render
  if (caching) {
    // Searches from the top down, so the highest cached image wins and the least is left to
    // render. With four stages, `i` takes 3, 2 and 1; index 0, the source, is not looked up. A hit
    // at 2 makes `first` 3, so only the top stage renders.
    for (std::size_t i = order.size(); i-- > 1;) {
      if (const auto cached = cache.find(CacheKey(order, i, frame)); cached != cache.end()) {
        CopyPixels(*cached->second, *states[order[i]->index].image);
        const SharedLock lock(shared, lanes() > 1);
        // Only the image of stage `i` is restored, yet the stages under it are noted as cached
        // too, because none of them runs in this pass.
        for (std::size_t j = 1; j <= i; ++j) {
          passes.at(pass).cached.insert(order[j]);
          records.Put(
              CachedRecord{.pass = pass, .stage = static_cast<std::uint32_t>(order[j]->index)});
        }
        first = i + 1;
        break;
      }
    }
  }
  for (std::size_t i = first; i < order.size(); ++i) {
    Stage& stage = *order[i];
    PF_Err err = stage.is_module() ? PreRender(stage, frame, pass, lane) : PF_Err_NONE;
    if (err == PF_Err_NONE) {
      err = Render(stage, frame, pass, lane);
    }
    if (err != PF_Err_NONE) {
      return err;
    }
    if (caching) {
      // A copy is kept because the lane's own image is overwritten by later frames.
      auto& kept = cache[CacheKey(order, i, frame)];
      kept = std::make_unique<Image>(shape.width, shape.height, shape.depth);
      kept->Describe("a cached image");
      CopyPixels(*states[stage.index].image, *kept);
    }
  }
  return PF_Err_NONE;
}

std::string Engine::CacheKey(const std::vector<Stage*>& order, std::size_t top, A_long frame) {
  // What a stage's image depends on: the frame, and every parameter of it
  // and of every stage below it.
  std::string key = std::to_string(frame);
  // Stages above `top` stay out of the key, so changing one leaves the entries below it usable.
  // For frame 12, a stage A without an instance and a module B on it, the key is "12|A|B:"
  // followed by B's mode and slider.
  for (std::size_t i = 0; i <= top; ++i) {
    key += "|" + order[i]->label;
    if (order[i]->instance != nullptr) {
      key += ":" + std::to_string(order[i]->instance->mode) + "," +
             std::to_string(order[i]->instance->slider);
    }
  }
  return key;
}

void BusyWait(double milliseconds) {
  const Clock::time_point until =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double, std::milli>(milliseconds));
  // Spins instead of sleeping, so the thread really occupies its processor for the time asked;
  // zero milliseconds returns at once.
  while (Clock::now() < until) {
  }
}

}  // namespace hostsim
