#include <dlfcn.h>
#include <link.h>

#include "hostsim/base/text.h"
#include "hostsim/module/module_file.h"
#include "hostsim/module/module_loader.h"
#include "hostsim/module/plugin_module.h"

namespace hostsim {

namespace internal {

void* LoadModuleCode(const std::filesystem::path& path) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    throw ModuleError("cannot load " + Quoted(path) + ": " +
                      PrintableText(why != nullptr ? why : "the loader says nothing"));
  }
  return library;
}

std::filesystem::path LoadedFile(void* library) {
  link_map* map = nullptr;
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
    return {};
  }
  return map->l_name;
}

PF_EntryPointFunc FindEntryPoint(void* library, const std::string& name) {
  return reinterpret_cast<PF_EntryPointFunc>(dlsym(library, name.c_str()));
}

void UnloadModuleCode(void* library) noexcept {
  dlclose(library);
}

}  // namespace internal

std::filesystem::path ExecutableDirectory() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

}  // namespace hostsim
