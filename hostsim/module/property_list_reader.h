// Reads a plug-in property list as the host does: the Windows layout of a
// 16-bit marker, a 32-bit version, a 32-bit count, then the properties.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim {

struct Property {
  std::uint32_t vendor = 0;  // four-character code
  std::uint32_t key = 0;     // four-character code
  std::uint32_t id = 0;
  std::size_t offset = 0;           // of the property's first byte in the list
  std::vector<std::uint8_t> value;  // the declared length's bytes
};

struct PropertyList {
  std::uint16_t marker = 0;
  std::uint32_t version = 0;
  std::vector<Property> properties;
  std::size_t size = 0;  // bytes taken by the header and the properties

  // The first property of the host's own vendor, "8BIM", under `key`; the
  // host passes over other vendors' properties.
  [[nodiscard]] const Property* Find(std::string_view key) const;
};

// Parses a list; on malformed input returns nothing and says why in `error`.
std::optional<PropertyList> ParsePropertyList(std::span<const std::uint8_t> bytes,
                                              std::string* error);

// Four-character codes, written most significant byte first ("8BIM").
std::uint32_t CodeFromText(std::string_view text);
std::string CodeToText(std::uint32_t code);

// A property's value read as one of the host's value kinds.
std::uint32_t ValueUint32(const Property& property);
std::uint16_t ValueUint16(const Property& property);
std::string ValuePascalString(const Property& property);
std::string ValueCString(const Property& property);

// An effect version's major, minor and fix versions ("1.0.0").
std::string VersionText(std::uint32_t version);

// One line per property, as `timepiece-host` prints them.
std::vector<std::string> DescribePropertyList(const PropertyList& list);

}  // namespace hostsim
