// A timing run in the module's process: the composition made, the frames
// rendered and recorded, the pace and memory of the run, and set-down.
#include <atomic>
#include <optional>

#include "hostsim/base/process_info.h"
#include "hostsim/play/play.h"
#include "hostsim/render/timing_run.h"
#include "hostsim/supervise/crash.h"

namespace hostsim {

namespace {

void RecordResident(Recorder& recorder, bool after_last) {
  if (const std::optional<std::size_t> resident = ResidentBytes()) {
    recorder.Put(ResidentRecord{.after_last = after_last, .bytes = *resident});
  }
}

}  // namespace

bool PlayFrames(Host& host, SetDown& set_down, const PlayOptions& options, Recorder& recorder) {
  {
    SetActivity("while making the composition's images");
    TimingOptions settings = options.timing;
    settings.timeline = options.timeline;
    TimingRun run(host, settings, recorder);
    SetActivity("outside any command");
    recorder.Put(RenderBeginsRecord{.lanes = static_cast<std::uint32_t>(settings.threads),
                                    .at = Clock::now()});
    recorder.Flush();
    // Nothing is recorded of each call from here on, so that long runs stay
    // flat in memory.
    host.SetRecording(false);
    const Clock::duration held_before = host.LockHeld();
    std::atomic<long> rendered{0};
    SetActivity("while rendering");
    const Clock::time_point began = Clock::now();
    run.RenderFrames(options.frames, [&](long frame) {
      ++rendered;
      if (frame == 0) {
        RecordResident(recorder, false);
      }
    });
    const Clock::time_point ended = Clock::now();
    SetActivity("outside any command");
    recorder.Put(PaceRecord{.rendered = rendered.load(),
                            .began = began,
                            .ended = ended,
                            .lock_held_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                host.LockHeld() - held_before)
                                                .count()});
    RecordResident(recorder, true);
    host.SetRecording(true);
  }
  recorder.Put(RenderEndsRecord{});
  recorder.Flush();
  return set_down.Now();
}

}  // namespace hostsim
