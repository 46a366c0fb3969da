// A stage's answer to the stage above it when the host renders on demand: a
// module instance's checkout_layer makes the host pre-render what lies below
// it, and its checkout_layer_pixels render it. Only the engine uses it.
#pragma once

#include "hostsim/render/engine.h"

namespace hostsim {

class Engine::OnDemand : public LayerProvider {
 public:
  OnDemand(Engine& render_engine, Stage& layer_stage) : engine(render_engine), stage(layer_stage) {}

  // Which frame and pass the host is rendering.
  void Aim(A_long at_frame, PassId in_pass) {
    frame = at_frame;
    pass = in_pass;
  }

  PF_Err PreRenderLayer(const PF_RenderRequest& request, PF_CheckoutResult& result) override;
  PF_Err RenderLayer(PF_EffectWorld*& pixels) override;

 private:
  // The stage below, aimed at the same frame and pass.
  [[nodiscard]] OnDemand* Below() const;

  Engine& engine;
  Stage& stage;
  A_long frame = 0;
  PassId pass = 0;
};

}  // namespace hostsim
