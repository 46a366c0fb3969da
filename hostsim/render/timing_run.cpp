/*
 * Builds one chain of stages in an Engine and renders it frame by frame. The constructor links the
 * stages from the bottom up, each taking the one before as its input, and keeps the two ends: the
 * Stop, which each render asks for, and the source. RenderFrame and RenderFrames both go through
 * RenderOn, which wraps a frame in a pass of its own and puts one FrameRecord in the recorder;
 * they flush the recorder once their rendering is done.
 */
#include "hostsim/render/timing_run.h"

#include <atomic>
#include <stdexcept>
#include <vector>

#include "effect/records.h"
#include "hostsim/render/render_threads.h"

namespace hostsim {

namespace {

const TimingOptions& Checked(const TimingOptions& options) {
  if (options.radius < 0 || options.busy_ms < 0) {
    throw std::invalid_argument("a radius and a busy-wait cannot be negative");
  }
  return options;
}

}  // namespace

// settings is declared before render, so bad options throw before the engine is built.
TimingRun::TimingRun(Host& host, const TimingOptions& options, Recorder& recorder)
    : settings(Checked(options)),
      render(host, FrameShape{options.width, options.height, options.depth}, recorder,
             options.threads) {
  if (options.threads > 1) {
    render.UseLockRule(options.lock);
  }
  render.KeepTimeline(options.timeline);
  source_stage = &render.Source("layer", 1);
  Stage* below = &render.Module("Start", timepiece::MODE_START, 0, *source_stage);
  if (options.work != Work::None) {
    const EffectWork work =
        options.work == Work::BoxBlur
            ? EffectWork{.kind = EffectWork::Kind::BoxBlur, .radius = options.radius}
            : EffectWork{.kind = EffectWork::Kind::BusyWait, .busy_ms = options.busy_ms};
    // Without work this step is skipped and the Stop takes the Start's image directly.
    below = &render.Effect("effect", work, 0, *below);
  }
  stop_stage = &render.Module("Stop", timepiece::MODE_STOP, 0, *below);
}

// Frames are numbered from 1 in passes and reports, as users count them.
PF_Err TimingRun::RenderOn(long frame, std::size_t lane) {
  const PassId pass = render.BeginPass("frame " + std::to_string(frame + 1), {}, frame + 1);
  const auto at = static_cast<A_long>(frame);
  const PF_Err err = settings.order == Order::OnDemand
                         ? render.RenderOnDemand(*stop_stage, at, pass, lane)
                         : render.RenderInOrder(*stop_stage, at, pass, lane);
  // Read before EndPass, since the engine keeps a pass's details only while it is open.
  const std::size_t stops = render.StopsRendered(pass);
  std::string failure = render.FailureOf(pass);
  render.EndPass(pass, lane);
  // The record counts from 0: the pass named "frame 1" is recorded as frame 0.
  render.recorder().Put(
      FrameRecord{.frame = frame, .err = err, .stops = stops, .failure = std::move(failure)});
  return err;
}

PF_Err TimingRun::RenderFrame(A_long frame) {
  const PF_Err err = RenderOn(frame, 0);
  render.recorder().Flush();
  return err;
}

void TimingRun::RenderFrames(long count, const std::function<void(long frame)>& rendered) {
  Recorder& records = render.recorder();
  if (settings.threads <= 1) {
    // A frame's error does not end the loop; it is kept in that frame's record.
    for (long frame = 0; frame < count && !records.stopped(); ++frame) {
      RenderOn(frame, 0);
      if (rendered) {
        rendered(frame);
      }
    }
    records.Flush();
    return;
  }
  // Once the reader stops reading, or a thread's work has failed, no thread
  // takes another frame; each finishes the frame it renders.
  std::atomic<long> next{0};
  RenderThreads threads(settings.threads, [&](std::size_t lane, const RenderThreads& team) {
    // The atomic increment gives each frame to one thread. With count 3 and two threads, 0, 1 and
    // 2 are rendered, and the 3 and 4 drawn next end the loops.
    for (long frame = next++; frame < count && !records.stopped() && !team.failed();
         frame = next++) {
      RenderOn(frame, lane);
      if (rendered) {
        rendered(frame);
      }
    }
  });
  // Joining first lets the flush cover the last records of every thread.
  threads.Join();
  records.Flush();
}

const Image& TimingRun::output() const {
  return render.ImageOf(*stop_stage);
}

const Image& TimingRun::source() const {
  return render.ImageOf(*source_stage);
}

}  // namespace hostsim
