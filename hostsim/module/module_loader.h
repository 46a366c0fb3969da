// What the platform's loader provides to plugin_module.cpp: dlopen natively,
// LoadLibrary under Windows. One of module_loader_posix.cpp and
// module_loader_windows.cpp is built.
#pragma once

#include <filesystem>
#include <string>

#include "host/host_interface.h"
#include "hostsim/base/file_identity.h"

namespace hostsim::internal {

// Loads the code of exactly the file at the absolute `path`, the loader
// searching nowhere. Throws ModuleError.
void* LoadModuleCode(const std::filesystem::path& path);

// The file the loader mapped for `library`, or an empty path.
std::filesystem::path LoadedFile(void* library);

// What the loader finds under an entry point's name.
struct EntryPointLookup {
  PF_EntryPointFunc entry = nullptr;  // null: nothing of that name
  // Set when something of that name was found but is no code of the module
  // file itself ("the loader finds it in '/lib/libc.so.6'"); `entry` is then
  // null too.
  std::string not_its_own{};
};

// The function `name` of the module, which must be code inside the module's
// own image: natively a function symbol that lies in the module file
// (`module` is its identity), under Windows an address inside the module's
// mapped image, in an executable section, and no forwarder.
EntryPointLookup FindEntryPoint(void* library, const std::string& name, const FileIdentity& module);

void UnloadModuleCode(void* library) noexcept;

}  // namespace hostsim::internal
