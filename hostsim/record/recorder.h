// The module's process's side of the records: each record is written into a
// batch as it happens, in memory kept from the start (so that recording never
// allocates, not even between a Start's stamp and a Stop's reading), and the
// batch goes into the channel at the moments its owner chooses (Flush): once
// a lane's outermost render has returned, after each set-up command, at the
// run's end; or when the batch is full. From any thread, one record at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "hostsim/record/channel.h"
#include "hostsim/record/codec.h"
#include "hostsim/record/records.h"

namespace hostsim {

class Recorder {
 public:
  // `process`: this process's id, which every batch carries. `forked_copy`:
  // says whether this process is a copy the module forked, which records nothing.
  Recorder(ChannelWriter& writer, std::int64_t process, bool (*forked_copy)() noexcept = nullptr);

  template <typename Kind>
  void Put(const Kind& record) {
    FieldSizer sizer;
    Kind::Fields(record, sizer);
    const std::lock_guard lock(mutex);
    unsigned char* room = Room(TypeOf<Kind>(), sizer.size());
    if (room != nullptr) {
      FieldWriter writer(room);
      Kind::Fields(record, writer);
    }
  }
  // The batch so far into the channel.
  void Flush();
  // Whether the reader has stopped reading: what is put from now on is dropped.
  [[nodiscard]] bool stopped() const { return channel.closed(); }

 private:
  // Room for a record of `type` whose fields take `size` bytes, its header
  // written; null in a copy of the process, or for a record no batch holds.
  unsigned char* Room(std::uint16_t type, std::size_t size);
  void FlushLocked();

  ChannelWriter& channel;
  std::int64_t process_id;
  bool (*in_a_copy)() noexcept;
  std::mutex mutex;
  std::vector<unsigned char> batch;
  std::size_t used;
  std::uint64_t sequence = 0;
};

}  // namespace hostsim
