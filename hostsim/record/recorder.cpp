/*
 * Gathers records in one buffer behind space kept for the batch header, and fills that header in
 * only when the batch is sent. Put in the header file takes the mutex, gets its place from Room
 * and writes the fields there. Room and FlushLocked both expect that mutex to be held.
 */
#include "hostsim/record/recorder.h"

#include <cstring>

namespace hostsim {

namespace {

template <typename Value>
void PutAt(unsigned char* at, Value value) {
  std::memcpy(at, &value, sizeof value);
}

}  // namespace

Recorder::Recorder(ChannelWriter& writer, std::int64_t process, bool (*forked_copy)() noexcept)
    : channel(writer),
      process_id(process),
      in_a_copy(forked_copy),
      batch(BATCH_BYTES),
      used(BATCH_HEADER_BYTES) {}

unsigned char* Recorder::Room(std::uint16_t type, std::size_t size) {
  if (in_a_copy != nullptr && in_a_copy()) {
    return nullptr;
  }
  const std::size_t total = RECORD_HEADER_BYTES + size;
  if (total > BATCH_BYTES - BATCH_HEADER_BYTES) {
    return nullptr;  // no field's bound lets this happen
  }
  // With 2097000 bytes used, a record of 200 would pass 2097152, so the batch goes out first and
  // the record starts the next one at offset 32.
  if (used + total > BATCH_BYTES) {
    FlushLocked();
  }
  unsigned char* header = batch.data() + used;
  PutAt<std::uint16_t>(header, type);
  PutAt<std::uint16_t>(header + 2, 0);
  PutAt<std::uint32_t>(header + 4, static_cast<std::uint32_t>(size));
  used += total;
  return header + RECORD_HEADER_BYTES;
}

void Recorder::Flush() {
  const std::lock_guard lock(mutex);
  FlushLocked();
}

void Recorder::FlushLocked() {
  // A batch without records is not sent and uses up no sequence number.
  if (used == BATCH_HEADER_BYTES || (in_a_copy != nullptr && in_a_copy())) {
    return;
  }
  unsigned char* header = batch.data();
  PutAt<std::uint32_t>(header, BATCH_MAGIC);
  PutAt<std::uint16_t>(header + 4, FORMAT_VERSION);
  PutAt<std::uint16_t>(header + 6, 0);
  PutAt<std::uint32_t>(header + 8, static_cast<std::uint32_t>(used - BATCH_HEADER_BYTES));
  PutAt<std::uint32_t>(header + 12, 0);
  // Incremented first, so the first batch carries 1, which RecordReader expects.
  PutAt<std::uint64_t>(header + 16, ++sequence);
  PutAt<std::int64_t>(header + 24, process_id);
  channel.Put(std::span<const unsigned char>(batch.data(), used));
  used = BATCH_HEADER_BYTES;
}

}  // namespace hostsim
