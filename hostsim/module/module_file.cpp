#include "hostsim/module/module_file.h"

#include <cstring>
#include <memory>
#include <span>
#include <system_error>
#include <type_traits>
#include <utility>

#include "hostsim/module/module_checks.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace hostsim {

std::string Quoted(const std::filesystem::path& path) {
  return "'" + PrintableText(path.string()) + "'";
}

namespace {

ModuleError NotAModule(const std::filesystem::path& file, const std::string& why) {
  ModuleError error(Quoted(file) + " is not an effect module: " + why);
  return error;
}

std::string TooLarge(const char* what, std::uint64_t size, std::size_t cap) {
  return std::string(what) + " claims " + std::to_string(size) + " bytes, more than the " +
         std::to_string(cap) + " a host reads";
}

#if defined(_WIN32)

// A module mapped as data comes back with its low bits set; the mapping
// starts at the handle with those bits cleared.
void* MappingBase(HMODULE mapping) {
  return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(mapping) & ~std::uintptr_t{3});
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

struct HandleClose {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using FileHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleClose>;

BOOL CALLBACK CollectLanguage(HMODULE /*module*/, LPCWSTR /*type*/, LPCWSTR /*name*/, WORD language,
                              LONG_PTR languages) {
  reinterpret_cast<std::vector<std::uint16_t>*>(languages)->push_back(language);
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

#else

class FileDescriptor {
 public:
  explicit FileDescriptor(int descriptor) : fd(descriptor) {}
  ~FileDescriptor() {
    if (fd >= 0) {
      close(fd);
    }
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&&) = delete;
  FileDescriptor& operator=(FileDescriptor&&) = delete;

  [[nodiscard]] int get() const { return fd; }

 private:
  int fd;
};

std::string ErrorText(int error) {
  return std::generic_category().message(error);
}

// A module file read piece by piece: nothing is read before it is known to
// lie inside the file, and no piece is larger than its cap.
class ElfFile {
 public:
  ElfFile(const std::filesystem::path& path, int descriptor, std::uint64_t file_size)
      : file(path), fd(descriptor), size(file_size) {}

  // Whether `length` bytes from `offset` on lie inside the file.
  [[nodiscard]] bool Holds(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size && size - offset >= length;
  }

  void Read(std::uint64_t offset, std::span<std::uint8_t> into) const {
    std::size_t done = 0;
    while (done < into.size()) {
      const ssize_t got =
          pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        throw ModuleError("cannot read module file " + Quoted(file) + ": " +
                          (got < 0 ? ErrorText(errno) : std::string("it ended early")));
      }
      done += static_cast<std::size_t>(got);
    }
  }

  template <typename Record>
  Record ReadRecord(std::uint64_t offset) const {
    std::uint8_t bytes[sizeof(Record)];
    Read(offset, bytes);
    Record record{};
    std::memcpy(&record, bytes, sizeof record);
    return record;
  }

 private:
  const std::filesystem::path& file;
  int fd;
  std::uint64_t size;
};

// Finds the ".pipl" section of a 64-bit little-endian ELF file.
void ReadPropertyList(ModuleFile& module, const ElfFile& elf) {
  const std::filesystem::path& file = module.path;
  if (!elf.Holds(0, sizeof(Elf64_Ehdr))) {
    throw NotAModule(file, "it is no 64-bit ELF module file");
  }
  const auto header = elf.ReadRecord<Elf64_Ehdr>(0);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB) {
    throw NotAModule(file, "it is no 64-bit ELF module file");
  }
  if (header.e_shoff == 0 || header.e_shnum == 0) {
    throw NotAModule(file, "it carries no plug-in property list");
  }
  // At most 65535 entries of 64 bytes: the table is read whole.
  const std::uint64_t table_size = std::uint64_t{header.e_shnum} * sizeof(Elf64_Shdr);
  if (header.e_shentsize != sizeof(Elf64_Shdr) || !elf.Holds(header.e_shoff, table_size) ||
      header.e_shstrndx >= header.e_shnum) {
    throw NotAModule(file, "its section table is damaged");
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  elf.Read(header.e_shoff, {reinterpret_cast<std::uint8_t*>(sections.data()), table_size});

  const Elf64_Shdr& names_section = sections[header.e_shstrndx];
  if (names_section.sh_type == SHT_NOBITS ||
      !elf.Holds(names_section.sh_offset, names_section.sh_size)) {
    throw NotAModule(file, "its section names are damaged");
  }
  if (names_section.sh_size > SECTION_NAMES_MAX_SIZE) {
    throw NotAModule(
        file, TooLarge("its section name table", names_section.sh_size, SECTION_NAMES_MAX_SIZE));
  }
  std::vector<std::uint8_t> names(names_section.sh_size);
  elf.Read(names_section.sh_offset, names);

  constexpr std::string_view WANTED = ".pipl";
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_name >= names.size()) {
      continue;
    }
    const auto* name = reinterpret_cast<const char*>(names.data() + section.sh_name);
    const std::size_t room = names.size() - section.sh_name;
    if (room <= WANTED.size() || std::memcmp(name, WANTED.data(), WANTED.size() + 1) != 0) {
      continue;
    }
    if (section.sh_size > PROPERTY_LIST_MAX_SIZE) {
      throw NotAModule(
          file, TooLarge("its property list section", section.sh_size, PROPERTY_LIST_MAX_SIZE));
    }
    if (section.sh_type == SHT_NOBITS || !elf.Holds(section.sh_offset, section.sh_size)) {
      throw NotAModule(file, "its property list section is damaged");
    }
    module.property_list_bytes.resize(section.sh_size);
    elf.Read(section.sh_offset, module.property_list_bytes);
    return;
  }
  throw NotAModule(file, "it carries no plug-in property list");
}

#endif

// Opens the file as the host does and reads its property list.
void ReadFile(ModuleFile& module) {
#if defined(_WIN32)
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
#else
  // Not blocking: a named pipe must not hold the host up before it is refused.
  const FileDescriptor fd(open(module.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    throw ModuleError("cannot read module file " + Quoted(module.path) + ": " + ErrorText(errno));
  }
  struct stat about {};
  if (fstat(fd.get(), &about) != 0) {
    throw ModuleError("cannot read module file " + Quoted(module.path) + ": " + ErrorText(errno));
  }
  if (!S_ISREG(about.st_mode)) {
    throw ModuleError("cannot read module file " + Quoted(module.path) + ": not a regular file");
  }
  module.identity = FileIdentity{static_cast<std::uint64_t>(about.st_dev),
                                 static_cast<std::uint64_t>(about.st_ino)};
  ReadPropertyList(module,
                   ElfFile(module.path, fd.get(), static_cast<std::uint64_t>(about.st_size)));
#endif
}

}  // namespace

#if defined(_WIN32)
std::string WindowsError(unsigned long code) {
  char text[256] = {};
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
  std::string why(text, length);
  while (!why.empty() &&
         (why.back() == '\n' || why.back() == '\r' || why.back() == '.' || why.back() == ' ')) {
    why.pop_back();
  }
  // Texts meant for an argument keep a place for it.
  for (std::size_t at = 0; (at = why.find("%1", at)) != std::string::npos;) {
    why.replace(at, 2, "the file");
  }
  return "Windows error " + std::to_string(code) +
         (why.empty() ? std::string() : ": " + PrintableText(why));
}
#endif

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
#if defined(_WIN32)
  const FileHandle file(CreateFileW(path.wstring().c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(file.get(), &info) == 0) {
    return std::nullopt;
  }
  return FileIdentity{info.dwVolumeSerialNumber,
                      (std::uint64_t{info.nFileIndexHigh} << 32U) | info.nFileIndexLow};
#else
  struct stat about {};
  if (stat(path.c_str(), &about) != 0) {
    return std::nullopt;
  }
  return FileIdentity{static_cast<std::uint64_t>(about.st_dev),
                      static_cast<std::uint64_t>(about.st_ino)};
#endif
}

ModuleFile ReadModuleFile(const std::filesystem::path& path) {
  ModuleFile module;
  // As given, against the current folder: never a search of the loader's paths.
  std::error_code status;
  module.path = std::filesystem::absolute(path, status);
  if (status) {
    throw ModuleError("cannot read module file " + Quoted(path) + ": " + status.message());
  }
  ReadFile(module);

  std::string why;
  std::optional<PropertyList> parsed = ParsePropertyList(module.property_list_bytes, &why);
  if (!parsed) {
    throw ModuleError(Quoted(module.path) + " has a damaged property list: " + why);
  }
  module.property_list = std::move(*parsed);
  const PropertyList& list = module.property_list;
  if (const std::vector<std::string> problems = PropertyListProblems(list); !problems.empty()) {
    throw ModuleError(Quoted(module.path) +
                      " has a property list the host cannot read: " + JoinProblems(problems));
  }

  const Property* kind = list.Find("kind");
  if (kind == nullptr || CodeToText(ValueUint32(*kind)) != "eFKT") {
    throw ModuleError(
        Quoted(module.path) + " is not an effect: its property list declares kind '" +
        (kind != nullptr ? PrintableText(CodeToText(ValueUint32(*kind))) : std::string("none")) +
        "'");
  }
  if (const std::vector<std::string> problems = EffectListProblems(list); !problems.empty()) {
    throw ModuleError(Quoted(module.path) +
                      " is no effect a host can load: " + JoinProblems(problems));
  }
  const Property* entry_property = list.Find("8664");
  module.entry_point_name = ValueCString(*entry_property);
  if (module.entry_point_name.empty()) {
    throw ModuleError(Quoted(module.path) +
                      " names no entry point for 64-bit Windows in its property list");
  }
  return module;
}

}  // namespace hostsim
