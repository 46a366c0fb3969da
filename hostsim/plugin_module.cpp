/*
 * Reads a module's property list out of the file as plain data and loads the module's code only
 * after that list has passed. The constructor runs the whole sequence: ReadPropertyList fetches
 * the raw bytes, from a resource under Windows and from an ELF section elsewhere,
 * ParsePropertyList decodes them, and the kind and entry point name are checked before the loader
 * is called. Any failure throws ModuleError, and Unload releases the library when the lookup fails
 * or the object dies.
 */
#include "plugin_module.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <utility>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>
#endif

namespace hostsim {

namespace {

std::string Quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

#if defined(_WIN32)

std::string WindowsError(DWORD code) {
  return "Windows error " + std::to_string(code);
}

// The enumeration passes its last argument through untouched; here it carries the address of the
// caller's vector. Returning TRUE asks for the next language.
BOOL CALLBACK CollectLanguage(HMODULE /*module*/, LPCWSTR /*type*/, LPCWSTR /*name*/, WORD language,
                              LONG_PTR languages) {
  reinterpret_cast<std::vector<std::uint16_t>*>(languages)->push_back(language);
  return TRUE;
}

// Reads the list out of the file, mapped as data: nothing of it runs.
void ReadPropertyList(const std::filesystem::path& file, std::vector<std::uint8_t>& bytes,
                      std::vector<std::uint16_t>& languages) {
  HMODULE data = LoadLibraryExW(file.wstring().c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (data == nullptr) {
    throw ModuleError(Quoted(file) + " is not an effect module: it is no Windows module file (" +
                      WindowsError(GetLastError()) + ")");
  }
  // Every way out after this point must call close, or the mapping stays open.
  const auto close = [data] { FreeLibrary(data); };
  EnumResourceLanguagesW(data, L"PIPL", MAKEINTRESOURCEW(PROPERTY_LIST_ID), CollectLanguage,
                         reinterpret_cast<LONG_PTR>(&languages));
  // The enumeration above only records which languages exist; the list itself is taken from
  // PROPERTY_LIST_LANGUAGE alone.
  HRSRC resource =
      FindResourceExW(data, L"PIPL", MAKEINTRESOURCEW(PROPERTY_LIST_ID), PROPERTY_LIST_LANGUAGE);
  HGLOBAL loaded = resource != nullptr ? LoadResource(data, resource) : nullptr;
  const void* locked = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (locked == nullptr) {
    close();
    throw ModuleError(Quoted(file) +
                      " is not an effect module: it carries no plug-in property list");
  }
  const auto* first = static_cast<const std::uint8_t*>(locked);
  // Copied before close, since the resource's memory belongs to the mapping.
  bytes.assign(first, first + SizeofResource(data, resource));
  close();
}

#else

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw ModuleError("cannot read module file " + Quoted(file) + ": " + std::strerror(errno));
  }
  // The buffer has the size the file system reports; a read that comes up short sets the stream's
  // fail state and throws below.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::filesystem::file_size(file)));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in) {
    throw ModuleError("cannot read module file " + Quoted(file));
  }
  return bytes;
}

// Finds the ".pipl" section of a 64-bit little-endian ELF file.
void ReadPropertyList(const std::filesystem::path& file, std::vector<std::uint8_t>& bytes,
                      std::vector<std::uint16_t>& /*languages*/) {
  const std::vector<std::uint8_t> image = ReadFile(file);
  // Builds the exception without throwing it, so the throw stays visible at each place of use.
  const auto not_a_module = [&file](const std::string& why) {
    return ModuleError(Quoted(file) + " is not an effect module: " + why);
  };
  Elf64_Ehdr header{};
  // The size test comes first, so the magic and the two identification bytes are read only when a
  // whole header is there.
  if (image.size() < sizeof header || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0 ||
      image[EI_CLASS] != ELFCLASS64 || image[EI_DATA] != ELFDATA2LSB) {
    throw not_a_module("it is no 64-bit ELF module file");
  }
  std::memcpy(&header, image.data(), sizeof header);
  const auto section_at = [&image, &header, &not_a_module](std::size_t index) {
    Elf64_Shdr section{};
    // Entries are e_shentsize apart, which may be more than the struct holds but not less. Testing
    // `at` against the size before subtracting keeps the remainder from wrapping.
    const std::size_t at = header.e_shoff + index * header.e_shentsize;
    if (header.e_shentsize < sizeof section || at > image.size() ||
        image.size() - at < sizeof section) {
      throw not_a_module("its section table is damaged");
    }
    // Copied rather than cast, as the file's offset promises no alignment.
    std::memcpy(&section, image.data() + at, sizeof section);
    return section;
  };
  // e_shstrndx is the index of the section that holds the section names; each sh_name is an offset
  // into it.
  const Elf64_Shdr names = section_at(header.e_shstrndx);
  for (std::size_t index = 0; index < header.e_shnum; ++index) {
    const Elf64_Shdr section = section_at(index);
    const std::size_t name_at = names.sh_offset + section.sh_name;
    // A section whose name lies outside the file is passed over, not treated as damage.
    if (name_at >= image.size()) {
      continue;
    }
    const char* name = reinterpret_cast<const char*>(image.data() + name_at);
    // The bound keeps the comparison inside the image. With six or more bytes left the terminating
    // zero is compared too, so ".pipl2" does not match.
    if (std::strncmp(name, ".pipl", image.size() - name_at) == 0) {
      if (section.sh_offset > image.size() || image.size() - section.sh_offset < section.sh_size) {
        throw not_a_module("its property list section is damaged");
      }
      const auto first = image.begin() + static_cast<std::ptrdiff_t>(section.sh_offset);
      bytes.assign(first, first + static_cast<std::ptrdiff_t>(section.sh_size));
      // The first section of that name wins.
      return;
    }
  }
  throw not_a_module("it carries no plug-in property list");
}

#endif

}  // namespace

PluginModule::PluginModule(std::filesystem::path path) : file(std::move(path)) {
  std::error_code status;
  // The overload with an error code reports failure without throwing a filesystem error. A
  // directory leaves status clear and gets the fallback text.
  if (!std::filesystem::is_regular_file(file, status)) {
    throw ModuleError("cannot read module file " + Quoted(file) + ": " +
                      (status ? status.message() : std::string("not a regular file")));
  }

  ReadPropertyList(file, pipl_bytes, pipl_languages);
  std::string why;
  std::optional<PropertyList> parsed = ParsePropertyList(pipl_bytes, &why);
  if (!parsed) {
    throw ModuleError(Quoted(file) + " has a damaged property list: " + why);
  }
  pipl = std::move(*parsed);

  const Property* kind = pipl.Find("kind");
  // A kind value shorter than four bytes reads as 0 and is therefore refused like any other kind.
  if (kind == nullptr || CodeToText(ValueUint32(*kind)) != "eFKT") {
    throw ModuleError(Quoted(file) + " is not an effect: its property list declares kind '" +
                      (kind != nullptr ? CodeToText(ValueUint32(*kind)) : std::string("none")) +
                      "'");
  }
  // The same key supplies the name on both platforms, so the ELF build also looks up the entry
  // point listed for 64-bit Windows.
  const Property* entry_property = pipl.Find("8664");
  // A missing property and an empty value both end as an empty name, refused below.
  entry_name = entry_property != nullptr ? ValueCString(*entry_property) : std::string();
  if (entry_name.empty()) {
    throw ModuleError(Quoted(file) +
                      " names no entry point for 64-bit Windows in its property list");
  }

#if defined(_WIN32)
  HMODULE loaded = LoadLibraryW(file.wstring().c_str());
  if (loaded == nullptr) {
    throw ModuleError("cannot load " + Quoted(file) + ": " + WindowsError(GetLastError()));
  }
  library = loaded;
  entry = reinterpret_cast<PF_EntryPointFunc>(
      reinterpret_cast<void*>(GetProcAddress(loaded, entry_name.c_str())));
#else
  // RTLD_NOW resolves the module's undefined symbols here, so a missing function fails the load
  // instead of a later call; RTLD_LOCAL keeps its symbols from serving libraries loaded
  // afterwards.
  library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    throw ModuleError("cannot load " + Quoted(file) + ": " + dlerror());
  }
  entry = reinterpret_cast<PF_EntryPointFunc>(dlsym(library, entry_name.c_str()));
#endif
  if (entry == nullptr) {
    // The destructor does not run for an object whose constructor throws, so the library is
    // released here.
    Unload();
    throw ModuleError(Quoted(file) + " does not export its entry point '" + entry_name + "'");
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
  // Clearing the handle makes a repeated call do nothing.
  library = nullptr;
}

std::filesystem::path ExecutableDirectory() {
#if defined(_WIN32)
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A name that does not fit is cut to the buffer's size, so a length equal to it means trying
    // again with twice the room: 260 characters, then 520.
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  return std::filesystem::path(buffer).parent_path();
#else
  // Linux keeps this link to the running executable, so the result does not depend on the current
  // folder or on how the program was started.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
#endif
}

std::filesystem::path DefaultModulePath() {
  return ExecutableDirectory() / TIMEPIECE_MODULE_FILE_NAME;
}

}  // namespace hostsim
