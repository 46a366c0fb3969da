// What the platform's loader provides to plugin_module.cpp: dlopen natively,
// LoadLibrary under Windows. One of module_loader_posix.cpp and
// module_loader_windows.cpp is built.
#pragma once

#include <filesystem>
#include <string>

#include "host/host_interface.h"

namespace hostsim::internal {

// Loads the code of exactly the file at the absolute `path`, the loader
// searching nowhere. Throws ModuleError.
void* LoadModuleCode(const std::filesystem::path& path);

// The file the loader mapped for `library`, or an empty path.
std::filesystem::path LoadedFile(void* library);

// The function `name` of the module, or null.
PF_EntryPointFunc FindEntryPoint(void* library, const std::string& name);

void UnloadModuleCode(void* library) noexcept;

}  // namespace hostsim::internal
