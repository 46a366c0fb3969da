/*
 * Puts the results of frames that finish out of order back into sequence. Rendered() brings a
 * frame's result and its number of Stop renders, Judged() brings its readings, and either may come
 * first. Both find the frame's entry through Known() and then let ReportWhatCan() hand on whatever
 * is complete from `next` upwards.
 */
#include "hostsim/judge/frame_order.h"

#include <cstdint>
#include <string>
#include <utility>

#include "hostsim/judge/ledger.h"
#include "hostsim/record/record_reader.h"

namespace hostsim {

FrameOrder::FrameOrder(long run_frames, std::size_t lanes,
                       std::function<void(long frame, Reading&&)> tell)
    : total(run_frames), ahead(MAX_WAITING + 2 * lanes + 16), report(std::move(tell)) {}

// Frames count from 0 here and from 1 in the messages. The entry is made at a frame's first
// mention.
FrameOrder::Frame& FrameOrder::Known(long frame, const char* what) {
  if (frame < next || frame >= total) {
    throw RecordBreach(std::string(what) + " of frame " + std::to_string(frame + 1) +
                       (frame >= total ? ", beyond the run's " + std::to_string(total)
                                       : ", which was reported already"));
  }
  const auto [known, added] = frames.try_emplace(frame);
  // Only a new entry can break the limit, so records for frames already waiting still get in and
  // can clear the backlog.
  if (added && frames.size() > ahead) {
    throw RecordBreach(std::string(what) + " of frame " + std::to_string(frame + 1) + ", " +
                       std::to_string(frames.size()) + " frames ahead of frame " +
                       std::to_string(next + 1) + ", whose reading never came");
  }
  return known->second;
}

void FrameOrder::Rendered(const FrameRecord& record) {
  // Checked before the cast to long below, which then cannot lose value, as `total` is itself a
  // long.
  if (record.frame < 0 || record.frame >= total) {
    // Counted from 1 as the report counts frames, without overflowing
    // (undefined behaviour) for the last frame a record can name.
    const std::string number = record.frame < 0
                                   ? std::to_string(record.frame + 1)
                                   : std::to_string(static_cast<std::uint64_t>(record.frame) + 1);
    throw RecordBreach("the end of frame " + number +
                       (record.frame < 0 ? ", before the run's first"
                                         : ", beyond the run's " + std::to_string(total)));
  }
  Frame& frame = Known(static_cast<long>(record.frame), "the end");
  if (frame.rendered) {
    throw RecordBreach("frame " + std::to_string(record.frame + 1) + " rendered twice");
  }
  frame.rendered = record.err;
  frame.failure = record.failure;
  frame.stops = record.stops;
  ReportWhatCan();
}

void FrameOrder::Judged(Reading&& reading) {
  // Readings number frames from 1, so the reading of frame 1 belongs to entry 0.
  Frame& frame = Known(reading.frame - 1, "a reading");
  frame.readings.push_back(std::move(reading));
  ReportWhatCan();
}

// A frame's one Stop reading; a frame whose Stop never rendered has none,
// only its render's result.
void FrameOrder::ReportWhatCan() {
  // If frame 1 completes while frame 0 is pending, nothing is told; completing frame 0 then
  // reports both.
  for (auto known = frames.find(next); known != frames.end() && known->second.rendered &&
                                       known->second.readings.size() >= known->second.stops;
       known = frames.find(next)) {
    Frame& frame = known->second;
    Reading shown;
    if (!frame.readings.empty()) {
      shown = std::move(frame.readings.back());
    } else {
      shown.frame = next + 1;
    }
    shown.err = *frame.rendered;
    shown.failure = std::move(frame.failure);
    // The entry is erased and `next` advanced before the call, so reported() already counts this
    // frame when the callback runs.
    const long number = next;
    frames.erase(known);
    ++next;
    report(number, std::move(shown));
  }
}

}  // namespace hostsim
