// A timing run: one layer the way the host renders it, the layer's pixels,
// then a Start instance of the module, an effect of the host's own, and a
// Stop instance, frame after frame. The simplest pattern of the render model
// (engine.h): one chain, one pass a frame.
//
// On demand (the default), the host asks the Stop for the frame; its
// checkout_layer and checkout_layer_pixels make the host prepare and render
// the effect and the Start below it, so both run inside the Stop render's
// input checkout. In sequence, the host renders the stages one after the
// other in layer order.
//
// With render threads, as the host renders several frames at once, each
// thread takes the next frame and renders it whole on a lane of its own,
// let into the module by the host's lock rule. Every frame is recorded, and
// how it ended: the watching process puts them back in frame order.
#pragma once

#include <functional>

#include "hostsim/host/host.h"
#include "hostsim/render/engine.h"
#include "hostsim/render/image.h"

namespace hostsim {

class TimingRun {
 public:
  TimingRun(Host& host, const TimingOptions& options, Recorder& recorder);

  // One frame, on the calling thread (a run of one thread only): its render's result.
  PF_Err RenderFrame(A_long frame);
  // Frames 0 to count - 1, on the run's threads, until the reader of the
  // records stops reading. `rendered` is told of each frame once it has
  // rendered, on the thread that rendered it.
  void RenderFrames(long count, const std::function<void(long frame)>& rendered = {});

  // The Stop instance's output of the last frame.
  [[nodiscard]] const Image& output() const;
  // The layer's own pixels.
  [[nodiscard]] const Image& source() const;
  // What the engine keeps: flat however many frames are rendered.
  [[nodiscard]] const Engine& engine() const { return render; }

 private:
  PF_Err RenderOn(long frame, std::size_t lane);

  TimingOptions settings;
  Engine render;
  Stage* source_stage = nullptr;
  Stage* stop_stage = nullptr;
};

}  // namespace hostsim
