// An effect module loaded from disk the way the host loads one: its property
// list is read from the file first (module_file.h), and the entry point it
// names is looked up only once the list says the file is an effect. The file
// loaded is the file read, and no other: the path is resolved against the
// current folder, never searched for, and the loaded file is checked to be it.
//
// [ours] The entry point is code inside the module's own image: natively a
//        function symbol of the module file, under Windows an export in an
//        executable section of its image and no forwarder. (The marks are
//        src/host/host_interface.h's.)
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host_interface.h"
#include "hostsim/module/module_file.h"
#include "hostsim/module/property_list_reader.h"

namespace hostsim {

class PluginModule {
 public:
  // Throws ModuleError.
  explicit PluginModule(const std::filesystem::path& path);
  ~PluginModule();

  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;
  PluginModule(PluginModule&&) = delete;
  PluginModule& operator=(PluginModule&&) = delete;

  [[nodiscard]] PF_EntryPointFunc entry_point() const { return entry; }
  [[nodiscard]] const std::string& entry_point_name() const { return file.entry_point_name; }
  [[nodiscard]] const std::vector<std::uint8_t>& property_list_bytes() const {
    return file.property_list_bytes;
  }
  [[nodiscard]] const PropertyList& property_list() const { return file.property_list; }
  // The module's code stays loaded until the process ends: a thread of its
  // own still runs it.
  void KeepLoaded() noexcept { kept = true; }

  // Absolute: the path given, against the current folder.
  [[nodiscard]] const std::filesystem::path& path() const { return file.path; }
  // Languages under which the file carries its property list (Windows only).
  [[nodiscard]] const std::vector<std::uint16_t>& property_list_languages() const {
    return file.languages;
  }

 private:
  void Unload() noexcept;

  ModuleFile file;
  void* library = nullptr;
  PF_EntryPointFunc entry = nullptr;
  bool kept = false;
};

// The module the build made, beside the running program.
std::filesystem::path DefaultModulePath();

// The directory of the running program.
std::filesystem::path ExecutableDirectory();

}  // namespace hostsim
