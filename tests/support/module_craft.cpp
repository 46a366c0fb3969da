// module-craft: writes a damaged copy of a module file, for the tests of
// timepiece-host with bad input.
//
//   module-craft KIND IN OUT
//
// KIND is one of
//   copy                 an unchanged copy
//   name-too-long        the name's length byte says 255 characters
//   list-version         the list says it is of version 7
//   version-mismatch     the list's effect version is one more than the code's
//   flags-mismatch       the list declares no out flags
//   entry=NAME           the list names NAME as its entry point ('8664'), written in
//                        place of the old name: NAME must fit in its value
//   empty=KEY            the Pascal string of KEY ("name", "catg") says 0 characters
//   machine=N            the file is made for machine N (ELF e_machine, PE Machine)
//   mutate=SEED          one seeded random damage to the parts a reader looks at
//                        (the fuzz's, module_bytes.h); says what it did on stdout
//   list-size=N          the file gives its property list N bytes (section or resource)
//   section-table=N      the ELF header puts the section table at byte N
//   cut=N                only the first N bytes
//   zeros=N              N bytes of zeros, IN unused (sparse where the system allows)
//   tail=N               the module, then zeros up to N bytes (sparse)
// N is decimal or 0x hexadecimal.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "support/module_bytes.h"

namespace {

using timepiece_test::Bytes;
using timepiece_test::ModuleBytes;

std::uint64_t Number(std::string_view kind) {
  const std::string text(kind.substr(kind.find('=') + 1));
  std::size_t used = 0;
  const std::uint64_t value = std::stoull(text, &used, 0);
  if (used != text.size()) {
    throw std::invalid_argument("not a number: " + text);
  }
  return value;
}

void Craft(std::string_view kind, const std::filesystem::path& in,
           const std::filesystem::path& out) {
  if (kind.starts_with("zeros=")) {
    { std::ofstream create(out, std::ios::binary | std::ios::trunc); }
    std::filesystem::resize_file(out, Number(kind));
    return;
  }
  ModuleBytes module(timepiece_test::ReadBytes(in));
  if (kind == "copy") {
  } else if (kind == "name-too-long") {
    module.bytes()[module.ValueOffset("name")] = 0xFF;
  } else if (kind == "list-version") {
    module.Put32(module.property_list_offset() + 2, 7);
  } else if (kind == "version-mismatch") {
    const std::size_t at = module.ValueOffset("eVER");
    module.Put32(at, module.Get32(at) + 1);
  } else if (kind == "flags-mismatch") {
    module.Put32(module.ValueOffset("eGLO"), 0);
  } else if (kind.starts_with("entry=")) {
    const std::string_view name = kind.substr(kind.find('=') + 1);
    const std::size_t at = module.ValueOffset("8664");
    const std::size_t room = module.Get32(at - 4);
    if (name.empty() || name.size() + 1 > room) {
      throw std::invalid_argument("the entry point's value holds " + std::to_string(room) +
                                  " bytes, too few for '" + std::string(name) + "' and its zero");
    }
    std::fill_n(module.bytes().begin() + static_cast<std::ptrdiff_t>(at), room, std::uint8_t{0});
    std::copy(name.begin(), name.end(), module.bytes().begin() + static_cast<std::ptrdiff_t>(at));
  } else if (kind.starts_with("empty=")) {
    module.bytes()[module.ValueOffset(kind.substr(kind.find('=') + 1))] = 0;
  } else if (kind.starts_with("machine=")) {
    module.Put16(module.machine_field(), static_cast<std::uint16_t>(Number(kind)));
  } else if (kind.starts_with("mutate=")) {
    std::mt19937_64 random(Number(kind));
    std::string what;
    timepiece_test::WriteBytes(out, timepiece_test::Mutate(module, random, &what));
    std::printf("%s\n", what.c_str());
    return;
  } else if (kind.starts_with("list-size=")) {
    if (module.is_elf()) {
      module.Put64(module.property_list_size_field(), Number(kind));
    } else {
      module.Put32(module.property_list_size_field(), static_cast<std::uint32_t>(Number(kind)));
    }
  } else if (kind.starts_with("section-table=")) {
    module.Put64(ModuleBytes::ELF_SECTION_TABLE_OFFSET_FIELD, Number(kind));
  } else if (kind.starts_with("cut=")) {
    module.bytes().resize(static_cast<std::size_t>(Number(kind)));
  } else if (kind.starts_with("tail=")) {
    timepiece_test::WriteBytes(out, module.bytes());
    std::filesystem::resize_file(out, Number(kind));
    return;
  } else {
    throw std::invalid_argument("unknown kind " + std::string(kind));
  }
  timepiece_test::WriteBytes(out, module.bytes());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: module-craft KIND IN OUT\n", stderr);
    return 2;
  }
  try {
    Craft(argv[1], argv[2], argv[3]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "module-craft: %s\n", error.what());
    return 1;
  }
  return 0;
}
