// What engine.cpp and engine_render.cpp share and no one else uses: the lock
// of what the lanes share, and a stage's answer to the stage above it when the
// host renders on demand: a module instance's checkout_layer makes the host
// pre-render what lies below it, and its checkout_layer_pixels render it.
#pragma once

#include <mutex>

#include "hostsim/render/engine.h"

namespace hostsim {

// What the lanes share, locked for as long as this lives when there is more
// than one; a single lane takes no lock.
class SharedLock {
 public:
  SharedLock(std::recursive_mutex& mutex, bool needed) : lock(mutex, std::defer_lock) {
    if (needed) {
      lock.lock();
    }
  }

 private:
  std::unique_lock<std::recursive_mutex> lock;
};

class Engine::OnDemand : public LayerProvider {
 public:
  OnDemand(Engine& render_engine, Stage& layer_stage, std::size_t its_lane)
      : engine(render_engine), stage(layer_stage), lane(its_lane) {}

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
  std::size_t lane;
  A_long frame = 0;
  PassId pass = 0;
};

}  // namespace hostsim
