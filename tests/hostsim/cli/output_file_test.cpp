// Output files: the target stays as it was until the whole text is committed,
// and a refused target is named for what it is. The watching process makes,
// writes and commits the file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "hostsim/cli/output_file.h"
#include "support/module_bytes.h"

namespace {

using ::testing::HasSubstr;

std::string Contents(const std::filesystem::path& path) {
  const timepiece_test::Bytes bytes = timepiece_test::ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

// Counts the folder's direct entries by walking from a fresh iterator to the default-constructed
// one, which marks the end. A temporary file that has a name therefore shows up as a second entry
// beside the target.
std::size_t FilesIn(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                std::filesystem::directory_iterator()));
}

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears what an interrupted run may have left, since an extra file would upset the counts
    // from FilesIn.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // The unnamed stream closes at the end of this statement, so the text is in the file before a
    // test reads it.
    std::ofstream(target) << "an earlier run";
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::filesystem::path folder = std::filesystem::temp_directory_path() / "timepiece-output-test";
  // Built from folder, so it has to stay declared after it: members are initialised in declaration
  // order.
  std::filesystem::path target = folder / "figures.csv";
};

TEST_F(OutputFileTest, LeavesTheTargetAsItWasUntilCommitted) {
  {
    // The block ends without Commit, destroying the writer first and then the output; the checks
    // after it see what that leaves.
    hostsim::OutputFile output("--csv", target, {});
    hostsim::OutputWriter writer(output);
    writer.Write("half of ");
    EXPECT_EQ(Contents(target), "an earlier run");
#if defined(_WIN32)
    EXPECT_EQ(FilesIn(folder), 2U) << "the target and a temporary file beside it";
#else
    EXPECT_EQ(FilesIn(folder), 1U) << "the target: the temporary file has no name yet";
#endif
  }
  EXPECT_EQ(Contents(target), "an earlier run");
  EXPECT_EQ(FilesIn(folder), 1U) << "the temporary file is gone";
}

TEST_F(OutputFileTest, CommitPutsTheWholeTextInPlace) {
  hostsim::OutputFile output("--csv", target, {});
  {
    // The writer is closed and gone before Commit is called on the output it wrote to.
    hostsim::OutputWriter writer(output);
    writer.Write("frame,");
    writer.Write("ms\n");
    writer.Close();
  }
  output.Commit();
  EXPECT_EQ(Contents(target), "frame,ms\n");
  EXPECT_EQ(FilesIn(folder), 1U);
}

TEST_F(OutputFileTest, RefusesARefusedFileByWhatItIs) {
  try {
    // The extra "." spells the target's path differently from the refused entry, so comparing the
    // two as plain text would not match them.
    hostsim::OutputFile output("--svg", folder / "." / "figures.csv",
                               {{target, "the module file"}});
    FAIL() << "took the module file for an output";
  } catch (const hostsim::OutputError& error) {
    EXPECT_THAT(error.what(), HasSubstr("cannot write --svg"));
    EXPECT_THAT(error.what(), HasSubstr("it is the module file"));
  }
  EXPECT_EQ(Contents(target), "an earlier run");
  EXPECT_EQ(FilesIn(folder), 1U);
}

}  // namespace
