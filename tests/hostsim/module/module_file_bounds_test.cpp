// The native reader's bounds, each held at the bound and one byte past it:
// the section name table must end with ".pipl" and its terminator for the
// list to be found, and it is read up to its cap, not a byte beyond, also
// when the file is sparse and large enough to hold more.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "hostsim/module/module_file.h"
#include "hostsim/module/plugin_module.h"
#include "support/module_bytes.h"

namespace timepiece_test {
namespace {

#if !defined(_WIN32)

// The ELF header's fields that find the section name table.
constexpr std::size_t SECTION_TABLE_FIELD = 0x28;
constexpr std::size_t NAMES_INDEX_FIELD = 62;
constexpr std::size_t SECTION_HEADER_SIZE = 64;
constexpr std::size_t NAME_FIELD = 0;   // sh_name in a section header
constexpr std::size_t SIZE_FIELD = 32;  // sh_size

class NativeReaderBoundsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }

  // The name table's section header, in the module's bytes.
  static std::size_t NamesHeader(const ModuleBytes& crafted) {
    const Bytes& bytes = crafted.bytes();
    const auto field = [&bytes](std::size_t at, std::size_t width) {
      std::size_t value = 0;
      for (std::size_t i = 0; i < width; ++i) {
        value |= std::size_t{bytes.at(at + i)} << (8 * i);
      }
      return value;
    };
    return field(SECTION_TABLE_FIELD, 8) + field(NAMES_INDEX_FIELD, 2) * SECTION_HEADER_SIZE;
  }

  // Where ".pipl" begins in the name table.
  static std::size_t PiplName(const ModuleBytes& crafted) {
    for (const Region& region : crafted.regions()) {
      if (region.name == ".pipl section header") {
        return crafted.Get32(region.offset + NAME_FIELD);
      }
    }
    ADD_FAILURE() << "no .pipl section header";
    return 0;
  }

  // Reads `crafted` written out as the host reads it: "read", or its refusal.
  std::string Read(const ModuleBytes& crafted, std::uint64_t file_size = 0) {
    WriteBytes(file, crafted.bytes());
    if (file_size > crafted.bytes().size()) {
      std::filesystem::resize_file(file, file_size);  // sparse: no bytes written
    }
    try {
      hostsim::ReadModuleFile(file);
      return "read";
    } catch (const hostsim::ModuleError& error) {
      return error.what();
    }
  }

  std::filesystem::path file = std::filesystem::temp_directory_path() / "timepiece-bounds.so";
  ModuleBytes module{ReadBytes(hostsim::DefaultModulePath())};
};

TEST_F(NativeReaderBoundsTest, FindsPiplOnlyWithItsTerminatorInTheTable) {
  const std::size_t names_size = NamesHeader(module) + SIZE_FIELD;
  const std::size_t pipl = PiplName(module);
  // The table ends with ".pipl" and its zero: at the bound.
  module.Put64(names_size, pipl + 6);
  EXPECT_EQ(Read(module), "read");
  // One byte less, and the name has no terminator in the table.
  module.Put64(names_size, pipl + 5);
  EXPECT_THAT(Read(module), ::testing::EndsWith("is not an effect module: it carries no plug-in "
                                                "property list"));
}

TEST_F(NativeReaderBoundsTest, ReadsANameTableUpToItsCapInASparseFile) {
  const std::size_t names_size = NamesHeader(module) + SIZE_FIELD;
  const std::size_t names_offset = NamesHeader(module) + 24;
  const std::uint64_t names_at = module.Get32(names_offset);
  // The file is large enough to hold a table of more than the cap.
  const std::uint64_t file_size = names_at + hostsim::SECTION_NAMES_MAX_SIZE + 4096;
  module.Put64(names_size, hostsim::SECTION_NAMES_MAX_SIZE);
  EXPECT_EQ(Read(module, file_size), "read");
  module.Put64(names_size, hostsim::SECTION_NAMES_MAX_SIZE + 1);
  EXPECT_THAT(Read(module, file_size),
              ::testing::EndsWith("is not an effect module: its section name table claims "
                                  "1048577 bytes, more than the 1048576 a host reads"));
}

#endif

}  // namespace
}  // namespace timepiece_test
