#include "hostsim/render/timing_run.h"

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <utility>

#include "hostsim/base/module_code.h"

namespace hostsim {

namespace {

constexpr A_long MODE_START = 1;
constexpr A_long MODE_STOP = 2;

const TimingOptions& Checked(const TimingOptions& options) {
  if (options.radius < 0 || options.busy_ms < 0) {
    throw std::invalid_argument("a radius and a busy-wait cannot be negative");
  }
  return options;
}

}  // namespace

TimingRun::TimingRun(Host& host, const TimingOptions& options)
    : settings(Checked(options)),
      render(
          host, FrameShape{options.width, options.height, options.depth},
          [this](Reading&& reading) { Judged(std::move(reading)); }, options.threads) {
  if (options.threads > 1) {
    render.UseLockRule(options.lock);
  }
  render.KeepTimeline(options.timeline);
  source_stage = &render.Source("layer", 1);
  Stage* below = &render.Module("Start", MODE_START, 0, *source_stage);
  if (options.work != Work::None) {
    const EffectWork work =
        options.work == Work::BoxBlur
            ? EffectWork{.kind = EffectWork::Kind::BoxBlur, .radius = options.radius}
            : EffectWork{.kind = EffectWork::Kind::BusyWait, .busy_ms = options.busy_ms};
    below = &render.Effect("effect", work, 0, *below);
  }
  stop_stage = &render.Module("Stop", MODE_STOP, 0, *below);
}

// Frames are numbered from 1 in passes and reports, as users count them.
PF_Err TimingRun::RenderOn(long frame, std::size_t lane) {
  const PassId pass = render.BeginPass("frame " + std::to_string(frame + 1), {}, frame + 1);
  const auto at = static_cast<A_long>(frame);
  const PF_Err err = settings.order == Order::OnDemand
                         ? render.RenderOnDemand(*stop_stage, at, pass, lane)
                         : render.RenderInOrder(*stop_stage, at, pass, lane);
  const std::size_t stops = render.StopsRendered(pass);
  render.EndPass(pass, lane);
  Rendered(frame, err, stops);
  return err;
}

void TimingRun::Rendered(long frame, PF_Err err, std::size_t stops) {
  {
    const std::lock_guard lock(frames_guard);
    Frame& known = frames[frame];
    known.rendered = err;
    known.stops = stops;
  }
  frame_done.notify_all();
}

void TimingRun::Judged(Reading&& reading) {
  {
    const std::lock_guard lock(frames_guard);
    frames[reading.frame - 1].readings.push_back(std::move(reading));
  }
  frame_done.notify_all();
}

// The frame's one Stop reading; a frame whose Stop never rendered has none,
// only its render's result.
Reading TimingRun::ReportOf(long frame, Frame& known) {
  Reading report;
  if (!known.readings.empty()) {
    report = std::move(known.readings.back());
  } else {
    report.frame = frame + 1;
  }
  report.err = known.rendered.value_or(PF_Err_NONE);
  return report;
}

Reading TimingRun::RenderFrame(A_long frame) {
  RenderOn(frame, 0);
  // One thread: the frame's readings were judged before its render returned.
  const std::lock_guard lock(frames_guard);
  const auto done = frames.find(frame);
  Reading report = ReportOf(frame, done->second);
  frames.erase(done);
  return report;
}

void TimingRun::RenderFrames(long count, const std::function<bool(long frame, Reading&&)>& report) {
  if (settings.threads <= 1) {
    for (long frame = 0; frame < count; ++frame) {
      if (!report(frame, RenderFrame(static_cast<A_long>(frame)))) {
        return;
      }
    }
    return;
  }
  // Once `report` says to stop, no thread takes another frame.
  std::atomic<long> next{0};
  std::vector<std::jthread> threads;
  for (std::size_t lane = 0; lane < settings.threads; ++lane) {
    threads.emplace_back([this, &next, count, lane] {
      ThisThreadIsTheHosts();
      for (long frame = next++; frame < count; frame = next++) {
        RenderOn(frame, lane);
      }
    });
  }
  // Reported in frame order: a frame once it has rendered and each of its
  // Stop renders has been judged.
  for (long frame = 0; frame < count; ++frame) {
    std::unique_lock lock(frames_guard);
    frame_done.wait(lock, [this, frame] {
      const auto known = frames.find(frame);
      return known != frames.end() && known->second.rendered &&
             known->second.readings.size() >= known->second.stops;
    });
    const auto done = frames.find(frame);
    Reading next_report = ReportOf(frame, done->second);
    frames.erase(done);
    lock.unlock();
    if (!report(frame, std::move(next_report))) {
      next = count;
      break;
    }
  }
  threads.clear();  // each finishes the frame it renders
  const std::lock_guard lock(frames_guard);
  frames.clear();
}

const Image& TimingRun::output() const {
  return render.ImageOf(*stop_stage);
}

const Image& TimingRun::source() const {
  return render.ImageOf(*source_stage);
}

std::string TimingRun::Describe() const {
  std::string work;
  switch (settings.work) {
    case Work::None:
      return "Start -> Stop";
    case Work::BoxBlur:
      work = std::string(EntryOf<Work>(WORKS, settings.work).words) + " (radius " +
             std::to_string(settings.radius) + ")";
      break;
    case Work::BusyWait: {
      char text[64];
      std::snprintf(text, sizeof text, " of %g ms", settings.busy_ms);
      work = std::string(EntryOf<Work>(WORKS, settings.work).words) + text;
      break;
    }
  }
  return "Start -> " + work + " -> Stop";
}

std::string_view OrderName(Order order) {
  return EntryOf<Order>(ORDERS, order).words;
}

}  // namespace hostsim
