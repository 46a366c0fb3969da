/*
 * Finds a property list in an ELF or PE module by searching for its opening bytes, then follows
 * the file's headers to record regions and field offsets for tests to damage. The constructor does
 * this once over bytes it owns; edits and mutations reuse the recorded offsets without parsing
 * again, so they keep describing the file as it was loaded. Numbers are read and written lowest
 * byte first. Reads past the end throw, while writes past it are dropped.
 */
#include "support/module_bytes.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace timepiece_test {

namespace {

// The list's header (Windows form, version 0, 12 properties) and its first
// property's vendor and key ("8BIM", "kind"), as stored.
constexpr std::array<std::uint8_t, 18> LIST_START = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                     0x0C, 0x00, 0x00, 0x00, 0x4D, 0x49,
                                                     0x42, 0x38, 0x64, 0x6E, 0x69, 0x6B};
constexpr std::size_t LIST_HEADER_SIZE = 10;
// A property's key is at byte 4 of this header and its value's length at byte 12; the value
// follows directly.
constexpr std::size_t PROPERTY_HEADER_SIZE = 16;

constexpr std::size_t ELF_HEADER_SIZE = 64;
constexpr std::size_t ELF_MACHINE_FIELD = 18;
constexpr std::size_t ELF_SECTION_HEADER_SIZE = 64;
constexpr std::size_t PE_SECTION_HEADER_SIZE = 40;

// The offset is tested first so that the subtraction cannot wrap when a file field gives an offset
// beyond the end. Bytes 0C 00 00 00 read as 12 on any platform.
std::uint64_t Get(const Bytes& bytes, std::size_t offset, std::size_t width) {
  if (offset > bytes.size() || bytes.size() - offset < width) {
    throw std::runtime_error("a module file field lies past the end of the file");
  }
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    value |= std::uint64_t{bytes[offset + i]} << (8 * i);
  }
  return value;
}

// Writes what fits: four bytes at offset 8 of a 10-byte file change only two. Mutate needs this,
// as its aligned writes may start close to the end.
void Put(Bytes& bytes, std::size_t offset, std::size_t width, std::uint64_t value) {
  for (std::size_t i = 0; i < width && offset + i < bytes.size(); ++i) {
    bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

std::size_t Size(std::uint64_t value) {
  return static_cast<std::size_t>(value);
}

}  // namespace

Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path.string());
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer before the test, so a full disk is reported here; the destructor
  // would swallow that error.
  out.close();
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

ModuleBytes::ModuleBytes(Bytes file_bytes) : data(std::move(file_bytes)) {
  const auto found = std::search(data.begin(), data.end(), LIST_START.begin(), LIST_START.end());
  if (found == data.end()) {
    throw std::runtime_error("the module file carries no property list");
  }
  // Must be known before the region searches, since both recognise the right section by this
  // offset.
  pipl_offset = static_cast<std::size_t>(found - data.begin());
  if (data.size() >= 4 && data[0] == 0x7F && data[1] == 'E' && data[2] == 'L' && data[3] == 'F') {
    elf = true;
    FindElfRegions();
  } else if (data.size() >= 2 && data[0] == 'M' && data[1] == 'Z') {
    FindPeRegions();
  } else {
    throw std::runtime_error("the module file is neither ELF nor PE");
  }
}

void ModuleBytes::FindElfRegions() {
  // Fields of the 64-bit ELF header: the section table's offset, the number of sections, and the
  // index of the section that holds their names.
  const std::size_t table = Size(Get(data, ELF_SECTION_TABLE_OFFSET_FIELD, 8));
  const std::size_t count = Size(Get(data, 60, 2));
  const std::size_t names_index = Size(Get(data, 62, 2));
  machine = ELF_MACHINE_FIELD;
  parts.push_back({"ELF header", 0, ELF_HEADER_SIZE});
  parts.push_back({"section table", table, count * ELF_SECTION_HEADER_SIZE});
  const std::size_t names_header = table + names_index * ELF_SECTION_HEADER_SIZE;
  const std::size_t names = Size(Get(data, names_header + 24, 8));
  parts.push_back({"section names", names, Size(Get(data, names_header + 32, 8))});
  for (std::size_t index = 0; index < count; ++index) {
    const std::size_t header = table + index * ELF_SECTION_HEADER_SIZE;
    // The section is recognised by where it starts, not by its name, so the list must be its first
    // byte.
    if (Size(Get(data, header + 24, 8)) == pipl_offset) {
      // This size field is eight bytes wide, but the PE one is four, so a writer has to choose the
      // width by is_elf().
      size_field = header + 32;
      parts.push_back({".pipl", pipl_offset, Size(Get(data, size_field, 8))});
      parts.push_back({".pipl section header", header, ELF_SECTION_HEADER_SIZE});
      return;
    }
  }
  throw std::runtime_error("no section holds the property list");
}

void ModuleBytes::FindPeRegions() {
  // The DOS header holds the PE signature's offset at 0x3C. Four signature bytes and a 20-byte
  // file header follow there, hence the 24 before the optional header.
  const std::size_t pe = Size(Get(data, 0x3C, 4));
  const std::size_t sections = Size(Get(data, pe + 6, 2));
  const std::size_t optional_size = Size(Get(data, pe + 20, 2));
  const std::size_t table = pe + 24 + optional_size;
  machine = pe + 4;
  parts.push_back({"DOS header", 0, 64});
  parts.push_back({"PE headers", pe, 24 + optional_size});
  parts.push_back({"section table", table, sections * PE_SECTION_HEADER_SIZE});
  std::optional<std::uint32_t> pipl_rva;
  Region resources;
  for (std::size_t index = 0; index < sections; ++index) {
    const std::size_t header = table + index * PE_SECTION_HEADER_SIZE;
    const std::size_t virtual_address = Size(Get(data, header + 12, 4));
    const std::size_t raw_size = Size(Get(data, header + 16, 4));
    const std::size_t raw = Size(Get(data, header + 20, 4));
    if (pipl_offset >= raw && pipl_offset < raw + raw_size) {
      resources = Region{"resource section", raw, raw_size};
      parts.push_back(resources);
      // The resource entry gives an address relative to the loaded image, not a file offset. For a
      // section stored at 0x400 and loaded at 0x3000, a list at file offset 0x4A0 has the address
      // 0x30A0.
      pipl_rva = static_cast<std::uint32_t>(pipl_offset - raw + virtual_address);
    }
  }
  if (!pipl_rva) {
    throw std::runtime_error("no section holds the property list");
  }
  parts.push_back({"property list", pipl_offset, 298});
  // The resource data entry: the list's address, then its size.
  for (std::size_t at = resources.offset; at + 8 <= resources.offset + resources.size; at += 4) {
    // The address alone could match unrelated data, so the next word must also be a plausible
    // size. The first such pair is taken.
    if (Get(data, at, 4) == *pipl_rva && Get(data, at + 4, 4) < 4096) {
      size_field = at + 4;
      parts.push_back({"resource data entry", at, 16});
      return;
    }
  }
  throw std::runtime_error("no resource entry points at the property list");
}

// Each step depends on the length stored in the property before, read from the bytes as they are
// now. An edited length can therefore hide later keys or make the walk throw. Of duplicate keys
// the first counts.
std::size_t ModuleBytes::ValueOffset(std::string_view key) const {
  const std::size_t count = Size(Get(data, pipl_offset + 6, 4));
  std::size_t at = pipl_offset + LIST_HEADER_SIZE;
  for (std::size_t i = 0; i < count; ++i) {
    // Keys are stored with their characters reversed: 64 6E 69 6B reads as 0x6B696E64, and taking
    // the highest byte first spells "kind".
    const auto stored = static_cast<std::uint32_t>(Get(data, at + 4, 4));
    std::string text(4, ' ');
    for (std::size_t c = 0; c < 4; ++c) {
      text[c] = static_cast<char>((stored >> (8 * (3 - c))) & 0xFFU);
    }
    if (text == key) {
      return at + PROPERTY_HEADER_SIZE;
    }
    // Values are padded to four bytes: a length of 5 takes up 8, so the next property starts 24
    // bytes on.
    at += PROPERTY_HEADER_SIZE + (Size(Get(data, at + 12, 4)) + 3) / 4 * 4;
  }
  throw std::runtime_error("the property list has no '" + std::string(key) + "'");
}

void ModuleBytes::Put16(std::size_t offset, std::uint16_t value) {
  Put(data, offset, 2, value);
}

void ModuleBytes::Put32(std::size_t offset, std::uint32_t value) {
  Put(data, offset, 4, value);
}

void ModuleBytes::Put64(std::size_t offset, std::uint64_t value) {
  Put(data, offset, 8, value);
}

// Throws past the end, where the Put methods silently write less or nothing.
std::uint32_t ModuleBytes::Get32(std::size_t offset) const {
  return static_cast<std::uint32_t>(Get(data, offset, 4));
}

// Works on a copy, so one original serves many seeds. The order of the draws decides what a seed
// yields; adding or moving one changes the damage for existing seeds. The distribution also
// differs between standard libraries.
Bytes Mutate(const ModuleBytes& original, std::mt19937_64& random, std::string* what) {
  Bytes bytes = original.bytes();
  const std::vector<Region>& regions = original.regions();
  // Gives 0 to count - 1. A count of zero would wrap the upper bound, so callers rule it out.
  const auto pick = [&random](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  const std::size_t size = bytes.size();
  // The first five must stay values that fit a byte, as the single-byte case draws from those
  // alone.
  const std::uint64_t edges[] = {0,          1,          0x7F,       0x80,       0xFF,
                                 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFF00, size,
                                 size + 1,   size - 1,   0x1000000,  ~0ULL,      1ULL << 62};
  std::string done;
  const std::size_t changes = 1 + pick(3);
  for (std::size_t change = 0; change < changes; ++change) {
    // Mostly the parts a reader looks at; now and then anywhere.
    Region region{"anywhere", 0, bytes.size()};
    if (pick(10) != 0) {
      region = regions[pick(regions.size())];
    }
    // Region offsets and sizes come from file fields, so a region may be empty or start past the
    // end. Such a change is skipped, and `what` can end up empty.
    if (region.size == 0 || region.offset >= bytes.size()) {
      continue;
    }
    region.size = std::min(region.size, bytes.size() - region.offset);
    const std::size_t at = region.offset + pick(region.size);
    std::string step;
    switch (pick(6)) {
      case 0:
        bytes[at] ^= static_cast<std::uint8_t>(1U << pick(8));
        step = "bit flipped";
        break;
      case 1:
        bytes[at] = static_cast<std::uint8_t>(edges[pick(5)]);
        step = "byte set";
        break;
      case 2:
        // Rounded down to a multiple of four, to hit a whole aligned field: 0x2A becomes 0x28.
        Put(bytes, at & ~std::size_t{3}, 4, edges[pick(std::size(edges))]);
        step = "word set";
        break;
      case 3:
        Put(bytes, at & ~std::size_t{7}, 8, edges[pick(std::size(edges))]);
        step = "long word set";
        break;
      case 4:
        // The limit is drawn again on each pass, which favours short runs; at least one byte and
        // at most eight change.
        for (std::size_t i = 0; i < 1 + pick(8) && at + i < bytes.size(); ++i) {
          bytes[at + i] = static_cast<std::uint8_t>(random());
        }
        step = "bytes scrambled";
        break;
      default:
        // Only the last change may cut, because earlier ones would leave `size` and later
        // positions out of step with the data.
        if (change + 1 == changes) {
          bytes.resize(at);
          step = "cut";
        } else {
          bytes[at] = 0;
          step = "byte cleared";
        }
        break;
    }
    done += (done.empty() ? "" : ", ") + step + " in " + region.name + " at " + std::to_string(at);
  }
  if (what != nullptr) {
    *what = done;
  }
  return bytes;
}

}  // namespace timepiece_test
