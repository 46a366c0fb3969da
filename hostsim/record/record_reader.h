// The watching process's side of the records: batches copied out of the
// channel, checked byte by byte and read into records. Nothing in them is
// trusted: a batch of another form, from another process, out of its turn or
// with a length that lies, and a record of no known type, with a field out of
// its bounds or a size its fields do not fill, is a breach. The first breach
// ends the reading: nothing of that batch from that record on is handed on,
// and no later batch is read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "hostsim/record/records.h"

namespace hostsim {

// What a record says that cannot be (a stage it never named, a frame
// beyond the run's, a record out of its order): thrown by whoever takes the
// records, and a breach like any the reader finds itself.
class RecordBreach : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RecordReader {
 public:
  // `process`: the id of the process that writes the records, the one the
  // watching process started.
  explicit RecordReader(std::int64_t process) : writer(process) {}

  // Reads the whole batches in `bytes`, handing each record to `take` in
  // order. What was wrong, at the first breach; none when every record was
  // read. `take` may throw RecordBreach: the record is then the breach.
  std::optional<std::string> Read(std::span<const unsigned char> bytes,
                                  const std::function<void(Record&&)>& take);

  // The records read so far.
  [[nodiscard]] std::uint64_t records() const { return records_read; }

 private:
  std::optional<std::string> ReadBatch(std::span<const unsigned char> batch,
                                       const std::function<void(Record&&)>& take);

  std::int64_t writer;
  std::uint64_t next_sequence = 1;
  std::uint64_t records_read = 0;
  std::optional<std::string> breach;
};

// Reads the fields of one record of `type` from `fields`: the record, or
// what is wrong with it.
std::optional<Record> DecodeRecord(std::uint16_t type, std::string_view fields,
                                   std::string& problem);

}  // namespace hostsim
