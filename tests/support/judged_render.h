// A render recorded and judged in this process, as timepiece-host's
// --in-process plays it: a recorder whose every batch the render judge reads
// at once, on the thread that wrote it. The tests of the render model read
// the readings of what they render from it, through the very records the
// watching process reads.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/host/host.h"
#include "hostsim/judge/reading.h"
#include "hostsim/judge/record_stream.h"
#include "hostsim/judge/render_judge.h"
#include "hostsim/record/channel.h"
#include "hostsim/record/recorder.h"

namespace timepiece_test {

class JudgedRender {
 public:
  // A timing run's frames are kept (TakeFrames), or each handed to `frame`.
  // `host`'s module is set up: its set-up took the module's first stamp.
  JudgedRender(const hostsim::RunShape& shape, const hostsim::Host& host,
               std::function<void(long, hostsim::Reading&&)> frame = {});
  ~JudgedRender();
  JudgedRender(const JudgedRender&) = delete;
  JudgedRender& operator=(const JudgedRender&) = delete;
  JudgedRender(JudgedRender&&) = delete;
  JudgedRender& operator=(JudgedRender&&) = delete;

  [[nodiscard]] hostsim::Recorder& recorder() { return records; }
  // The frames judged since the last take, in frame order.
  std::vector<hostsim::Reading> TakeFrames();
  // The last frame judged; the test fails when there is none.
  hostsim::Reading LastFrame();
  // A scenario's rows, once what rendered it is gone.
  hostsim::ScenarioResult Scenario();
  // The records of another kind than the render models', in order, taken.
  std::vector<hostsim::Record> TakeFacts();
  [[nodiscard]] const hostsim::RenderJudge& judge() const { return render_judge; }

 private:
  std::unique_ptr<hostsim::ChannelMemory> memory;
  std::function<void(long, hostsim::Reading&&)> on_frame;
  std::vector<hostsim::Reading> frames;
  std::vector<hostsim::Record> facts;
  hostsim::RenderJudge render_judge;
  hostsim::RecordStream stream;
  hostsim::ChannelWriter writer;
  hostsim::Recorder records;
};

// A scenario on `host`, its rows judged as the watching process judges them.
hostsim::ScenarioResult JudgedScenario(std::string_view name, hostsim::Host& host,
                                       const hostsim::ScenarioOptions& options);

}  // namespace timepiece_test
