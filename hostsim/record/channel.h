// The one channel from the module's process to the watching process: a
// ring of bytes in memory both map (in one process, memory of its own), in
// which the writer puts whole batches of records and the reader takes them.
// It holds CHANNEL_BYTES at most: a writer that finds no room waits until the
// reader has taken enough, so that neither side grows however fast the
// module makes the host work, and nothing is dropped. Only a reader that has
// stopped reading (it found a breach, or its report cannot be written) lets
// the writer drop what it puts in, and says so by closing the channel.
//
// A batch, as it lies in the ring:
//   magic       4 bytes, "TPRC" as a little-endian number
//   version     2 bytes, FORMAT_VERSION
//   flags       2 bytes, 0
//   length      4 bytes: the bytes of records after the header
//   reserved    4 bytes, 0
//   sequence    8 bytes: 1 for the first batch, one more for each
//   process     8 bytes: the id of the process that wrote it
// then its records, each
//   type        2 bytes: the record's place in Record (records.h)
//   reserved    2 bytes, 0
//   length      4 bytes: the bytes of its fields
//   fields      as codec.h writes them
//
// Nothing in the ring is trusted by the reader: the module's code runs in
// the writer's process and may have written over any of it, the counts
// included. The reader copies what it takes before it looks at it, and
// record_reader.h checks every byte.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace hostsim {

inline constexpr std::uint32_t BATCH_MAGIC = 0x43525054;  // "TPRC"
inline constexpr std::size_t BATCH_HEADER_BYTES = 32;
inline constexpr std::size_t RECORD_HEADER_BYTES = 8;
// The most a batch holds, records and header; a record takes at most this less both headers.
inline constexpr std::size_t BATCH_BYTES = std::size_t{2} << 20;
inline constexpr std::size_t CHANNEL_BYTES = std::size_t{4} << 20;

// The memory the two processes share for the channel.
struct ChannelMemory {
  std::atomic<std::uint64_t> written{0};  // bytes the writer has put in, ever
  std::atomic<std::uint64_t> taken{0};    // bytes the reader has taken, ever
  std::atomic<std::uint32_t> closed{0};   // the reader reads no more
  unsigned char bytes[CHANNEL_BYTES]{};
};

// The module's process's end of the channel.
class ChannelWriter {
 public:
  // `drain`: in one process, the reader's turn, taken at once after every
  // batch put in; none when another process reads.
  explicit ChannelWriter(ChannelMemory& memory, std::function<void()> drain = {})
      : channel(memory), reader_turn(std::move(drain)) {}

  // Puts one whole batch in, waiting for room as long as the reader reads.
  // Whether it went in (false: the reader has closed the channel).
  bool Put(std::span<const unsigned char> batch);
  [[nodiscard]] bool closed() const { return channel.closed.load(std::memory_order_acquire) != 0; }

 private:
  ChannelMemory& channel;
  std::function<void()> reader_turn;
};

// The watching process's end of the channel.
class ChannelReader {
 public:
  explicit ChannelReader(ChannelMemory& memory) : channel(memory) {}

  // What the writer has put in since the last take, copied out of the ring
  // into `into` (which it replaces). Empty when nothing is new. A count the
  // writer could not have written (behind what was taken, or more than the
  // ring holds) is a breach: `problem` says what, and nothing is taken.
  bool Take(std::vector<unsigned char>& into, std::string& problem);
  // Reads no more: the writer stops waiting and drops what it puts in.
  void Close() { channel.closed.store(1, std::memory_order_release); }

 private:
  ChannelMemory& channel;
  std::uint64_t taken = 0;  // its own count, whatever the shared one says
};

}  // namespace hostsim
