// The binary form of a record's fields, written and read by one list of
// fields each record declares (records.h): every field in a fixed width,
// little-endian as both processes run on one machine, texts and lists with
// their length first and a bound of their own. Sizing, writing and reading
// walk that one list, so that the three never disagree.
//
//   integers, enums   their own width (an enum as one byte)
//   double            its 8 bytes, as they are
//   time              the clock's nanoseconds, 8 bytes; less than MOST_TIME_NS either side of 0
//   text              4 bytes of length, then the bytes; at most its bound
//   list              4 bytes of count, then each item's fields; at most its bound
//
// A reader never trusts what it reads: a length beyond its bound or beyond
// the bytes at hand, an enum beyond its last value, ends the reading with
// what was wrong, and no field after that is taken.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "hostsim/base/clock.h"

namespace hostsim {

// An enum's last value, which a reader checks what it reads against.
template <typename Enum>
struct EnumBound;

// How far from the clock's epoch a time in the records lies at most, less
// one nanosecond: some 146 years, which the monotonic clock, counting from
// the machine's start, never reaches. Within it the difference of any two times fits the clock's
// 64-bit count, so that the judge's and the report's arithmetic on times
// read from the records never overflows.
inline constexpr std::int64_t MOST_TIME_NS = std::int64_t{1} << 62;

template <typename Value>
concept Integral = std::is_integral_v<Value> && !std::is_same_v<Value, bool>;

// Counts the bytes a record's fields take.
class FieldSizer {
 public:
  template <Integral Value>
  void operator()(const Value& /*value*/) {
    bytes += sizeof(Value);
  }
  void operator()(const bool& /*value*/) { bytes += 1; }
  void operator()(const double& /*value*/) { bytes += sizeof(double); }
  void operator()(const Clock::time_point& /*value*/) { bytes += sizeof(std::int64_t); }
  template <typename Enum>
  requires std::is_enum_v<Enum>
  void operator()(const Enum& /*value*/) { bytes += 1; }
  void Text(const std::string& text, std::size_t bound) {
    bytes += 4 + std::min(text.size(), bound);
  }
  template <typename Item>
  void List(const std::vector<Item>& items, std::size_t bound) {
    bytes += 4;
    for (std::size_t i = 0; i < items.size() && i < bound; ++i) {
      Item::Fields(items[i], *this);
    }
  }
  [[nodiscard]] std::size_t size() const { return bytes; }

 private:
  std::size_t bytes = 0;
};

// Writes a record's fields into room the caller made for them (FieldSizer's size).
class FieldWriter {
 public:
  explicit FieldWriter(unsigned char* room) : at(room) {}

  template <Integral Value>
  void operator()(const Value& value) {
    Put(&value, sizeof value);
  }
  void operator()(const bool& value) { Byte(value ? 1 : 0); }
  void operator()(const double& value) { Put(&value, sizeof value); }
  void operator()(const Clock::time_point& value) {
    const std::int64_t nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(value.time_since_epoch()).count();
    Put(&nanoseconds, sizeof nanoseconds);
  }
  template <typename Enum>
  requires std::is_enum_v<Enum>
  void operator()(const Enum& value) { Byte(static_cast<unsigned char>(value)); }
  // A text longer than its bound keeps its first `bound` bytes.
  void Text(const std::string& text, std::size_t bound) {
    const auto length = static_cast<std::uint32_t>(std::min(text.size(), bound));
    Put(&length, sizeof length);
    Put(text.data(), length);
  }
  // A list longer than its bound keeps its first `bound` items.
  template <typename Item>
  void List(const std::vector<Item>& items, std::size_t bound) {
    const auto count = static_cast<std::uint32_t>(std::min(items.size(), bound));
    Put(&count, sizeof count);
    for (std::uint32_t i = 0; i < count; ++i) {
      Item::Fields(items[i], *this);
    }
  }
  [[nodiscard]] unsigned char* end() const { return at; }

 private:
  void Byte(unsigned char byte) { *at++ = byte; }
  void Put(const void* bytes, std::size_t size) {
    if (size > 0) {
      std::memcpy(at, bytes, size);
      at += size;
    }
  }
  unsigned char* at;
};

// Reads a record's fields from bytes that may hold anything.
class FieldReader {
 public:
  explicit FieldReader(std::string_view bytes) : rest(bytes) {}

  template <Integral Value>
  void operator()(Value& value) {
    value = Value{};
    Take(&value, sizeof value);
  }
  void operator()(bool& value) {
    unsigned char byte = 0;
    Take(&byte, 1);
    if (byte > 1) {
      Fail("a yes-or-no field holds " + std::to_string(byte));
    }
    value = byte == 1;
  }
  void operator()(double& value) {
    value = 0.0;
    Take(&value, sizeof value);
  }
  void operator()(Clock::time_point& value) {
    std::int64_t nanoseconds = 0;
    Take(&nanoseconds, sizeof nanoseconds);
    if (nanoseconds >= MOST_TIME_NS || nanoseconds <= -MOST_TIME_NS) {
      Fail("a time of " + std::to_string(nanoseconds) +
           " ns, farther from the clock's epoch than any the clock reads");
      nanoseconds = 0;
    }
    value = Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(nanoseconds)));
  }
  template <typename Enum>
  requires std::is_enum_v<Enum>
  void operator()(Enum& value) {
    unsigned char byte = 0;
    Take(&byte, 1);
    if (byte > static_cast<unsigned char>(EnumBound<Enum>::LAST)) {
      Fail("a field of " + std::string(EnumBound<Enum>::NAME) + " holds " + std::to_string(byte) +
           ", beyond its last value " +
           std::to_string(static_cast<unsigned>(EnumBound<Enum>::LAST)));
      byte = 0;
    }
    value = static_cast<Enum>(byte);
  }
  void Text(std::string& text, std::size_t bound) {
    text.clear();
    const std::uint32_t length = Length(bound, "text");
    if (ok()) {
      text.assign(rest.substr(0, length));
      rest.remove_prefix(length);
    }
  }
  template <typename Item>
  void List(std::vector<Item>& items, std::size_t bound) {
    items.clear();
    const std::uint32_t count = Length(bound, "list");
    for (std::uint32_t i = 0; i < count && ok(); ++i) {
      Item::Fields(items.emplace_back(), *this);
    }
  }

  [[nodiscard]] bool ok() const { return error.empty(); }
  [[nodiscard]] const std::string& failure() const { return error; }
  [[nodiscard]] std::size_t left() const { return rest.size(); }

 private:
  void Take(void* bytes, std::size_t size) {
    if (!ok()) {
      return;
    }
    if (rest.size() < size) {
      Fail("a field of " + std::to_string(size) + " bytes runs past the record's end");
      return;
    }
    std::memcpy(bytes, rest.data(), size);
    rest.remove_prefix(size);
  }
  // A length or count, which must lie within its bound and (for a text) the
  // bytes that are left.
  std::uint32_t Length(std::size_t bound, const char* what) {
    std::uint32_t length = 0;
    Take(&length, sizeof length);
    if (ok() && length > bound) {
      Fail(std::string("a ") + what + " of " + std::to_string(length) + " beyond its bound of " +
           std::to_string(bound));
    } else if (ok() && std::string_view(what) == "text" && length > rest.size()) {
      Fail("a text of " + std::to_string(length) + " bytes runs past the record's end");
    }
    return ok() ? length : 0;
  }
  void Fail(std::string what) {
    if (ok()) {
      error = std::move(what);
    }
  }

  std::string_view rest;
  std::string error;
};

}  // namespace hostsim
