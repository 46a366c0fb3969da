/*
 * Turns the bytes of whole batches into typed records and hands them on one by one. Read checks a
 * batch's header and passes its records to ReadBatch, which cuts them apart by their sizes and has
 * DecodeRecord pick the decoder for each type number. A fault found at any depth comes back up as
 * text, gaining the record's and then the batch's number on the way. Read keeps that text, so each
 * later call returns it without looking at its bytes.
 */
#include "hostsim/record/record_reader.h"

#include "hostsim/base/text.h"
#include "hostsim/record/channel.h"

#include <array>
#include <cstring>
#include <utility>

namespace hostsim {

namespace {

// Copies the value out because a record may start at any offset, aligned for its type or not. The
// caller first makes sure that offset plus size lies within the bytes.
template <typename Value>
Value At(std::span<const unsigned char> bytes, std::size_t offset) {
  Value value{};
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// Reads the fields through the same Fields list that wrote them, and accepts the record only if
// they use up its bytes exactly.
template <std::size_t I>
std::optional<Record> DecodeAs(std::string_view fields, std::string& problem) {
  using Kind = std::variant_alternative_t<I, Record>;
  Kind record;
  FieldReader reader(fields);
  Kind::Fields(record, reader);
  // This comes before the check for leftover bytes, since a failed reading stops partway and what
  // is left then says nothing.
  if (!reader.ok()) {
    problem = "the " + std::string(Kind::NAME) + " record: " + reader.failure();
    return std::nullopt;
  }
  if (reader.left() > 0) {
    problem = "the " + std::string(Kind::NAME) + " record says it holds " +
              std::to_string(fields.size()) + " bytes, " + std::to_string(reader.left()) +
              " more than its fields";
    return std::nullopt;
  }
  return Record(std::in_place_index<I>, std::move(record));
}

using Decoder = std::optional<Record> (*)(std::string_view, std::string&);

template <std::size_t... I>
constexpr std::array<Decoder, sizeof...(I)> Decoders(std::index_sequence<I...> /*types*/) {
  return {&DecodeAs<I>...};
}

constexpr auto DECODERS = Decoders(std::make_index_sequence<std::variant_size_v<Record>>());

}  // namespace

std::string_view RecordName(const Record& record) {
  return std::visit([](const auto& kind) { return std::decay_t<decltype(kind)>::NAME; }, record);
}

std::optional<Record> DecodeRecord(std::uint16_t type, std::string_view fields,
                                   std::string& problem) {
  // Record has 24 alternatives: type 23 is still decoded, as an EndRecord, and 24 is refused here.
  if (type >= DECODERS.size()) {
    problem = "a record of type " + std::to_string(type) + ", which is no type of the records";
    return std::nullopt;
  }
  return DECODERS.at(type)(fields, problem);
}

std::optional<std::string> RecordReader::Read(std::span<const unsigned char> bytes,
                                              const std::function<void(Record&&)>& take) {
  while (!breach && !bytes.empty()) {
    // Kept apart from next_sequence, which moves on before the records are read, so that messages
    // name the batch at hand.
    const std::uint64_t sequence = next_sequence;
    if (bytes.size() < BATCH_HEADER_BYTES) {
      breach = "batch " + std::to_string(sequence) + " is " + std::to_string(bytes.size()) +
               " bytes, less than a batch's header";
      break;
    }
    const auto magic = At<std::uint32_t>(bytes, 0);
    const auto version = At<std::uint16_t>(bytes, 4);
    const auto flags = At<std::uint16_t>(bytes, 6);
    const auto length = At<std::uint32_t>(bytes, 8);
    const auto reserved = At<std::uint32_t>(bytes, 12);
    const auto number = At<std::uint64_t>(bytes, 16);
    const auto process = At<std::int64_t>(bytes, 24);
    const std::string batch = "batch " + std::to_string(sequence);
    // The first mismatch is the one reported, and the magic leads because the other fields mean
    // nothing without it. The size check above keeps the subtraction in the length test from
    // wrapping: of 100 bytes at hand, 68 can be records, so a length of 80 is a breach.
    if (magic != BATCH_MAGIC || flags != 0 || reserved != 0) {
      breach = batch + " does not begin as a batch of records does";
    } else if (version != FORMAT_VERSION) {
      breach = batch + " is of form " + std::to_string(version) + ", not " +
               std::to_string(FORMAT_VERSION);
    } else if (number != sequence) {
      breach = batch + " came out of its turn: it says it is batch " + std::to_string(number);
    } else if (process != writer) {
      breach = batch + " comes from process " + std::to_string(process) +
               ", not the module's process " + std::to_string(writer);
    } else if (length > bytes.size() - BATCH_HEADER_BYTES ||
               length > BATCH_BYTES - BATCH_HEADER_BYTES) {
      breach = batch + " says it holds " + std::to_string(length) +
               " bytes of records, more than " +
               std::to_string(
                   std::min(bytes.size() - BATCH_HEADER_BYTES, BATCH_BYTES - BATCH_HEADER_BYTES)) +
               " it can";
    }
    if (breach) {
      break;
    }
    ++next_sequence;
    // The subspan ends where this batch's records end, so a record's size cannot reach into the
    // batch behind it.
    breach = ReadBatch(bytes.subspan(BATCH_HEADER_BYTES, length), take);
    if (breach) {
      *breach = batch + ", " + *breach;
    }
    bytes = bytes.subspan(BATCH_HEADER_BYTES + length);
  }
  return breach;
}

std::optional<std::string> RecordReader::ReadBatch(std::span<const unsigned char> batch,
                                                   const std::function<void(Record&&)>& take) {
  for (std::size_t index = 1; !batch.empty(); ++index) {
    const std::string which = "record " + std::to_string(index);
    if (batch.size() < RECORD_HEADER_BYTES) {
      return which + ": " + std::to_string(batch.size()) + " bytes, less than a record's header";
    }
    const auto type = At<std::uint16_t>(batch, 0);
    const auto reserved = At<std::uint16_t>(batch, 2);
    const auto size = At<std::uint32_t>(batch, 4);
    if (reserved != 0) {
      return which + " does not begin as a record does";
    }
    // At least a header's bytes are known to be here, so the subtraction cannot wrap. The view
    // handed to DecodeRecord below relies on this check.
    if (size > batch.size() - RECORD_HEADER_BYTES) {
      return which + " says it holds " + std::to_string(size) + " bytes, more than the " +
             std::to_string(batch.size() - RECORD_HEADER_BYTES) + " left in its batch";
    }
    std::string problem;
    std::optional<Record> record = DecodeRecord(
        type,
        std::string_view(reinterpret_cast<const char*>(batch.data()) + RECORD_HEADER_BYTES, size),
        problem);
    if (!record) {
      std::string what = which;
      what += ", ";
      what += problem;
      return what;
    }
    // Counted once decoded, so a record that take then refuses is included.
    ++records_read;
    // Fetched before the record is moved away; the view stays valid because NAME is static.
    const std::string_view name = RecordName(*record);
    try {
      // Only RecordBreach becomes a breach; another exception passes through to Read's caller.
      take(std::move(*record));
    } catch (const RecordBreach& wrong) {
      // What the taker found may quote the records' own text (a stage's
      // label, the property list's reader): the breach is said in one line
      // whatever bytes that text holds.
      return which + " (" + std::string(name) + "): " + PrintableText(wrong.what());
    }
    // Even a record without fields, such as RenderEndsRecord, moves this on by its 8 header bytes,
    // so the loop ends.
    batch = batch.subspan(RECORD_HEADER_BYTES + size);
  }
  return std::nullopt;
}

}  // namespace hostsim
