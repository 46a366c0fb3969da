// The host's reader against damaged module files: seeded random damage to the
// parts it reads (the ELF header, section table, names and .pipl natively;
// the PE headers, section table and resources on Windows), each file read as
// the host reads it. Every file must be either read, within the caps, or
// refused with a one-line message; in the sanitizer build, with no report.
//
// TIMEPIECE_FUZZ_FILES sets how many files (default 300), TIMEPIECE_FUZZ_SEED
// replays a run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>

#include "hostsim/module/module_file.h"
#include "hostsim/module/plugin_module.h"
#include "support/module_bytes.h"

namespace timepiece_test {
namespace {

std::uint64_t FromEnvironment(const char* name, std::uint64_t fallback) {
  // The tests run on one thread, and nothing sets the environment.
  const char* text = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
  if (text == nullptr || *text == '\0') {
    return fallback;
  }
  return std::strtoull(text, nullptr, 0);
}

// The kind of a refusal: its text after the file's name, up to the first
// number or name in it.
std::string Kind(std::string message) {
  if (const std::size_t after_path = message.find("' "); after_path != std::string::npos) {
    message.erase(0, after_path + 2);
  }
  const std::size_t stop = message.find_first_of("0123456789'");
  if (stop != std::string::npos) {
    message.resize(stop);
  }
  return message;
}

class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& name)
      : path(std::filesystem::temp_directory_path() / name) {}
  ~TemporaryFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  std::filesystem::path path;
};

TEST(ModuleFileFuzzTest, EveryDamagedFileIsReadWithinItsCapsOrRefusedInOneLine) {
  const std::uint64_t seed = FromEnvironment("TIMEPIECE_FUZZ_SEED", 0x7069706C);
  const std::uint64_t files = FromEnvironment("TIMEPIECE_FUZZ_FILES", 300);
  std::cout << "[ fuzz     ] seed " << seed << ", " << files
            << " files (replay: TIMEPIECE_FUZZ_SEED=" << seed << ")\n";

  const ModuleBytes original(ReadBytes(hostsim::DefaultModulePath()));
  std::mt19937_64 random(seed);
  const TemporaryFile file("timepiece-fuzz-" + std::to_string(seed) +
                           hostsim::DefaultModulePath().extension().string());
  std::map<std::string, std::size_t> outcomes;
  std::chrono::duration<double, std::milli> slowest{0};
  for (std::uint64_t index = 0; index < files; ++index) {
    std::string what;
    const Bytes damaged = Mutate(original, random, &what);
    WriteBytes(file.path, damaged);
    const auto began = std::chrono::steady_clock::now();
    try {
      const hostsim::ModuleFile read = hostsim::ReadModuleFile(file.path);
      EXPECT_LE(read.property_list_bytes.size(), hostsim::PROPERTY_LIST_MAX_SIZE) << what;
      EXPECT_LE(read.property_list.size, read.property_list_bytes.size()) << what;
      EXPECT_FALSE(read.entry_point_name.empty()) << what;
      ++outcomes["read"];
    } catch (const hostsim::ModuleError& error) {
      const std::string message = error.what();
      EXPECT_EQ(message.find('\n'), std::string::npos) << what << ": " << message;
      EXPECT_FALSE(message.empty()) << what;
      ++outcomes["refused: " + Kind(message)];
    }
    slowest = std::max<std::chrono::duration<double, std::milli>>(
        slowest, std::chrono::steady_clock::now() - began);
  }
  std::cout << "[ fuzz     ] slowest file " << slowest.count() << " ms\n";
  for (const auto& [outcome, count] : outcomes) {
    std::cout << "[ fuzz     ] " << count << "  " << outcome << "\n";
  }
  // The damage must reach the reader's every way out, not only one.
  EXPECT_GE(outcomes.size(), 4U);
}

}  // namespace
}  // namespace timepiece_test
