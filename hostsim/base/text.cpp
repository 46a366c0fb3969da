#include "hostsim/base/text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace hostsim {

namespace {

// How many bytes the UTF-8 character at the start of `text` takes, or 0 when
// they are no well-formed character: no overlong form, no surrogate, nothing
// beyond U+10FFFF.
std::size_t CharacterLength(std::string_view text) {
  // Plain char may be signed, so bytes are compared as unsigned. The text must not be empty, as
  // its first byte is read at once.
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;  // the second byte's bounds, narrowed for some leads
  unsigned char high = 0xBF;
  if (lead < 0x80) {
    return 1;
  }
  // C0 and C1 could only begin overlong forms of ASCII, so two-byte leads start at C2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 80 would be overlong, and ED A0 80 would be the surrogate U+D800.
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // F0 80 would be overlong, and F4 90 would lie beyond U+10FFFF.
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  // The size is tested first, so a character cut off at the end is refused before its missing
  // bytes are read.
  if (text.size() < length || byte(1) < low || byte(1) > high) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) {
      return 0;
    }
  }
  return length;
}

// A control character: C0, DEL, or C1 (U+0080 to U+009F, C2 80 to C2 9F).
bool IsControl(std::string_view character) {
  const auto lead = static_cast<unsigned char>(character[0]);
  return lead < 0x20 || lead == 0x7F ||
         (character.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0);
}

std::string Escaped(std::string_view bytes) {
  std::string escaped;
  for (const char c : bytes) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned char>(c));
    escaped += text;
  }
  return escaped;
}

}  // namespace

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

std::string KibibytesText(std::uint64_t bytes) {
  return std::to_string(bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0)) + " KiB";
}

std::string Fixed(double value, int decimals) {
  // The largest double has 309 digits before the point.
  std::array<char, 400> text{};
  const std::to_chars_result written = std::to_chars(text.data(), text.data() + text.size(), value,
                                                     std::chars_format::fixed, decimals);
  return {text.data(), written.ptr};
}

std::string Readable(double value, int decimals) {
  return std::fabs(value) < 1e15 ? Fixed(value, decimals) : Shortest(value);
}

std::string Shortest(double value) {
  std::array<char, 64> text{};
  const std::to_chars_result written = std::to_chars(text.data(), text.data() + text.size(), value);
  return {text.data(), written.ptr};
}

std::string PrintableText(std::string_view text) {
  std::string printable;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = CharacterLength(text.substr(at));
    if (length == 0) {
      printable += Escaped(text.substr(at, 1));
      // Skips a single byte, so a good character after a bad one survives: FF 41 becomes \xFF
      // followed by A.
      ++at;
      continue;
    }
    const std::string_view character = text.substr(at, length);
    printable += IsControl(character) ? Escaped(character) : std::string(character);
    at += length;
  }
  return printable;
}

std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

std::filesystem::path PathFromUtf8(std::string_view text) {
  return {std::u8string(text.begin(), text.end())};
}

std::string JsonText(std::string_view raw) {
  const std::string text = PrintableText(raw);
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
    }
    quoted += c;
  }
  return quoted + '"';
}

std::string Quoted(const std::filesystem::path& path) {
  return "'" + PrintableText(Utf8(path)) + "'";
}

std::string ErrnoText(int error) {
  return std::generic_category().message(error);
}

}  // namespace hostsim
