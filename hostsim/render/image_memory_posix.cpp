// Image memory natively: a memory file mapped twice, writable and read-only,
// each view ending where an unmapped page begins.
#include <sys/mman.h>
#include <unistd.h>

#include <new>

#include "hostsim/base/process_info.h"
#include "hostsim/render/image_memory.h"
#include "hostsim/render/image_memory_internal.h"

namespace hostsim {

namespace {

std::size_t PageSize() {
  return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// A view of `fd`'s `length` bytes, followed by one page no one may touch.
std::byte* MapView(int fd, std::size_t length, int protection) {
  const std::size_t page = PageSize();
  void* reserved = mmap(nullptr, length + page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (reserved == MAP_FAILED) {
    return nullptr;
  }
  void* view = mmap(reserved, length, protection, MAP_SHARED | MAP_FIXED, fd, 0);
  if (view == MAP_FAILED) {
    munmap(reserved, length + page);
    return nullptr;
  }
  return static_cast<std::byte*>(view);
}

}  // namespace

struct ImageMemory::Views {
  std::byte* write_base = nullptr;
  std::byte* read_base = nullptr;
  std::size_t length = 0;  // of each view, whole pages
};

ImageMemory::ImageMemory(std::size_t size) : bytes(size) {
  const std::size_t page = PageSize();
  const std::size_t length = (size + page - 1) / page * page;
  // Past the file-size limit, growing the file would end the process.
  if (const std::string problem = MemoryFileLimitProblem(length); !problem.empty()) {
    throw ResourceShortage("cannot make an image of the composition: " + problem);
  }
  const int fd = memfd_create("timepiece-image", MFD_CLOEXEC);
  if (fd < 0) {
    throw std::bad_alloc();
  }
  std::byte* write_base = ftruncate(fd, static_cast<off_t>(length)) == 0
                              ? MapView(fd, length, PROT_READ | PROT_WRITE)
                              : nullptr;
  std::byte* read_base = write_base != nullptr ? MapView(fd, length, PROT_READ) : nullptr;
  close(fd);  // the views keep the memory
  if (read_base == nullptr) {
    if (write_base != nullptr) {
      munmap(write_base, length + page);
    }
    throw std::bad_alloc();
  }
  views = std::make_unique<Views>(Views{write_base, read_base, length});
  // The pixels end where the view ends.
  write_view = write_base + (length - size);
  read_view = read_base + (length - size);
  noted = internal::NoteImage(write_view, read_view, size, page);
}

ImageMemory::~ImageMemory() {
  internal::ForgetImage(noted);
  const std::size_t page = PageSize();
  munmap(views->write_base, views->length + page);
  munmap(views->read_base, views->length + page);
}

}  // namespace hostsim
