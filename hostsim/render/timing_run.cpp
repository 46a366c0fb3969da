#include "hostsim/render/timing_run.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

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
      render(host, FrameShape{options.width, options.height, options.depth},
             [this](Reading&& reading) { last = std::move(reading); }) {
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

FrameReport TimingRun::RenderFrame(A_long frame) {
  last.reset();
  const PassId pass = render.BeginPass("frame " + std::to_string(frame + 1), {});
  FrameReport report;
  report.err = settings.order == Order::OnDemand ? render.RenderOnDemand(*stop_stage, frame, pass)
                                                 : render.RenderInOrder(*stop_stage, frame, pass);
  render.EndPass(pass);
  if (last) {
    report.info = last->info;
    report.reading_ms = last->judgement.reading_ms;
    report.verdict = last->judgement.verdict;
    report.work_ms = last->effect_ms;
    if (report.err == PF_Err_NONE && last->judgement.host_ms) {
      report.host_ms = *last->judgement.host_ms;
      report.outer_ms = last->outer_ms;
    }
  }
  return report;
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
      work = "box blur (radius " + std::to_string(settings.radius) + ")";
      break;
    case Work::BusyWait: {
      char text[64];
      std::snprintf(text, sizeof text, "busy-wait of %g ms", settings.busy_ms);
      work = text;
      break;
    }
  }
  return "Start -> " + work + " -> Stop";
}

std::string_view OrderName(Order order) {
  return order == Order::OnDemand ? "on demand" : "in sequence";
}

}  // namespace hostsim
