// The native reader: a 64-bit little-endian ELF file read piece by piece, its
// property list taken from a section named ".pipl".
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>
#include <vector>

#include "hostsim/base/text.h"
#include "hostsim/module/module_file_reader.h"

namespace hostsim::internal {

namespace {

// Owns the descriptor and closes it on every way out, including the many throws below. Copy and
// move are deleted so that it is closed only once, and a negative descriptor from a failed open is
// left alone.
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

// A module file read piece by piece: nothing is read before it is known to
// lie inside the file, and no piece is larger than its cap.
class ElfFile {
 public:
  // Keeps a reference to the path and borrows the descriptor, so both must outlive this object.
  // The size is the bound that Holds tests against.
  ElfFile(const std::filesystem::path& path, int descriptor, std::uint64_t file_size)
      : file(path), fd(descriptor), size(file_size) {}

  // Whether `length` bytes from `offset` on lie inside the file.
  [[nodiscard]] bool Holds(std::uint64_t offset, std::uint64_t length) const {
    // Subtracts instead of adding, because offset plus length, both taken from the file, could
    // wrap around. With a size of 100, offset 90 and length 20, the 10 bytes left are too few.
    return offset <= size && size - offset >= length;
  }

  // Fills the whole span or throws. It does not test the range itself, so callers ask Holds first.
  void Read(std::uint64_t offset, std::span<std::uint8_t> into) const {
    std::size_t done = 0;
    while (done < into.size()) {
      // pread may return fewer bytes than asked for, so each round goes on from what is done. It
      // takes an explicit offset and leaves the file position alone.
      const ssize_t got =
          pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) {
        continue;
      }
      // Zero means end of file, which can still happen after Holds agreed if the file has shrunk
      // since its size was taken.
      if (got <= 0) {
        throw ModuleError("cannot read module file " + Quoted(file) + ": " +
                          (got < 0 ? ErrnoText(errno) : std::string("it ended early")));
      }
      done += static_cast<std::size_t>(got);
    }
  }

  // Copies the bytes into a real Record, which avoids alignment trouble and needs Record to be
  // trivially copyable.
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

// Finds the ".pipl" section.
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
  // The table, and after it in memory one zero more, which is no part of it:
  // a comparison that went a byte past the table's end would find there the
  // terminator of a name the table cuts short, and take the name as whole.
  // Only the bound below keeps such a name out, and a test holds it there.
  std::vector<std::uint8_t> names(names_section.sh_size + 1, 0);
  const std::span<std::uint8_t> table(names.data(), names_section.sh_size);
  elf.Read(names_section.sh_offset, table);

  constexpr std::string_view WANTED = ".pipl";
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_name >= table.size()) {
      continue;
    }
    const auto* name = reinterpret_cast<const char*>(table.data() + section.sh_name);
    const std::size_t room = table.size() - section.sh_name;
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

}  // namespace

std::string PathProblem(const std::filesystem::path& /*given*/) {
  return {};  // natively every name is a file's name
}

// Opens, checks and reads through a single descriptor, which is closed when this function returns
// or throws.
void ReadPropertyListBytes(ModuleFile& module) {
  // Not blocking: a named pipe must not hold the host up before it is refused.
  const FileDescriptor fd(open(module.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    throw ModuleError("cannot read module file " + Quoted(module.path) + ": " + ErrnoText(errno));
  }
  struct stat about {};
  // Asks about the open descriptor, not the path, so size, type and identity belong to the very
  // file being read even if the path is replaced meanwhile.
  if (fstat(fd.get(), &about) != 0) {
    throw ModuleError("cannot read module file " + Quoted(module.path) + ": " + ErrnoText(errno));
  }
  // Refuses directories, pipes and devices, for which st_size is no usable bound for the reads.
  if (!S_ISREG(about.st_mode)) {
    throw ModuleError("cannot read module file " + Quoted(module.path) + ": not a regular file");
  }
  // Device and inode number together identify the file, whatever path led to it.
  module.identity = FileIdentity{static_cast<std::uint64_t>(about.st_dev),
                                 static_cast<std::uint64_t>(about.st_ino)};
  ReadPropertyList(module,
                   ElfFile(module.path, fd.get(), static_cast<std::uint64_t>(about.st_size)));
}

}  // namespace hostsim::internal
