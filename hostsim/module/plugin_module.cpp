#include "hostsim/module/plugin_module.h"

#include <utility>

#include "hostsim/module/property_list_reader.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

namespace hostsim {

namespace {

#if defined(_WIN32)

// The file the loader mapped for `library`.
std::filesystem::path LoadedFile(void* library) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(library), buffer.data(),
                                            static_cast<DWORD>(buffer.size()));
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

#else

std::filesystem::path LoadedFile(void* library) {
  link_map* map = nullptr;
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
    return {};
  }
  return map->l_name;
}

#endif

}  // namespace

PluginModule::PluginModule(const std::filesystem::path& path) : file(ReadModuleFile(path)) {
  // An absolute path: the loader takes exactly that file and searches nowhere.
#if defined(_WIN32)
  HMODULE loaded = LoadLibraryW(file.path.wstring().c_str());
  if (loaded == nullptr) {
    throw ModuleError("cannot load " + Quoted(file.path) + ": " + WindowsError(GetLastError()));
  }
  library = loaded;
#else
  library = dlopen(file.path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    throw ModuleError("cannot load " + Quoted(file.path) + ": " +
                      PrintableText(why != nullptr ? why : "the loader says nothing"));
  }
#endif
  // The property list was read from one file; the code must come from it too.
  const std::filesystem::path loaded_file = LoadedFile(library);
  if (IdentityOf(loaded_file) != file.identity) {
    Unload();
    throw ModuleError("cannot load " + Quoted(file.path) + ": the loader took " +
                      Quoted(loaded_file) + " instead");
  }
#if defined(_WIN32)
  entry = reinterpret_cast<PF_EntryPointFunc>(reinterpret_cast<void*>(
      GetProcAddress(static_cast<HMODULE>(library), file.entry_point_name.c_str())));
#else
  entry = reinterpret_cast<PF_EntryPointFunc>(dlsym(library, file.entry_point_name.c_str()));
#endif
  if (entry == nullptr) {
    Unload();
    throw ModuleError(Quoted(file.path) + " does not export its entry point '" +
                      PrintableText(file.entry_point_name) + "'");
  }
}

PluginModule::~PluginModule() {
  Unload();
}

void PluginModule::Unload() noexcept {
  if (library == nullptr) {
    return;
  }
#if defined(_WIN32)
  FreeLibrary(static_cast<HMODULE>(library));
#else
  dlclose(library);
#endif
  library = nullptr;
}

std::filesystem::path ExecutableDirectory() {
#if defined(_WIN32)
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  return std::filesystem::path(buffer).parent_path();
#else
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
#endif
}

std::filesystem::path DefaultModulePath() {
  return ExecutableDirectory() / TIMEPIECE_MODULE_FILE_NAME;
}

}  // namespace hostsim
