/*
 * Turns the raw bytes of a property list into Property records, and those into printable text.
 * ParsePropertyList checks each record against the bytes that remain before reading it and gives
 * up the whole list at the first that does not fit. Values are copied out, so the input bytes need
 * not outlive the parse. The Value functions answer zero or an empty string for a value too short,
 * so DescribePropertyList needs no error path.
 */
#include "hostsim/module/property_list_reader.h"

#include <algorithm>

#include "hostsim/base/text.h"

namespace hostsim {

namespace {

constexpr std::size_t HEADER_SIZE = 10;
constexpr std::size_t PROPERTY_HEADER_SIZE = 16;

// Least significant byte first, whatever the machine's own byte order: 28 00 00 00 in hex reads as
// 40. The caller makes sure that four bytes from `at` exist.
std::uint32_t ReadUint32(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
  }
  return value;
}

std::uint16_t ReadUint16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8U));
}

}  // namespace

const Property* PropertyList::Find(std::string_view key) const {
  const std::uint32_t code = CodeFromText(key);
  const std::uint32_t vendor = CodeFromText("8BIM");
  const auto found =
      std::find_if(properties.begin(), properties.end(), [code, vendor](const Property& property) {
        return property.key == code && property.vendor == vendor;
      });
  // The pointer leads into `properties`, so it holds only while the list lives and that vector is
  // unchanged.
  return found == properties.end() ? nullptr : &*found;
}

std::optional<PropertyList> ParsePropertyList(std::span<const std::uint8_t> bytes,
                                              std::string* error) {
  const auto fail = [error](std::string why) {
    if (error != nullptr) {
      *error = std::move(why);
    }
    return std::optional<PropertyList>{};
  };
  if (bytes.size() < HEADER_SIZE) {
    return fail("the property list is shorter than its header");
  }
  PropertyList list;
  list.marker = ReadUint16(bytes, 0);
  list.version = ReadUint32(bytes, 2);
  const std::uint32_t count = ReadUint32(bytes, 6);
  std::size_t at = HEADER_SIZE;
  for (std::uint32_t i = 0; i < count; ++i) {
    // `at` never passes the end, so the subtraction cannot wrap below zero.
    if (bytes.size() - at < PROPERTY_HEADER_SIZE) {
      return fail("property " + std::to_string(i + 1) + " of " + std::to_string(count) +
                  " runs past the end of the list");
    }
    Property property;
    property.offset = at;
    // Codes are stored as little-endian numbers, so "8BIM" stands in the file as the bytes "MIB8".
    property.vendor = ReadUint32(bytes, at);
    property.key = ReadUint32(bytes, at + 4);
    property.id = ReadUint32(bytes, at + 8);
    const std::uint32_t length = ReadUint32(bytes, at + 12);
    // Values are padded to a multiple of four: a length of 5 takes 8 bytes, a length of 8 stays 8.
    // The length is widened before the addition, so that with a 64-bit size_t a length near the
    // 32-bit limit cannot wrap to a small number and pass the check below.
    const std::size_t padded = (static_cast<std::size_t>(length) + 3) / 4 * 4;
    at += PROPERTY_HEADER_SIZE;
    if (bytes.size() - at < padded) {
      return fail("the value of property '" + PrintableText(CodeToText(property.key)) +
                  "' runs past the end of the list");
    }
    // Only the declared length is kept; the padding is skipped but not stored.
    property.value.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += padded;
    list.properties.push_back(std::move(property));
  }
  // Bytes after the last counted property are no error; they are just not part of this size.
  list.size = at;
  return list;
}

std::uint32_t CodeFromText(std::string_view text) {
  std::uint32_t code = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // Text shorter than four characters is filled up with spaces, and anything past the fourth is
    // ignored.
    const auto character = i < text.size() ? static_cast<std::uint8_t>(text[i]) : std::uint8_t{' '};
    code = (code << 8U) | character;
  }
  return code;
}

std::string CodeToText(std::uint32_t code) {
  std::string text(4, ' ');
  for (std::size_t i = 0; i < 4; ++i) {
    text[i] = static_cast<char>((code >> (8 * (3 - i))) & 0xFFU);
  }
  return text;
}

std::uint32_t ValueUint32(const Property& property) {
  return property.value.size() >= 4 ? ReadUint32(property.value, 0) : 0;
}

std::uint16_t ValueUint16(const Property& property) {
  return property.value.size() >= 2 ? ReadUint16(property.value, 0) : 0;
}

std::string ValuePascalString(const Property& property) {
  if (property.value.empty()) {
    return {};
  }
  // The first byte is the length, cut to the bytes really there: 5 followed by only "ab" gives
  // "ab".
  const std::size_t length = std::min<std::size_t>(property.value[0], property.value.size() - 1);
  return {property.value.begin() + 1,
          property.value.begin() + 1 + static_cast<std::ptrdiff_t>(length)};
}

std::string ValueCString(const Property& property) {
  // Without a zero byte the whole value is the string.
  const auto end = std::find(property.value.begin(), property.value.end(), std::uint8_t{0});
  return {property.value.begin(), end};
}

std::string VersionText(std::uint32_t version) {
  // The major version is everything from bit 19 up, then come four bits each for minor and fix:
  // 0x88800 gives 1.1.1.
  return std::to_string(version >> 19U) + "." + std::to_string((version >> 15U) & 0xFU) + "." +
         std::to_string((version >> 11U) & 0xFU);
}

std::vector<std::string> DescribePropertyList(const PropertyList& list) {
  std::vector<std::string> lines;
  for (const Property& property : list.properties) {
    const std::string key = CodeToText(property.key);
    std::string value;
    if (key == "kind") {
      value = CodeToText(ValueUint32(property));
      value += value == "eFKT" ? " (an effect)" : " (not an effect)";
    } else if (key == "name" || key == "catg" || key == "eMNA") {
      value = '"' + ValuePascalString(property) + '"';
    } else if (key == "8664") {
      value = ValueCString(property) + " (entry point on 64-bit Windows)";
    } else if (key == "ePVR" || key == "eSVR") {
      // Two 16-bit halves, the first before the dot: 0D 00 1C 00 gives 13.28. With fewer than four
      // bytes the second half shows as 0.
      value = std::to_string(ValueUint16(property)) + "." +
              std::to_string(
                  property.value.size() >= 4 ? (property.value[2] | (property.value[3] << 8U)) : 0);
    } else if (key == "eVER") {
      const std::uint32_t version = ValueUint32(property);
      // Below the fix version lie two bits of stage and nine of build: 0x80601 is 1.0.0, stage 3,
      // build 1.
      value = Hex(version) + " (" + VersionText(version) + ", stage " +
              std::to_string((version >> 9U) & 0x3U) + ", build " +
              std::to_string(version & 0x1FFU) + ")";
    } else if (property.value.size() == 2) {
      value = Hex(ValueUint16(property));
    } else {
      // Shows the first four bytes at most; an empty value or one of 1 or 3 bytes shows as zero.
      value = Hex(ValueUint32(property));
    }
    lines.push_back(key);
    lines.back().append("  ").append(value);
  }
  return lines;
}

}  // namespace hostsim
