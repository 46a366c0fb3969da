// The Windows reader: the file mapped as data by Windows' own loader, nothing
// of it run, its property list taken from resource "PIPL" 16000.
#include <windows.h>

#include <memory>
#include <system_error>
#include <type_traits>
#include <vector>

#include "hostsim/base/text.h"
#include "hostsim/base/windows_handle.h"
#include "hostsim/base/windows_names.h"
#include "hostsim/module/module_file_reader.h"

namespace hostsim::internal {

namespace {

// A module mapped as data comes back with its low bits set; the mapping
// starts at the handle with those bits cleared.
void* MappingBase(HMODULE mapping) {
  auto* const tagged = reinterpret_cast<unsigned char*>(mapping);
  return tagged - (reinterpret_cast<std::uintptr_t>(mapping) & std::uintptr_t{3});
}

// A module file mapped as data. FreeLibrary refuses to give back a mapping
// whose headers it no longer reads as an image (Wine does); the view is
// then unmapped directly, so that the file is never left mapped.
struct DataMappingRelease {
  void operator()(HMODULE mapping) const {
    if (FreeLibrary(mapping) == 0) {
      UnmapViewOfFile(MappingBase(mapping));
    }
  }
};
using DataMapping = std::unique_ptr<std::remove_pointer_t<HMODULE>, DataMappingRelease>;

BOOL CALLBACK CollectLanguage(HMODULE /*module*/, LPCWSTR /*type*/, LPCWSTR /*name*/, WORD language,
                              LONG_PTR languages) {
  // The list comes back as the LONG_PTR it was handed over as.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  auto* const list = reinterpret_cast<std::vector<std::uint16_t>*>(languages);
  list->push_back(language);
  return TRUE;
}

bool Readable(const MEMORY_BASIC_INFORMATION& info) {
  constexpr DWORD READABLE = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                             PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  return info.State == MEM_COMMIT && (info.Protect & READABLE) != 0 &&
         (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) == 0;
}

// How many bytes from `from` on are readable memory of the mapping that
// starts at `mapping`, counted up to a little past `enough`.
std::size_t ReadableExtent(const void* mapping, const void* from, std::size_t enough) {
  const auto* first = static_cast<const unsigned char*>(from);
  std::size_t extent = 0;
  MEMORY_BASIC_INFORMATION info{};
  while (extent <= enough && VirtualQuery(first + extent, &info, sizeof info) == sizeof info) {
    if (info.AllocationBase != mapping || !Readable(info)) {
      break;
    }
    extent = static_cast<std::size_t>(static_cast<const unsigned char*>(info.BaseAddress) +
                                      info.RegionSize - first);
  }
  return extent;
}

// Reads the list out of the file, mapped as data: nothing of it runs.
void ReadPropertyList(ModuleFile& module) {
  const std::filesystem::path& file = module.path;
  DataMapping data(LoadLibraryExW(file.wstring().c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  if (data == nullptr) {
    throw NotAModule(file, "it is no Windows module file (" + WindowsError(GetLastError()) + ")");
  }
  EnumResourceLanguagesW(data.get(), L"PIPL", MAKEINTRESOURCEW(PROPERTY_LIST_ID), CollectLanguage,
                         reinterpret_cast<LONG_PTR>(&module.languages));
  HRSRC resource = FindResourceExW(data.get(), L"PIPL", MAKEINTRESOURCEW(PROPERTY_LIST_ID),
                                   PROPERTY_LIST_LANGUAGE);
  HGLOBAL loaded = resource != nullptr ? LoadResource(data.get(), resource) : nullptr;
  const void* locked = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (locked == nullptr) {
    throw NotAModule(file, "it carries no plug-in property list");
  }
  // The size is the file's word: it is taken only as far as the file's own
  // mapped image reaches, and never beyond the cap.
  const DWORD size = SizeofResource(data.get(), resource);
  if (size > PROPERTY_LIST_MAX_SIZE) {
    throw NotAModule(file, TooLarge("its property list resource", size, PROPERTY_LIST_MAX_SIZE));
  }
  if (ReadableExtent(MappingBase(data.get()), locked, size) < size) {
    throw NotAModule(file, "its property list resource claims " + std::to_string(size) +
                               " bytes, beyond the end of the file's image");
  }
  const auto* first = static_cast<const std::uint8_t*>(locked);
  module.property_list_bytes.assign(first, first + size);
}

}  // namespace

std::string PathProblem(const std::filesystem::path& given) {
  return WindowsNameProblem(Utf8(given));
}

void ReadPropertyListBytes(ModuleFile& module) {
  std::error_code status;
  if (!std::filesystem::is_regular_file(module.path, status)) {
    throw ModuleError("cannot read module file " + Quoted(module.path) + ": " +
                      (status ? status.message() : std::string("not a regular file")));
  }
  const std::optional<FileIdentity> identity = IdentityOf(module.path);
  if (!identity) {
    throw ModuleError("cannot read module file " + Quoted(module.path) + ": " +
                      WindowsError(GetLastError()));
  }
  module.identity = *identity;
  ReadPropertyList(module);
}

}  // namespace hostsim::internal
