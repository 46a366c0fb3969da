#include <windows.h>

#include <string>

#include "hostsim/base/text.h"
#include "hostsim/base/windows_handle.h"
#include "hostsim/module/module_file.h"
#include "hostsim/module/module_loader.h"
#include "hostsim/module/plugin_module.h"

namespace hostsim {

namespace {

// The file of a loaded module, or of the program itself for null.
std::filesystem::path ModuleFileName(HMODULE module) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      return {};
    }
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

namespace internal {

void* LoadModuleCode(const std::filesystem::path& path) {
  HMODULE loaded = LoadLibraryW(path.wstring().c_str());
  if (loaded == nullptr) {
    throw ModuleError("cannot load " + Quoted(path) + ": " + WindowsError(GetLastError()));
  }
  return loaded;
}

std::filesystem::path LoadedFile(void* library) {
  return ModuleFileName(static_cast<HMODULE>(library));
}

PF_EntryPointFunc FindEntryPoint(void* library, const std::string& name) {
  return reinterpret_cast<PF_EntryPointFunc>(
      reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name.c_str())));
}

void UnloadModuleCode(void* library) noexcept {
  FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace internal

std::filesystem::path ExecutableDirectory() {
  return ModuleFileName(nullptr).parent_path();
}

}  // namespace hostsim
