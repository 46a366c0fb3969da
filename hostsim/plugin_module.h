// An effect module loaded from disk the way the host loads one: its property
// list is read from the file first, and the entry point it names is looked up
// only once the list says the file is an effect.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/host_interface.h"
#include "property_list_reader.h"

namespace hostsim {

// A module file that cannot be used, with one line that says why.
class ModuleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PluginModule {
 public:
  // Throws ModuleError.
  explicit PluginModule(std::filesystem::path path);
  ~PluginModule();

  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;
  PluginModule(PluginModule&&) = delete;
  PluginModule& operator=(PluginModule&&) = delete;

  [[nodiscard]] PF_EntryPointFunc entry_point() const { return entry; }
  [[nodiscard]] const std::string& entry_point_name() const { return entry_name; }
  [[nodiscard]] const std::vector<std::uint8_t>& property_list_bytes() const { return pipl_bytes; }
  [[nodiscard]] const PropertyList& property_list() const { return pipl; }
  [[nodiscard]] const std::filesystem::path& path() const { return file; }
  // Languages under which the file carries its property list (Windows only).
  [[nodiscard]] const std::vector<std::uint16_t>& property_list_languages() const {
    return pipl_languages;
  }

 private:
  void Unload() noexcept;

  std::filesystem::path file;
  std::vector<std::uint8_t> pipl_bytes;
  std::vector<std::uint16_t> pipl_languages;
  PropertyList pipl;
  std::string entry_name;
  void* library = nullptr;
  PF_EntryPointFunc entry = nullptr;
};

// Where hosts look for the list: type "PIPL", id 16000, U.S. English.
inline constexpr int PROPERTY_LIST_ID = 16000;
inline constexpr std::uint16_t PROPERTY_LIST_LANGUAGE = 1033;

// The module the build made, beside the running program.
std::filesystem::path DefaultModulePath();

// The directory of the running program.
std::filesystem::path ExecutableDirectory();

}  // namespace hostsim
