#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "hostsim/base/text.h"
#include "hostsim/module/module_file.h"
#include "hostsim/module/module_loader.h"
#include "hostsim/module/plugin_module.h"

namespace hostsim {

namespace {

// The ELF machine this program runs as, the only one whose modules it can load.
#if defined(__x86_64__)
constexpr std::uint16_t OWN_MACHINE = EM_X86_64;
#elif defined(__aarch64__)
constexpr std::uint16_t OWN_MACHINE = EM_AARCH64;
#else
constexpr std::uint16_t OWN_MACHINE = EM_NONE;
#endif

// The machine an ELF file is made for, or none when its header cannot be read.
std::optional<std::uint16_t> ElfMachine(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return std::nullopt;
  }
  Elf64_Ehdr header{};
  const ssize_t got = pread(fd, &header, sizeof header, 0);
  close(fd);
  if (got != static_cast<ssize_t>(sizeof header)) {
    return std::nullopt;
  }
  return header.e_machine;
}

// Whether the file lies on a file system mounted noexec, from which the
// system maps no code to run.
bool OnNoexecMount(const std::filesystem::path& path) {
  struct statvfs mount {};
  return statvfs(path.c_str(), &mount) == 0 && (mount.f_flag & ST_NOEXEC) != 0;
}

// glibc says "No such file or directory" of a file it found but will not
// map: one made for another machine, or whose ABI note names another system.
// Said of a file that is there, that is no answer; this says why. Of a file
// on a noexec mount it says that it failed to map a segment (the system
// refused it the mapping, EPERM), which names no cause a user could mend.
std::string WhyRefused(const std::filesystem::path& path, std::string_view loader_says) {
  constexpr std::string_view NOT_MAPPED = "failed to map segment";
  constexpr std::string_view NOT_PERMITTED = "Operation not permitted";
  if ((loader_says.find(NOT_MAPPED) != std::string_view::npos ||
       loader_says.find(NOT_PERMITTED) != std::string_view::npos) &&
      OnNoexecMount(path)) {
    return "the file lies on a file system mounted noexec, from which no code may run; copy it "
           "to one that allows it (the loader says '" +
           PrintableText(loader_says) + "')";
  }
  constexpr std::string_view NOT_FOUND = "No such file or directory";
  if (loader_says.find(NOT_FOUND) == std::string_view::npos || !IdentityOf(path)) {
    return PrintableText(loader_says);
  }
  const std::optional<std::uint16_t> machine = ElfMachine(path);
  if (machine && *machine != OWN_MACHINE) {
    return "the file is there, but it is made for another machine (ELF machine " +
           std::to_string(*machine) + "; this program runs as machine " +
           std::to_string(OWN_MACHINE) + ")";
  }
  return "the file is there, but the loader will not map it and names no reason (its ABI note "
         "may name another system); the loader says '" +
         PrintableText(loader_says) + "'";
}

// "a function", "data (an object)", ... : what an ELF symbol's type makes it.
std::string SymbolKind(unsigned char type) {
  switch (type) {
    case STT_OBJECT:
      return "data (an object)";
    case STT_TLS:
      return "thread-local data";
    case STT_NOTYPE:
      return "a symbol of no type";
    case STT_GNU_IFUNC:
      return "an indirect function, whose code the loader picks at run time";
    default:
      return "a symbol of type " + std::to_string(type);
  }
}

}  // namespace

namespace internal {

void* LoadModuleCode(const std::filesystem::path& path) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    throw ModuleError("cannot load " + Quoted(path) + ": " +
                      WhyRefused(path, why != nullptr ? why : "the loader says nothing"));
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

EntryPointLookup FindEntryPoint(void* library, const std::string& name,
                                const FileIdentity& module) {
  // dlsym searches the module's dependencies too: what it finds must then
  // be shown to be the module's own.
  void* const address = dlsym(library, name.c_str());
  if (address == nullptr) {
    return {};
  }
  Dl_info info{};
  void* symbol_entry = nullptr;
  if (dladdr1(address, &info, &symbol_entry, RTLD_DL_SYMENT) == 0 || info.dli_fname == nullptr) {
    return {.not_its_own = "the loader cannot say which file it lies in"};
  }
  if (IdentityOf(info.dli_fname) != module) {
    return {.not_its_own =
                "the loader finds it in " + Quoted(info.dli_fname) + ", not in the module file"};
  }
  const auto* const symbol = static_cast<const ElfW(Sym)*>(symbol_entry);
  if (symbol == nullptr || info.dli_saddr != address) {
    return {.not_its_own = "no symbol of the module file begins at the address the loader finds"};
  }
  if (const unsigned char type = ELF64_ST_TYPE(symbol->st_info); type != STT_FUNC) {
    return {.not_its_own = "in the module file it is " + SymbolKind(type) + ", not a function"};
  }
  return {.entry = reinterpret_cast<PF_EntryPointFunc>(address)};
}

void UnloadModuleCode(void* library) noexcept {
  dlclose(library);
}

}  // namespace internal

std::filesystem::path ExecutableDirectory() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

}  // namespace hostsim
