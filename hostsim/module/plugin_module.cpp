/*
 * Brings a module's code into the process and ties its stay there to the life of a PluginModule.
 * The constructor reads the file first, loads the code from the path that reading resolved,
 * compares the loaded file's identity with the one read, and looks up the entry point last. The
 * destructor unloads the code unless KeepLoaded() was called.
 */
#include "hostsim/module/plugin_module.h"

#include <utility>

#include "hostsim/base/module_code.h"
#include "hostsim/base/text.h"
#include "hostsim/module/module_loader.h"

namespace hostsim {

PluginModule::PluginModule(const std::filesystem::path& path) : file(ReadModuleFile(path)) {
  // An absolute path: the loader takes exactly that file and searches nowhere.
  {
    const ModuleCodeRuns start_up("in its start-up code, while the host loaded it", nullptr);
    library = internal::LoadModuleCode(file.path);
  }
  // The property list was read from one file; the code must come from it too.
  const std::filesystem::path loaded_file = internal::LoadedFile(library);
  if (IdentityOf(loaded_file) != file.identity) {
    // A constructor that throws never reaches its own destructor, so each failure after the load
    // has to unload the code itself.
    Unload();
    throw ModuleError("cannot load " + Quoted(file.path) + ": the loader took " +
                      Quoted(loaded_file) + " instead");
  }
  const internal::EntryPointLookup found =
      internal::FindEntryPoint(library, file.entry_point_name, file.identity);
  if (!found.not_its_own.empty()) {
    Unload();
    throw ModuleError(Quoted(file.path) + " names '" + PrintableText(file.entry_point_name) +
                      "' as its entry point, which is no code of its own: " + found.not_its_own);
  }
  entry = found.entry;
  if (entry == nullptr) {
    Unload();
    throw ModuleError(Quoted(file.path) + " does not export its entry point '" +
                      PrintableText(file.entry_point_name) + "'");
  }
}

PluginModule::~PluginModule() {
  if (!kept) {
    Unload();
  }
}

void PluginModule::Unload() noexcept {
  // Clearing the handle below makes a second call do nothing.
  if (library != nullptr) {
    const ModuleCodeRuns clean_up("in its clean-up code, while the host unloaded it", nullptr);
    internal::UnloadModuleCode(library);
    library = nullptr;
  }
}

std::filesystem::path DefaultModulePath() {
  return ExecutableDirectory() / TIMEPIECE_MODULE_FILE_NAME;
}

}  // namespace hostsim
