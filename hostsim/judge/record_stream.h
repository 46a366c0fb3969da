// The records on their way from the channel to the judge: what the writer
// has put in, copied out, read batch by batch and judged record by record.
// The first breach, the channel's or a record's, stops the stream: nothing
// of it is judged, nothing after it is read, and the channel is closed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/judge/judge.h"
#include "hostsim/record/channel.h"
#include "hostsim/record/record_reader.h"

namespace hostsim {

class RecordStream {
 public:
  // `writer`: the id of the process whose records these must be.
  RecordStream(ChannelMemory& channel, std::int64_t writer, RunJudge& judge);

  // Judges what is new in the channel. Whether there was anything.
  bool Drain();
  // What was wrong, once the stream has stopped at a breach.
  [[nodiscard]] const std::optional<std::string>& breach() const { return broken; }
  // Reads no more: the writer stops waiting for room.
  void Close() { reader.Close(); }

 private:
  ChannelReader reader;
  RecordReader records;
  RunJudge& run_judge;
  std::vector<unsigned char> taken;
  std::optional<std::string> broken;
};

}  // namespace hostsim
