// The records on their way from the channel to the judge: what the writer
// has put in, copied out, read batch by batch and handed on record by record.
// The first breach, the channel's or a record's, stops the stream: nothing
// of it is judged, nothing after it is read, and the channel is closed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/record/channel.h"
#include "hostsim/record/record_reader.h"

namespace hostsim {

class RecordStream {
 public:
  // `writer`: the id of the process whose records these must be; `judge`
  // takes each record in turn, and may throw RecordBreach.
  RecordStream(ChannelMemory& channel, std::int64_t writer, std::function<void(Record&&)> judge);

  // Judges what is new in the channel. Whether there was anything.
  bool Drain();
  // What was wrong, once the stream has stopped at a breach.
  [[nodiscard]] const std::optional<std::string>& breach() const { return broken; }
  // Reads no more: the writer stops waiting for room.
  void Close() { reader.Close(); }

 private:
  ChannelReader reader;
  RecordReader records;
  std::function<void(Record&&)> run_judge;
  std::vector<unsigned char> taken;
  std::optional<std::string> broken;
};

}  // namespace hostsim
