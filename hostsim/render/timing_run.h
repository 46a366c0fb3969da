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
// let into the module by the host's lock rule; the frames' reports come back
// in frame order, each reading judged like a scenario's.
#pragma once

#include <array>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/base/named.h"
#include "hostsim/host/host.h"
#include "hostsim/render/engine.h"
#include "hostsim/render/image.h"

namespace hostsim {

enum class Order : std::uint8_t { OnDemand, Sequential };

inline constexpr std::array<Named<Order>, 2> ORDERS{{
    {Order::OnDemand, "on-demand", "on demand"},
    {Order::Sequential, "sequential", "in sequence"},
}};

// The host's own effect between the two instances.
enum class Work : std::uint8_t {
  None,      // nothing between Start and Stop
  BoxBlur,   // a box blur over the whole frame
  BusyWait,  // a copy, then spinning for a fixed time
};

inline constexpr std::array<Named<Work>, 3> WORKS{{
    {Work::BoxBlur, "blur", "box blur"},
    {Work::BusyWait, "busy", "busy-wait"},
    {Work::None, "none", "nothing"},
}};

struct TimingOptions {
  A_long width = 1920;
  A_long height = 1080;
  Depth depth = Depth::Bits8;
  Order order = Order::OnDemand;
  Work work = Work::BoxBlur;
  int radius = 8;         // BoxBlur
  double busy_ms = 10.0;  // BusyWait
  std::size_t threads = 1;
  LockRule lock = LockRule::Call;  // with more than one thread
  bool timeline = false;           // each reading carries its frame's timeline
};

class TimingRun {
 public:
  TimingRun(Host& host, const TimingOptions& options);

  // One frame, on the calling thread (a run of one thread only): its Stop's
  // reading, judged, or the frame's failure without one.
  Reading RenderFrame(A_long frame);
  // Frames 0 to count - 1, on the run's threads; `report` is told of each
  // frame in frame order, on the calling thread, and says whether to go on.
  void RenderFrames(long count, const std::function<bool(long frame, Reading&&)>& report);

  // The Stop instance's output of the last frame.
  [[nodiscard]] const Image& output() const;
  // The layer's own pixels.
  [[nodiscard]] const Image& source() const;
  // "Start -> box blur (radius 8) -> Stop".
  [[nodiscard]] std::string Describe() const;
  // What the engine keeps: flat however many frames are rendered.
  [[nodiscard]] const Engine& engine() const { return render; }

 private:
  // What is known of a frame until it is reported: its render's result, and
  // the readings of its Stop renders as they are judged.
  struct Frame {
    std::optional<PF_Err> rendered{};
    std::size_t stops = 0;
    std::vector<Reading> readings{};
  };
  void Rendered(long frame, PF_Err err, std::size_t stops);
  void Judged(Reading&& reading);
  [[nodiscard]] static Reading ReportOf(long frame, Frame& known);
  PF_Err RenderOn(long frame, std::size_t lane);

  TimingOptions settings;
  std::mutex frames_guard;
  std::condition_variable frame_done;
  std::map<long, Frame> frames;  // rendering, or waiting to be reported
  Engine render;
  Stage* source_stage = nullptr;
  Stage* stop_stage = nullptr;
};

std::string_view OrderName(Order order);

}  // namespace hostsim
