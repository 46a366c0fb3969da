#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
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

// A record of the image the loader mapped, at `rva`: read by copying, as
// the image gives no alignment.
template <typename Record>
Record At(const unsigned char* base, std::uintptr_t rva) {
  Record record{};
  std::memcpy(&record, base + rva, sizeof record);
  return record;
}

// The headers of a module the loader mapped: it has checked them, and they
// lie at the start of the image.
struct Image {
  const unsigned char* base = nullptr;
  IMAGE_NT_HEADERS64 headers{};
  std::uintptr_t sections = 0;  // the section table's offset
};

Image ImageOf(HMODULE module) {
  Image image{.base = reinterpret_cast<const unsigned char*>(module)};
  const auto dos = At<IMAGE_DOS_HEADER>(image.base, 0);
  const auto headers_at = static_cast<std::uintptr_t>(dos.e_lfanew);
  image.headers = At<IMAGE_NT_HEADERS64>(image.base, headers_at);
  image.sections = headers_at + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                   image.headers.FileHeader.SizeOfOptionalHeader;
  return image;
}

// The section holding `rva`, or none.
std::optional<IMAGE_SECTION_HEADER> SectionOf(const Image& image, std::uintptr_t rva) {
  for (WORD i = 0; i < image.headers.FileHeader.NumberOfSections; ++i) {
    const auto section = At<IMAGE_SECTION_HEADER>(
        image.base, image.sections + std::uintptr_t{i} * sizeof(IMAGE_SECTION_HEADER));
    const std::uintptr_t size = std::max(section.Misc.VirtualSize, section.SizeOfRawData);
    if (rva >= section.VirtualAddress && rva - section.VirtualAddress < size) {
      return section;
    }
  }
  return std::nullopt;
}

std::string SectionName(const IMAGE_SECTION_HEADER& section) {
  const auto* name = reinterpret_cast<const char*>(section.Name);
  return PrintableText(std::string(name, strnlen(name, IMAGE_SIZEOF_SHORT_NAME)));
}

// Where the export table sends `name`: a forwarder's text ("KERNEL32.Sleep"),
// or nothing when it exports code or data of its own, or nothing of that name.
std::optional<std::string> ForwarderOf(const Image& image, const std::string& name) {
  const IMAGE_DATA_DIRECTORY& directory =
      image.headers.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (directory.VirtualAddress == 0 || directory.Size < sizeof(IMAGE_EXPORT_DIRECTORY)) {
    return std::nullopt;
  }
  const auto exports = At<IMAGE_EXPORT_DIRECTORY>(image.base, directory.VirtualAddress);
  for (DWORD i = 0; i < exports.NumberOfNames; ++i) {
    const auto name_at = At<DWORD>(image.base, exports.AddressOfNames + std::uintptr_t{i} * 4);
    const auto ordinal =
        At<WORD>(image.base, exports.AddressOfNameOrdinals + std::uintptr_t{i} * 2);
    if (name != reinterpret_cast<const char*>(image.base + name_at) ||
        ordinal >= exports.NumberOfFunctions) {
      continue;
    }
    const auto rva =
        At<DWORD>(image.base, exports.AddressOfFunctions + std::uintptr_t{ordinal} * 4);
    // An export whose address lies inside the export table is the text of
    // a forwarder to another module's export.
    if (rva >= directory.VirtualAddress && rva - directory.VirtualAddress < directory.Size) {
      const auto* text = reinterpret_cast<const char*>(image.base + rva);
      return PrintableText(
          std::string(text, strnlen(text, directory.VirtualAddress + directory.Size - rva)));
    }
    return std::nullopt;
  }
  return std::nullopt;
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

EntryPointLookup FindEntryPoint(void* library, const std::string& name,
                                const FileIdentity& /*module*/) {
  auto* const module = static_cast<HMODULE>(library);
  const Image image = ImageOf(module);
  // GetProcAddress follows a forwarder into another module: the export
  // table says whether it is one.
  if (const std::optional<std::string> forwarder = ForwarderOf(image, name)) {
    return {.not_its_own = "the module forwards it to '" + *forwarder + "'"};
  }
  const FARPROC found = GetProcAddress(module, name.c_str());
  if (found == nullptr) {
    return {};
  }
  const auto address = reinterpret_cast<std::uintptr_t>(found);
  const auto first = reinterpret_cast<std::uintptr_t>(image.base);
  if (address < first || address - first >= image.headers.OptionalHeader.SizeOfImage) {
    return {.not_its_own = "its address lies outside the module's image"};
  }
  const std::optional<IMAGE_SECTION_HEADER> section = SectionOf(image, address - first);
  if (!section) {
    return {.not_its_own = "its address lies in no section of the module's image"};
  }
  if ((section->Characteristics & IMAGE_SCN_MEM_EXECUTE) == 0) {
    return {.not_its_own =
                "its address lies in section '" + SectionName(*section) + "', which holds no code"};
  }
  return {.entry = reinterpret_cast<PF_EntryPointFunc>(reinterpret_cast<void*>(found))};
}

void UnloadModuleCode(void* library) noexcept {
  FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace internal

std::filesystem::path ExecutableDirectory() {
  return ModuleFileName(nullptr).parent_path();
}

}  // namespace hostsim
