// Packs the module's property list.
//
// Layout: a 16-bit 1, a 32-bit container version and a 32-bit property
// count; then each property as vendor code, key, 32-bit id, 32-bit declared
// length and the value, followed by zero bytes up to a multiple of 4. All
// integers are little-endian; a four-character code is the 32-bit integer
// whose most significant byte is its first character. String values are
// padded inside their declared length, integers outside it.
#include "property_list.h"

#include <string_view>

#include "host/module_identity.h"

namespace timepiece {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t WINDOWS_LIST_MARKER = 1;
constexpr std::uint32_t LIST_VERSION = 0;
constexpr std::uint32_t PROPERTY_ID = 0;
constexpr char VENDOR[] = "8BIM";
constexpr char KIND_EFFECT[] = "eFKT";
constexpr std::size_t ALIGNMENT = 4;

std::size_t Padded(std::size_t size) {
  return (size + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT;
}

void AppendUint16(Bytes& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value & 0xFFU));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8U));
}

void AppendUint32(Bytes& bytes, std::uint32_t value) {
  for (unsigned shift = 0; shift < 32; shift += 8) {
    bytes.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFFU));
  }
}

std::uint32_t FourCharCode(std::string_view code) {
  std::uint32_t value = 0;
  for (const char character : code.substr(0, 4)) {
    value = (value << 8U) | static_cast<std::uint8_t>(character);
  }
  return value;
}

Bytes CodeValue(std::string_view code) {
  Bytes bytes;
  AppendUint32(bytes, FourCharCode(code));
  return bytes;
}

Bytes Uint16Value(std::uint16_t value) {
  Bytes bytes;
  AppendUint16(bytes, value);
  return bytes;
}

Bytes Uint32Value(std::uint32_t value) {
  Bytes bytes;
  AppendUint32(bytes, value);
  return bytes;
}

Bytes VersionValue(InterfaceVersion version) {
  Bytes bytes;
  AppendUint16(bytes, version.major);
  AppendUint16(bytes, version.minor);
  return bytes;
}

// A length byte and the characters, zero-filled to a multiple of 4.
Bytes PascalStringValue(std::string_view text) {
  Bytes bytes{static_cast<std::uint8_t>(text.size())};
  for (const char character : text) {
    bytes.push_back(static_cast<std::uint8_t>(character));
  }
  bytes.resize(Padded(bytes.size()), 0);
  return bytes;
}

// The characters and a terminator, zero-filled to a multiple of 4.
Bytes CStringValue(std::string_view text) {
  Bytes bytes;
  for (const char character : text) {
    bytes.push_back(static_cast<std::uint8_t>(character));
  }
  bytes.push_back(0);
  bytes.resize(Padded(bytes.size()), 0);
  return bytes;
}

class PropertyListWriter {
 public:
  void Add(std::string_view key, const Bytes& value) {
    AppendUint32(properties, FourCharCode(VENDOR));
    AppendUint32(properties, FourCharCode(key));
    AppendUint32(properties, PROPERTY_ID);
    AppendUint32(properties, static_cast<std::uint32_t>(value.size()));
    properties.insert(properties.end(), value.begin(), value.end());
    properties.resize(properties.size() + Padded(value.size()) - value.size(), 0);
    ++count;
  }

  [[nodiscard]] Bytes Finish() const {
    Bytes bytes;
    AppendUint16(bytes, WINDOWS_LIST_MARKER);
    AppendUint32(bytes, LIST_VERSION);
    AppendUint32(bytes, count);
    bytes.insert(bytes.end(), properties.begin(), properties.end());
    return bytes;
  }

 private:
  Bytes properties;
  std::uint32_t count = 0;
};

}  // namespace

Bytes BuildPropertyList() {
  PropertyListWriter list;
  list.Add("kind", CodeValue(KIND_EFFECT));
  list.Add("name", PascalStringValue(EFFECT_NAME));
  list.Add("catg", PascalStringValue(EFFECT_CATEGORY));
  list.Add("8664", CStringValue(ENTRY_POINT_NAME));  // the entry point on 64-bit Windows
  list.Add("ePVR", VersionValue(EFFECT_PROPERTIES_VERSION));
  list.Add("eSVR", VersionValue(EFFECT_SDK_VERSION));
  list.Add("eVER", Uint32Value(EFFECT_VERSION_PACKED));
  list.Add("eINF", Uint16Value(EFFECT_INFO_FLAGS));
  list.Add("eGLO", Uint32Value(static_cast<std::uint32_t>(EFFECT_OUT_FLAGS)));
  list.Add("eGL2", Uint32Value(static_cast<std::uint32_t>(EFFECT_OUT_FLAGS2)));
  list.Add("eMNA", PascalStringValue(EFFECT_MATCH_NAME));
  list.Add("aeFL", Uint32Value(EFFECT_RESERVED_INFO));
  return list.Finish();
}

}  // namespace timepiece
