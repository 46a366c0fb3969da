// Loading a module file: a missing file or a program that is no effect is
// named as such, and a copy of the built module with one property changed is
// refused for what the change says, or loaded when it says the same.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "hostsim/module/module_file.h"
#include "hostsim/module/plugin_module.h"

namespace {

using ::testing::HasSubstr;

TEST(PluginModuleTest, NamesTheProblemWithAFile) {
  const std::filesystem::path missing = hostsim::ExecutableDirectory() / "no-such-module.aex";
  try {
    hostsim::PluginModule module(missing);
    FAIL() << "loaded a missing file";
  } catch (const hostsim::ModuleError& error) {
    EXPECT_THAT(error.what(), HasSubstr("cannot read module file"));
  }

  // The test program itself is a module file of this platform, but no effect.
  try {
    hostsim::PluginModule module(hostsim::ExecutableDirectory() /
                                 "hostsim_module_tests"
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
  PatchedModule(std::string_view key, std::size_t value_offset, std::string_view value,
                const std::string& name) {
    const std::filesystem::path original = hostsim::DefaultModulePath();
    std::ifstream in(original, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The property's vendor and key, as the list stores them.
    std::string header = "MIB8";
    header.append(key.rbegin(), key.rend());
    const auto found = std::search(bytes.begin(), bytes.end(), header.begin(), header.end());
    EXPECT_NE(found, bytes.end()) << "no property '" << key << "' in " << original;
    if (found != bytes.end()) {
      std::copy(value.begin(), value.end(), found + 16 + static_cast<std::ptrdiff_t>(value_offset));
    }
    file = std::filesystem::temp_directory_path() / (name + original.extension().string());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ~PatchedModule() {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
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
  const PatchedModule patched("8664", 13, "X", "timepiece-other-entry");
  EXPECT_THAT(LoadError(patched.file),
              HasSubstr("does not export its entry point 'EntryPointFunX'"));
}

TEST(PluginModuleTest, LoadsAnUnchangedCopy) {
  const PatchedModule patched("kind", 0, "TKFe", "timepiece-copy");
  EXPECT_EQ(LoadError(patched.file), "loaded");
}

}  // namespace
