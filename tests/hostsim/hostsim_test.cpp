// The host simulator's own pieces that tests and timepiece-host rely on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>

#include "hostsim/cli/output_file.h"
#include "hostsim/module/module_checks.h"
#include "hostsim/module/plugin_module.h"
#include "hostsim/module/property_list_reader.h"
#include "hostsim/render/image.h"
#include "support/module_bytes.h"

namespace {

using hostsim::Depth;
using hostsim::Image;
using ::testing::HasSubstr;

TEST(PropertyListReaderTest, RejectsListsThatRunPastTheirEnd) {
  std::string error;
  // The last four bytes announce one property, least significant byte first, and then the list
  // ends.
  const std::vector<std::uint8_t> header_only = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_FALSE(hostsim::ParsePropertyList(header_only, &error).has_value());
  EXPECT_THAT(error, HasSubstr("runs past the end"));

  std::vector<std::uint8_t> long_value = header_only;
  // A property's 16 bytes before its value: vendor and key, each stored backwards ("dnik" is
  // 'kind'), four zero bytes, and the value's length. The length says 200, but no value follows,
  // and the error must name the key.
  const std::uint8_t property[] = {'M', 'I', 'B', '8', 'd', 'n', 'i', 'k',
                                   0,   0,   0,   0,   200, 0,   0,   0};
  long_value.insert(long_value.end(), std::begin(property), std::end(property));
  EXPECT_FALSE(hostsim::ParsePropertyList(long_value, &error).has_value());
  EXPECT_THAT(error, HasSubstr("'kind'"));

  // A list with no bytes at all must be refused too, before its header is read.
  EXPECT_FALSE(hostsim::ParsePropertyList({}, &error).has_value());
}

// A key is four bytes of the file: a message shows them printably, on one line.
TEST(PropertyListReaderTest, NamesADamagedKeyOnOneLine) {
  std::vector<std::uint8_t> list = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  // The key's bytes are line feed, x, carriage return and zero. Read backwards like any key, they
  // are shown as \x00, \x0D, x and \x0A.
  const std::uint8_t property[] = {'M', 'I', 'B', '8', '\n', 'x', '\r', 0,
                                   0,   0,   0,   0,   200,  0,   0,    0};
  list.insert(list.end(), std::begin(property), std::end(property));
  std::string error;
  EXPECT_FALSE(hostsim::ParsePropertyList(list, &error).has_value());
  EXPECT_THAT(error, HasSubstr("'\\x00\\x0Dx\\x0A'"));
  // A raw line break in the message would split it over two lines, whatever else it says.
  EXPECT_EQ(error.find_first_of("\r\n"), std::string::npos) << error;
}

// The first character goes into the highest byte: '8' is 0x38, 'B' 0x42, 'I' 0x49 and 'M' 0x4D. On
// a little-endian machine the file therefore holds a code's text backwards, which is why other
// tests write "MIB8".
TEST(PropertyListReaderTest, CodesReadMostSignificantFirst) {
  EXPECT_EQ(hostsim::CodeFromText("8BIM"), 0x3842494DU);
  EXPECT_EQ(hostsim::CodeToText(0x65464B54U), "eFKT");
}

TEST(PluginModuleTest, NamesTheProblemWithAFile) {
  const std::filesystem::path missing = hostsim::ExecutableDirectory() / "no-such-module.aex";
  try {
    hostsim::PluginModule module(missing);
    // Reached only if the constructor did not throw, so a load that succeeds cannot pass
    // unnoticed.
    FAIL() << "loaded a missing file";
  } catch (const hostsim::ModuleError& error) {
    EXPECT_THAT(error.what(), HasSubstr("cannot read module file"));
  }

  // The test program itself is a module file of this platform, but no effect.
  try {
    // The name must match the test program's own file. On Windows the two adjacent literals join
    // into "hostsim_tests.exe".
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
  // Reads the whole module, overwrites bytes of one value and writes the copy to the temporary
  // folder. The value is copied as raw file bytes, so a code has to be passed backwards. No byte
  // is added or removed, so everything else in the file keeps its place. The name must differ
  // between tests that could run at the same time.
  PatchedModule(std::string_view key, std::size_t value_offset, std::string_view value,
                const std::string& name) {
    const std::filesystem::path original = hostsim::DefaultModulePath();
    std::ifstream in(original, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The property's vendor and key, as the list stores them.
    std::string header = "MIB8";
    // Appended backwards: for 'kind' the search is for "MIB8dnik".
    header.append(key.rbegin(), key.rend());
    const auto found = std::search(bytes.begin(), bytes.end(), header.begin(), header.end());
    EXPECT_NE(found, bytes.end()) << "no property '" << key << "' in " << original;
    // Without a match the copy is written unpatched, but the expectation above has already failed
    // the test.
    if (found != bytes.end()) {
      // The value starts 16 bytes after the vendor: four each for vendor, key, the field between,
      // and length. The offset counts from there.
      std::copy(value.begin(), value.end(), found + 16 + static_cast<std::ptrdiff_t>(value_offset));
    }
    file = std::filesystem::temp_directory_path() / (name + original.extension().string());
    // The stream closes when the constructor ends, so the copy is complete before a test loads it.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ~PatchedModule() {
    // The overload with an error code does not throw for a file that cannot be removed, as a
    // destructor must not.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
  // A second object with the same path would remove the file while the first still needs it.
  PatchedModule(const PatchedModule&) = delete;
  PatchedModule& operator=(const PatchedModule&) = delete;

  std::filesystem::path file;
};

// Turns the outcome into text, so that a test can compare a load and a refusal alike. The module
// object is destroyed before this returns, and so before PatchedModule removes the file it was
// loaded from.
std::string LoadError(const std::filesystem::path& file) {
  try {
    hostsim::PluginModule module(file);
  } catch (const hostsim::ModuleError& error) {
    return error.what();
  }
  return "loaded";
}

TEST(PluginModuleTest, RefusesAListThatDeclaresNoEffect) {
  // "XXXX" reads the same in both directions, so the byte order of the code does not matter here.
  const PatchedModule patched("kind", 0, "XXXX", "timepiece-not-an-effect");
  EXPECT_THAT(LoadError(patched.file),
              HasSubstr("is not an effect: its property list declares kind 'XXXX'"));
}

TEST(PluginModuleTest, CallsOnlyTheEntryPointTheListNames) {
  // Offset 13 is the character after "EntryPointFun", so one byte turns the name into
  // 'EntryPointFunX', which the module does not export. The load must fail and not fall back on
  // the real entry point.
  const PatchedModule patched("8664", 13, "X", "timepiece-other-entry");
  EXPECT_THAT(LoadError(patched.file),
              HasSubstr("does not export its entry point 'EntryPointFunX'"));
}

TEST(PluginModuleTest, LoadsAnUnchangedCopy) {
  // Writes the kind the list already has, 'eFKT' stored backwards. That the copy loads shows that
  // the refusals in the tests above come from the patched bytes and not from copying.
  const PatchedModule patched("kind", 0, "TKFe", "timepiece-copy");
  EXPECT_EQ(LoadError(patched.file), "loaded");
}

// ---- The host's checks of a property list ---------------------------------

std::vector<std::uint8_t> ModuleListBytes() {
  // Reads the module file anew on each call, so a test may edit the bytes without touching another
  // test's list.
  return hostsim::ReadModuleFile(hostsim::DefaultModulePath()).property_list_bytes;
}

// Where a property's value begins in the list's bytes.
std::size_t ValueAt(const std::vector<std::uint8_t>& bytes, std::string_view key) {
  const std::optional<hostsim::PropertyList> list = hostsim::ParsePropertyList(bytes, nullptr);
  const hostsim::Property* property = list ? list->Find(key) : nullptr;
  EXPECT_NE(property, nullptr) << key;
  // The property's offset is where its vendor begins, and 16 bytes of vendor, key, field and
  // length precede the value. A missing key fails the test and gives 0.
  return property != nullptr ? property->offset + 16 : 0;
}

// The key lies 12 bytes before the value, after the four of the vendor, and is stored backwards.
// The key must be in the list, and its replacement must have four characters too, or it would run
// into the next field.
void SetKey(std::vector<std::uint8_t>& bytes, std::string_view key, std::string_view to) {
  const std::size_t at = ValueAt(bytes, key) - 12;
  std::copy(to.rbegin(), to.rend(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

struct ListCase {
  std::string name;
  // Changes the bytes in place. The list must still parse afterwards, as the test asserts that
  // before it asks for problems.
  std::function<void(std::vector<std::uint8_t>&)> edit;
  std::string problem;  // what PropertyListProblems or EffectListProblems says

  friend void PrintTo(const ListCase& list_case, std::ostream* os) { *os << list_case.name; }
};

class PropertyListCheckTest : public ::testing::TestWithParam<ListCase> {};

// Joins the findings of both checks and expects exactly one. An edit that sets off a second
// complaint, or a check that repeats another's, fails the case.
TEST_P(PropertyListCheckTest, NamesWhatTheHostCannotRead) {
  std::vector<std::uint8_t> bytes = ModuleListBytes();
  GetParam().edit(bytes);
  const std::optional<hostsim::PropertyList> list = hostsim::ParsePropertyList(bytes, nullptr);
  ASSERT_TRUE(list.has_value());
  std::vector<std::string> problems = hostsim::PropertyListProblems(*list);
  const std::vector<std::string> effect = hostsim::EffectListProblems(*list);
  problems.insert(problems.end(), effect.begin(), effect.end());
  EXPECT_THAT(problems, ::testing::ElementsAre(GetParam().problem));
}

// The edits use the layout directly: byte 0 starts the marker, byte 2 the list version, and four
// bytes before a value stands its length. The name's value holds 16 bytes, one for the length and
// 15 for characters, hence the 15 in the message.
INSTANTIATE_TEST_SUITE_P(
    Cases, PropertyListCheckTest,
    ::testing::Values(
        ListCase{"marker", [](auto& bytes) { bytes[0] = 2; },
                 "its first word is 2, not 1 as in the Windows form"},
        ListCase{"list_version", [](auto& bytes) { bytes[2] = 7; },
                 "it is of list version 7, and a host reads version 0 only"},
        ListCase{"name_too_long", [](auto& bytes) { bytes[ValueAt(bytes, "name")] = 255; },
                 "the length byte of 'name' says 255 characters, but its value holds only 15"},
        ListCase{"short_code", [](auto& bytes) { bytes[ValueAt(bytes, "kind") - 4] = 2; },
                 "'kind' holds 2 bytes, not the 4 of its value"},
        ListCase{"unterminated_entry_point",
                 [](auto& bytes) {
                   const std::size_t at = ValueAt(bytes, "8664");
                   // Covers the value to its end, including the zeros that terminate the name.
                   std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), 16, 'X');
                 },
                 "'8664' holds no terminating zero"},
        ListCase{"twice", [](auto& bytes) { SetKey(bytes, "aeFL", "name"); },
                 "'name' appears more than once"},
        ListCase{"another_vendors_property_is_passed_over",
                 [](auto& bytes) {
                   // Found first, while the property still has its own vendor, whose four bytes
                   // begin at at - 16.
                   const std::size_t at = ValueAt(bytes, "catg");
                   // A length of 255 would be a problem in a property the host reads. That only
                   // the missing 'catg' is reported shows the value was not looked at.
                   bytes[at] = 255;
                   std::copy_n("XXXX", 4, bytes.begin() + static_cast<std::ptrdiff_t>(at - 16));
                 },
                 "it has no 'catg' property"},
        ListCase{"no_out_flags", [](auto& bytes) { SetKey(bytes, "eGLO", "xGLO"); },
                 "it has no 'eGLO' property"},
        ListCase{"properties_version", [](auto& bytes) { bytes[ValueAt(bytes, "ePVR")] = 3; },
                 "its effect properties are of version 3, and a host reads version 2"}));

// The starting point of the cases above: with no edit both checks are silent, so each case's one
// problem comes from its edit.
TEST(PropertyListCheckTest, TheModulesOwnListHasNoProblem) {
  const std::optional<hostsim::PropertyList> list =
      hostsim::ParsePropertyList(ModuleListBytes(), nullptr);
  ASSERT_TRUE(list.has_value());
  EXPECT_THAT(hostsim::PropertyListProblems(*list), ::testing::IsEmpty());
  EXPECT_THAT(hostsim::EffectListProblems(*list), ::testing::IsEmpty());
}

TEST(SetupAgreementTest, NamesEveryValueSetUpDeclaresOtherwise) {
  const std::optional<hostsim::PropertyList> list =
      hostsim::ParsePropertyList(ModuleListBytes(), nullptr);
  ASSERT_TRUE(list.has_value());
  PF_OutData declared{};
  // These three values repeat what the built module's property list declares and must change along
  // with it.
  declared.my_version = 0x00080601;
  declared.out_flags = 0x02000000;
  declared.out_flags2 = 0x00001400;
  EXPECT_THAT(hostsim::SetupDisagreements(*list, declared), ::testing::IsEmpty());

  declared.my_version = 0x00080602;
  declared.out_flags = 0;
  // Adds one bit to the flags, 0x1400 becoming 0x1401, so a single differing bit has to be
  // noticed.
  declared.out_flags2 |= 1;
  EXPECT_THAT(
      hostsim::SetupDisagreements(*list, declared),
      ::testing::ElementsAre(
          "global set-up declares version 0x00080602, its property list 0x00080601 ('eVER')",
          "global set-up declares out flags 0x00000000, its property list 0x02000000 ('eGLO')",
          "global set-up declares out flags 2 0x00001401, its property list 0x00001400 "
          "('eGL2')"));
}

// ---- Output files ----------------------------------------------------------

std::string Contents(const std::filesystem::path& path) {
  // The bytes are taken as they are, so the test sees exactly what was written to the file.
  const timepiece_test::Bytes bytes = timepiece_test::ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

// A temporary file that was left behind shows up as one entry too many.
std::size_t FilesIn(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                std::filesystem::directory_iterator()));
}

class OutputFileTest : public ::testing::Test {
 protected:
  // Starts from an empty folder that holds only the target, with a known text whose survival the
  // tests check.
  void SetUp() override {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(target) << "an earlier run";
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::filesystem::path folder = std::filesystem::temp_directory_path() / "timepiece-output-test";
  // Built from folder, so the order of the two members matters.
  std::filesystem::path target = folder / "figures.csv";
};

TEST_F(OutputFileTest, LeavesTheTargetAsItWasUntilCommitted) {
  {
    hostsim::OutputFile output("--csv", target, {});
    // Written but never committed. The block's end destroys the output, which stands for a run
    // that stops halfway.
    output.Write("half of ");
    EXPECT_EQ(Contents(target), "an earlier run");
    EXPECT_EQ(FilesIn(folder), 2U) << "the target and a temporary file beside it";
  }
  EXPECT_EQ(Contents(target), "an earlier run");
  EXPECT_EQ(FilesIn(folder), 1U) << "the temporary file is gone";
}

// Two writes must end up joined in the order they were made, with nothing of the earlier run's
// longer text after them.
TEST_F(OutputFileTest, CommitPutsTheWholeTextInPlace) {
  hostsim::OutputFile output("--csv", target, {});
  output.Write("frame,");
  output.Write("ms\n");
  output.Commit();
  EXPECT_EQ(Contents(target), "frame,ms\n");
  EXPECT_EQ(FilesIn(folder), 1U);
}

TEST_F(OutputFileTest, RefusesARefusedFileByWhatItIs) {
  try {
    // The path takes a detour through ".", so the refused file has to be recognised although the
    // two paths are written differently.
    hostsim::OutputFile output("--svg", folder / "." / "figures.csv",
                               {{target, "the module file"}});
    FAIL() << "took the module file for an output";
  } catch (const hostsim::OutputError& error) {
    EXPECT_THAT(error.what(), HasSubstr("cannot write --svg"));
    EXPECT_THAT(error.what(), HasSubstr("it is the module file"));
  }
  // The refusal must come without a trace: the old text is intact and no temporary file lies
  // beside it.
  EXPECT_EQ(Contents(target), "an earlier run");
  EXPECT_EQ(FilesIn(folder), 1U);
}

class ImageTest : public ::testing::TestWithParam<Depth> {};

TEST_P(ImageTest, BlurOfRadiusZeroChangesNothing) {
  // Width and height differ, so mixing them up would show.
  Image src(13, 7, GetParam());
  Image dst(13, 7, GetParam());
  src.FillPattern(3);
  // With radius 0 the window is the pixel itself, so its mean has to give back the exact value at
  // each depth.
  hostsim::BoxBlur(src, dst, 0);
  EXPECT_TRUE(dst.SamePixels(src));
}

TEST_P(ImageTest, BlurKeepsAFlatImageFlat) {
  Image flat(9, 9, GetParam());
  Image blurred(9, 9, GetParam());
  flat.Fill(0x40);
  // A radius of 3 makes a window 7 pixels wide, which reaches past the edges of a 9 by 9 image. If
  // pixels outside counted as zero, the border would turn darker.
  hostsim::BoxBlur(flat, blurred, 3);
  EXPECT_TRUE(blurred.SamePixels(flat));
}

// Each channel becomes the mean of its window, the edge pixels repeated.
TEST(BoxBlurTest, AveragesTheWindow) {
  Image src(5, 1, Depth::Bits8);
  Image dst(5, 1, Depth::Bits8);
  src.Fill(0);
  auto* pixels = reinterpret_cast<std::uint8_t*>(src.Row(0));
  // A pixel has four bytes, red being the second, so this is byte 9 of the row.
  pixels[2 * 4 + 1] = 90;  // the red channel of the middle pixel
  hostsim::BoxBlur(src, dst, 1);
  const auto* blurred = reinterpret_cast<const std::uint8_t*>(dst.Row(0));
  std::vector<int> red;
  for (int x = 0; x < 5; ++x) {
    red.push_back(blurred[x * 4 + 1]);
    // The first channel was 0 everywhere and must stay so: the red of a neighbour may not leak
    // into it.
    EXPECT_EQ(blurred[x * 4], 0);
  }
  // Radius 1 averages three columns, so (0 + 90 + 0) / 3 = 30 for the middle pixel and its two
  // neighbours. The single row is repeated above and below, which leaves the mean as it is: 270 /
  // 9 = 30.
  EXPECT_THAT(red, ::testing::ElementsAre(0, 30, 30, 30, 0));
}

// Runs both ImageTest cases at each of the three depths.
INSTANTIATE_TEST_SUITE_P(Depths, ImageTest,
                         ::testing::Values(Depth::Bits8, Depth::Bits16, Depth::Float32));

}  // namespace
