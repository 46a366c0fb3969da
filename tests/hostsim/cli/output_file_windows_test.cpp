// Outputs under Windows, where the CLI cases cannot reach: a file that is the
// process's standard output (wine-run hands the program a standard output of
// its own), and the short 8.3 names of the module file and of folders.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "hostsim/base/windows_handle.h"
#include "hostsim/cli/output_file.h"

namespace {

using ::testing::HasSubstr;

class WindowsOutputTest : public ::testing::Test {
 protected:
  // Creates the long-named folder inside the test folder too, because a short name can only be
  // asked of something that exists.
  void SetUp() override {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "a folder with a long name");
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  // The refusal of an output, or "taken".
  static std::string Refusal(const std::filesystem::path& target,
                             const std::vector<hostsim::RefusedFile>& refused) {
    try {
      // Nothing is committed here. An output that is taken ends with this scope, so asking does
      // not put a new file at the target.
      const hostsim::OutputFile output("--csv", target, refused);
      return "taken";
    } catch (const hostsim::OutputError& error) {
      return error.what();
    }
  }

  // The short name the system gives `path`, or the path itself when it gives none.
  static std::filesystem::path ShortName(const std::filesystem::path& path) {
    std::wstring short_name(MAX_PATH, L'\0');
    const DWORD length = GetShortPathNameW(path.wstring().c_str(), short_name.data(),
                                           static_cast<DWORD>(short_name.size()));
    // The call returns 0 on failure. When the buffer is too small it returns the size needed,
    // terminating null included; on success the length leaves the null out, so it is below the
    // buffer's size.
    if (length == 0 || length >= short_name.size()) {
      return path;
    }
    // Cuts off the unused nulls, which would otherwise count as part of the path and make it
    // unequal to any other.
    short_name.resize(length);
    return short_name;
  }

  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "timepiece-windows-output";
};

TEST_F(WindowsOutputTest, RefusesTheFileThatIsStandardOutput) {
  const std::filesystem::path report = folder / "report.txt";
  { std::ofstream(report) << "the report"; }
  // Opens the file just written, sharing it for reading, writing and deleting, so that a sharing
  // conflict with this handle is not what stops the output.
  const hostsim::FileHandle file(CreateFileW(report.wstring().c_str(), GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                             nullptr));
  // CreateFileW reports failure by this value and not by null.
  ASSERT_NE(file.get(), INVALID_HANDLE_VALUE);
  HANDLE const standard_output = GetStdHandle(STD_OUTPUT_HANDLE);
  // The standard handle belongs to the whole process. If setting it fails, the test ends here with
  // nothing to restore.
  ASSERT_NE(SetStdHandle(STD_OUTPUT_HANDLE, file.get()), 0);
  const std::string refusal = Refusal(report, {});
  // Put back before the result is checked, so the replacement lasts for the one Refusal call.
  SetStdHandle(STD_OUTPUT_HANDLE, standard_output);
  EXPECT_THAT(refusal, HasSubstr("it is standard output, which carries this run's report"));
  // And any other file is taken.
  EXPECT_EQ(Refusal(folder / "figures.csv", {}), "taken");
}

TEST_F(WindowsOutputTest, RefusesTheModuleByItsShortName) {
  const std::filesystem::path module = folder / "a module with a long name.aex";
  { std::ofstream(module) << "a module"; }
  const std::filesystem::path short_name = ShortName(module);
  // ShortName hands back the path itself when there is no short name, and then both checks below
  // would compare a name with itself.
  if (short_name == module) {
    GTEST_SKIP() << "the file system gives no short names here";
  }
  EXPECT_THAT(Refusal(short_name, {{module, "the module file"}}),
              HasSubstr("it is the module file"));
  // The same pair the other way round: the short name may stand on either side.
  EXPECT_THAT(Refusal(module, {{short_name, "the module file"}}),
              HasSubstr("it is the module file"));
}

TEST_F(WindowsOutputTest, KnowsANewFileByItsFolderShortNameAndAnyCase) {
  const std::filesystem::path long_folder = folder / "a folder with a long name";
  // Neither CSV file exists, so only the folder can be asked for its short name. Where there is
  // none, this is the long path, and the first check still covers the difference in case.
  const std::filesystem::path short_folder = ShortName(long_folder);
  EXPECT_THAT(
      Refusal(short_folder / "figures.csv", {{long_folder / "FIGURES.CSV", "the --svg file"}}),
      HasSubstr("it is the --svg file"));
  // Windows drops spaces and dots at the end of a file name, so both names would open the same
  // file.
  EXPECT_THAT(
      Refusal(long_folder / "figures.csv ", {{long_folder / "Figures.csv.", "the --svg file"}}),
      HasSubstr("it is the --svg file"));
  // The counter-case: the same folder and stem with another extension is another file.
  EXPECT_EQ(Refusal(long_folder / "figures.csv", {{long_folder / "figures.svg", "the --svg file"}}),
            "taken");
}

}  // namespace
