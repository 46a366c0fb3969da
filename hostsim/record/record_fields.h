// What every record's fields are held to: the form's version, the bound of
// each text and list, the last value of each enum a record carries, and a
// line of a list of texts. The records themselves: records.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "hostsim/record/codec.h"
#include "hostsim/record/vocabulary.h"

namespace hostsim {

// The form of the records: a reader takes no other.
inline constexpr std::uint16_t FORMAT_VERSION = 1;

// The bounds of texts and lists, in bytes and items.
inline constexpr std::size_t PATH_BYTES = std::size_t{16} * 1024;
inline constexpr std::size_t PROPERTY_LIST_BYTES = std::size_t{1} << 20;
inline constexpr std::size_t ABOUT_BYTES = PF_MAX_EFFECT_MSG_LEN + 1;
inline constexpr std::size_t LABEL_BYTES = 256;
inline constexpr std::size_t INFO_BYTES = 4096;
inline constexpr std::size_t LINE_BYTES = 4096;
inline constexpr std::size_t CALLS_PER_COMMAND = 64;
inline constexpr std::size_t LINES_PER_LIST = 1024;

template <>
struct EnumBound<StageKind> {
  static constexpr StageKind LAST = LAST_STAGE_KIND;
  static constexpr std::string_view NAME = "stage kind";
};
template <>
struct EnumBound<HostCall> {
  static constexpr HostCall LAST = LAST_HOST_CALL;
  static constexpr std::string_view NAME = "host call";
};

// One line of a list of texts.
struct TextLine {
  std::string text{};
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io) {
    io.Text(self.text, LINE_BYTES);
  }
};

}  // namespace hostsim
