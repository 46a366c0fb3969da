// A module file's bytes, as tests damage them: where the parts lie that a
// host's reader looks at (ELF header, section table, section names and
// ".pipl"; or the PE headers, section table, resource section and the
// property list's resource entry), targeted edits, and seeded random
// mutations of those parts.
//
// It reads the layouts from a good file, the one the build made; it knows
// both layouts whatever platform it runs on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace timepiece_test {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);

// A stretch of the file that a reader looks at.
struct Region {
  std::string name;
  std::size_t offset = 0;
  std::size_t size = 0;
};

class ModuleBytes {
 public:
  // Throws std::runtime_error when the bytes are no ELF or PE file with a property list.
  explicit ModuleBytes(Bytes file_bytes);

  [[nodiscard]] const Bytes& bytes() const { return data; }
  [[nodiscard]] Bytes& bytes() { return data; }
  [[nodiscard]] bool is_elf() const { return elf; }
  [[nodiscard]] const std::vector<Region>& regions() const { return parts; }
  // Where the property list starts in the file.
  [[nodiscard]] std::size_t property_list_offset() const { return pipl_offset; }
  // Where a property's value starts; throws when the list has no such key.
  [[nodiscard]] std::size_t ValueOffset(std::string_view key) const;

  void Put16(std::size_t offset, std::uint16_t value);
  void Put32(std::size_t offset, std::uint32_t value);
  void Put64(std::size_t offset, std::uint64_t value);
  [[nodiscard]] std::uint32_t Get32(std::size_t offset) const;

  // The size the file gives its property list: the ".pipl" section's header
  // (ELF) or the resource data entry (PE). These point at the size field.
  [[nodiscard]] std::size_t property_list_size_field() const { return size_field; }
  // The machine the file is made for: e_machine (ELF) or the file header's Machine (PE).
  [[nodiscard]] std::size_t machine_field() const { return machine; }
  // ELF only: the section header table offset in the ELF header.
  static constexpr std::size_t ELF_SECTION_TABLE_OFFSET_FIELD = 0x28;

 private:
  void FindElfRegions();
  void FindPeRegions();

  Bytes data;
  bool elf = false;
  std::vector<Region> parts;
  std::size_t pipl_offset = 0;
  std::size_t size_field = 0;
  std::size_t machine = 0;
};

// One random damage to the parts a reader looks at (bit flips, bytes and
// words set to edge values, a cut), described in `what`.
Bytes Mutate(const ModuleBytes& original, std::mt19937_64& random, std::string* what);

}  // namespace timepiece_test
