/*
 * Bytes pass through a ring that is steered by two running counts, where a count modulo
 * CHANNEL_BYTES is a position and their difference is what still waits to be read. Put stores only
 * the written count and Take only the taken one, each after its copy is done. One thread at a time
 * may act on either side.
 */
#include "hostsim/record/channel.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace hostsim {

namespace {

// A lock-free atomic works between processes that map the same memory, where a lock kept inside
// one process would not.
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
// For a batch of at most BATCH_BYTES, this keeps CHANNEL_BYTES - batch.size() in Put from wrapping
// below zero.
static_assert(CHANNEL_BYTES >= BATCH_BYTES);

// How long a writer that finds no room sleeps before it looks again.
constexpr auto ROOM_WAIT = std::chrono::microseconds(50);

}  // namespace

bool ChannelWriter::Put(std::span<const unsigned char> batch) {
  if (batch.empty()) {
    return true;
  }
  const std::uint64_t written = channel.written.load(std::memory_order_relaxed);
  for (;;) {
    if (closed()) {
      return false;
    }
    const std::uint64_t taken = channel.taken.load(std::memory_order_acquire);
    // A count the module wrote over makes the room look larger or smaller
    // than it is; the reader finds what that breaks.
    if (written - taken <= CHANNEL_BYTES - batch.size()) {
      break;
    }
    // With both ends in one process the reader runs on this very thread, so sleeping here would
    // wait for room nobody makes.
    if (reader_turn) {
      reader_turn();
      if (channel.written.load(std::memory_order_relaxed) - channel.taken.load() >
          CHANNEL_BYTES - batch.size()) {
        return false;  // the reader took nothing: it reads no more
      }
      continue;
    }
    std::this_thread::sleep_for(ROOM_WAIT);
  }
  const std::size_t at = written % CHANNEL_BYTES;
  // With 4 bytes left before the ring's end, a batch of 10 puts 4 there and 6 at the start.
  const std::size_t first = std::min(batch.size(), CHANNEL_BYTES - at);
  std::memcpy(channel.bytes + at, batch.data(), first);
  std::memcpy(channel.bytes, batch.data() + first, batch.size() - first);
  channel.written.store(written + batch.size(), std::memory_order_release);
  if (reader_turn) {
    reader_turn();
  }
  return true;
}

bool ChannelReader::Take(std::vector<unsigned char>& into, std::string& problem) {
  into.clear();
  const std::uint64_t written = channel.written.load(std::memory_order_acquire);
  if (written < taken) {
    problem = "the channel's count of bytes written went back, from " + std::to_string(taken) +
              " to " + std::to_string(written);
    return false;
  }
  // With 100 taken and 4194500 written, 4194400 bytes would wait, 96 more than the ring's 4194304.
  if (written - taken > CHANNEL_BYTES) {
    problem = "the channel's count of bytes written, " + std::to_string(written) + ", is " +
              std::to_string(written - taken - CHANNEL_BYTES) + " more than the channel holds";
    return false;
  }
  const auto size = static_cast<std::size_t>(written - taken);
  if (size == 0) {
    return true;
  }
  into.resize(size);
  const std::size_t at = taken % CHANNEL_BYTES;
  const std::size_t first = std::min(size, CHANNEL_BYTES - at);
  std::memcpy(into.data(), channel.bytes + at, first);
  std::memcpy(into.data() + first, channel.bytes, size - first);
  taken = written;
  channel.taken.store(taken, std::memory_order_release);
  return true;
}

}  // namespace hostsim
