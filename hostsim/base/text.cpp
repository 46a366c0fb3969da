#include "hostsim/base/text.h"

#include <cstdio>
#include <system_error>

namespace hostsim {

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string PrintableText(std::string_view text) {
  std::string printable;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      printable += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      printable += escaped;
    }
  }
  return printable;
}

std::string Quoted(const std::filesystem::path& path) {
  return "'" + PrintableText(path.string()) + "'";
}

std::string ErrnoText(int error) {
  return std::generic_category().message(error);
}

}  // namespace hostsim
