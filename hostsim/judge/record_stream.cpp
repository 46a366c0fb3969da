/*
 * Polls the channel, one batch per Drain through one reused buffer, until a problem lands in
 * broken and makes each later call return false.
 */
#include "hostsim/judge/record_stream.h"

#include <utility>

namespace hostsim {

RecordStream::RecordStream(ChannelMemory& channel, std::int64_t writer,
                           std::function<void(Record&&)> judge)
    : reader(channel), records(writer), run_judge(std::move(judge)) {
  taken.reserve(CHANNEL_BYTES);
}

bool RecordStream::Drain() {
  if (broken) {
    return false;
  }
  std::string problem;
  if (!reader.Take(taken, problem)) {
    broken = std::move(problem);
    reader.Close();
    return false;
  }
  if (taken.empty()) {
    return false;
  }
  broken = records.Read(taken, run_judge);
  if (broken) {
    reader.Close();
  }
  // True even after a breach: a batch did come.
  return true;
}

}  // namespace hostsim
