// Rendering: on demand, through the layer providers of the stages below, or
// in an order; each module command timed as an event, each Stop queued to be
// judged once the outermost render has returned.
#include <algorithm>
#include <utility>

#include "hostsim/render/engine.h"
#include "hostsim/render/on_demand.h"

namespace hostsim {

PF_Err Engine::OnDemand::PreRenderLayer(const PF_RenderRequest& request,
                                        PF_CheckoutResult& result) {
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

PF_Err Engine::OnDemand::RenderLayer(PF_EffectWorld*& pixels) {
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
      if (err == PF_Err_NONE && input != &engine.lane[stage.below->index].image->input_world()) {
        err = PF_Err_BAD_CALLBACK_PARAM;
      }
      if (err == PF_Err_NONE) {
        engine.DoWork(stage, frame, pass);
      }
      break;
    }
  }
  // The stage above may only read it.
  if (err == PF_Err_NONE) {
    pixels = &engine.lane[stage.index].image->input_world();
  }
  return err;
}

Engine::OnDemand* Engine::OnDemand::Below() const {
  OnDemand* below = engine.lane[stage.below->index].on_demand.get();
  below->Aim(frame, pass);
  return below;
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
    setup.input = &lane[stage.below->index].image->input_world();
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

std::string Engine::CacheKey(const std::vector<Stage*>& order, std::size_t top, A_long frame) {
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

void BusyWait(double milliseconds) {
  const Clock::time_point until =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double, std::milli>(milliseconds));
  while (Clock::now() < until) {
  }
}

}  // namespace hostsim
