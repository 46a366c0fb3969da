// The frames of a timing run in frame order, whichever thread rendered them:
// a frame is handed on once it has rendered and each of its Stop renders has
// been judged.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "hostsim/judge/reading.h"
#include "hostsim/record/records.h"

namespace hostsim {

class FrameOrder {
 public:
  // `frames`: the run's; `lanes`: its render threads, so many frames at most
  // render at once. `report` is told of each frame (from 0) in order.
  FrameOrder(long run_frames, std::size_t lanes, std::function<void(long frame, Reading&&)> tell);

  // RecordBreach for a frame beyond the run's, one told of twice, or more
  // frames waiting than the judge lets readings wait.
  void Rendered(const FrameRecord& record);
  void Judged(Reading&& reading);
  // The frames told of so far, in order.
  [[nodiscard]] long reported() const { return next; }

 private:
  struct Frame {
    std::optional<PF_Err> rendered{};
    std::string failure{};
    std::size_t stops = 0;
    std::vector<Reading> readings{};
  };
  Frame& Known(long frame, const char* what);
  void ReportWhatCan();

  long total;
  std::size_t ahead;  // how many frames may wait at most
  std::function<void(long frame, Reading&&)> report;
  std::map<long, Frame> frames;  // rendering, or waiting to be reported
  long next = 0;
};

}  // namespace hostsim
