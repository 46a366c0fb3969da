// The host simulator's own pieces that tests and timepiece-host rely on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "image.h"
#include "plugin_module.h"
#include "property_list_reader.h"

namespace {

using hostsim::Depth;
using hostsim::Image;
using ::testing::HasSubstr;

TEST(PropertyListReaderTest, RejectsListsThatRunPastTheirEnd) {
  std::string error;
  // These ten bytes stop where the first property would begin: the last four, least significant
  // first, announce one property and none follows.
  const std::vector<std::uint8_t> header_only = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_FALSE(hostsim::ParsePropertyList(header_only, &error).has_value());
  EXPECT_THAT(error, HasSubstr("runs past the end"));

  std::vector<std::uint8_t> long_value = header_only;
  // A property head of 16 bytes: vendor and key, each stored backwards, four zero bytes, then a
  // length of 200, least significant byte first. No value bytes follow, so the length points past
  // the end. The error must name the key in reading order, 'kind', although the bytes spell
  // 'dnik'.
  const std::uint8_t property[] = {'M', 'I', 'B', '8', 'd', 'n', 'i', 'k',
                                   0,   0,   0,   0,   200, 0,   0,   0};
  long_value.insert(long_value.end(), std::begin(property), std::end(property));
  EXPECT_FALSE(hostsim::ParsePropertyList(long_value, &error).has_value());
  EXPECT_THAT(error, HasSubstr("'kind'"));

  EXPECT_FALSE(hostsim::ParsePropertyList({}, &error).has_value());
}

TEST(PropertyListReaderTest, CodesReadMostSignificantFirst) {
  // The first character lands in the highest byte: '8' is 0x38, 'B' 0x42, 'I' 0x49 and 'M' 0x4D.
  // In the little-endian list the same code therefore appears as "MIB8".
  EXPECT_EQ(hostsim::CodeFromText("8BIM"), 0x3842494DU);
  EXPECT_EQ(hostsim::CodeToText(0x65464B54U), "eFKT");
}

TEST(PluginModuleTest, NamesTheProblemWithAFile) {
  const std::filesystem::path missing = hostsim::ExecutableDirectory() / "no-such-module.aex";
  try {
    hostsim::PluginModule module(missing);
    // FAIL records the failure and returns from the test; it throws nothing that the handler below
    // could take for the expected error.
    FAIL() << "loaded a missing file";
  } catch (const hostsim::ModuleError& error) {
    EXPECT_THAT(error.what(), HasSubstr("cannot read module file"));
  }

  // The test program itself is a module file of this platform, but no effect.
  try {
    // The adjacent literals join before the path operator applies, so on Windows the file name is
    // "hostsim_tests.exe" and elsewhere plain "hostsim_tests".
    hostsim::PluginModule module(hostsim::ExecutableDirectory() /
                                 "hostsim_tests"
#if defined(_WIN32)
                                 ".exe"
#endif
    );
    FAIL() << "took a program for an effect";
  } catch (const hostsim::ModuleError& error) {
    EXPECT_THAT(error.what(), HasSubstr("is not an effect module"));
  }
}

// A copy of the built module with one property's value changed in place.
class PatchedModule {
 public:
  // value_offset counts from the first byte of the property's value. The bytes are overwritten and
  // nothing is inserted, so the caller must keep offset plus length within the existing value; the
  // lengths stored in the list stay as they were.
  PatchedModule(std::string_view key, std::size_t value_offset, std::string_view value,
                const std::string& name) {
    const std::filesystem::path original = hostsim::DefaultModulePath();
    std::ifstream in(original, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The property's vendor and key, as the list stores them.
    std::string header = "MIB8";
    // Appending the key from its end gives, for "kind", the search text "MIB8dnik".
    header.append(key.rbegin(), key.rend());
    const auto found = std::search(bytes.begin(), bytes.end(), header.begin(), header.end());
    // A constructor cannot use the ASSERT macros, which return a value-less result, so a missing
    // property is recorded here and the copy is written unpatched.
    EXPECT_NE(found, bytes.end()) << "no property '" << key << "' in " << original;
    if (found != bytes.end()) {
      // The value starts 16 bytes after the vendor: four bytes each for vendor, key, the field
      // after it and the length. Offset 13 thus writes at byte 29 of the match.
      std::copy(value.begin(), value.end(), found + 16 + static_cast<std::ptrdiff_t>(value_offset));
    }
    file = std::filesystem::temp_directory_path() / (name + original.extension().string());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // The stream closes when the constructor ends, so the file is complete before a test loads it.
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ~PatchedModule() {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
  // Each object removes its file when destroyed, so a copy would delete the file while the other
  // object still names it.
  PatchedModule(const PatchedModule&) = delete;
  PatchedModule& operator=(const PatchedModule&) = delete;

  std::filesystem::path file;
};

std::string LoadError(const std::filesystem::path& file) {
  try {
    hostsim::PluginModule module(file);
  } catch (const hostsim::ModuleError& error) {
    return error.what();
  }
  return "loaded";
}

TEST(PluginModuleTest, RefusesAListThatDeclaresNoEffect) {
  const PatchedModule patched("kind", 0, "XXXX", "timepiece-not-an-effect");
  EXPECT_THAT(LoadError(patched.file),
              HasSubstr("is not an effect: its property list declares kind 'XXXX'"));
}

TEST(PluginModuleTest, CallsOnlyTheEntryPointTheListNames) {
  // "EntryPointFun" has 13 characters, so offset 13 replaces the fourteenth and leaves the name's
  // length alone.
  const PatchedModule patched("8664", 13, "X", "timepiece-other-entry");
  EXPECT_THAT(LoadError(patched.file),
              HasSubstr("does not export its entry point 'EntryPointFunX'"));
}

TEST(PluginModuleTest, LoadsAnUnchangedCopy) {
  // Stored backwards, "TKFe" reads as 'eFKT'. That this copy loads shows that copying and renaming
  // alone do not cause the refusals tested above.
  const PatchedModule patched("kind", 0, "TKFe", "timepiece-copy");
  EXPECT_EQ(LoadError(patched.file), "loaded");
}

class ImageTest : public ::testing::TestWithParam<Depth> {};

TEST_P(ImageTest, BlurOfRadiusZeroChangesNothing) {
  Image src(13, 7, GetParam());
  Image dst(13, 7, GetParam());
  src.FillPattern(3);
  hostsim::BoxBlur(src, dst, 0);
  EXPECT_TRUE(dst.SamePixels(src));
}

TEST_P(ImageTest, BlurKeepsAFlatImageFlat) {
  Image flat(9, 9, GetParam());
  Image blurred(9, 9, GetParam());
  flat.Fill(0x40);
  // With radius 3 the window is 7 pixels wide, so in a 9 x 9 image only the middle 3 x 3 pixels
  // have a window wholly inside. Counting outside pixels as zero would darken all the others.
  hostsim::BoxBlur(flat, blurred, 3);
  EXPECT_TRUE(blurred.SamePixels(flat));
}

// Each channel becomes the mean of its window, the edge pixels repeated.
TEST(BoxBlurTest, AveragesTheWindow) {
  Image src(5, 1, Depth::Bits8);
  Image dst(5, 1, Depth::Bits8);
  src.Fill(0);
  auto* pixels = reinterpret_cast<std::uint8_t*>(src.Row(0));
  pixels[2 * 4 + 1] = 90;  // the red channel of the middle pixel
  hostsim::BoxBlur(src, dst, 1);
  const auto* blurred = reinterpret_cast<const std::uint8_t*>(dst.Row(0));
  std::vector<int> red;
  for (int x = 0; x < 5; ++x) {
    red.push_back(blurred[x * 4 + 1]);
    EXPECT_EQ(blurred[x * 4], 0);
  }
  // Pixels 1, 2 and 3 have the middle pixel in their window, and 90 / 3 is 30. Pixel 0 sees itself
  // twice and pixel 1, all zero. The single row repeats above and below, which leaves the mean
  // unchanged.
  EXPECT_THAT(red, ::testing::ElementsAre(0, 30, 30, 30, 0));
}

INSTANTIATE_TEST_SUITE_P(Depths, ImageTest,
                         ::testing::Values(Depth::Bits8, Depth::Bits16, Depth::Float32));

}  // namespace
