// Image memory under Windows: a mapping of the paging file viewed twice,
// writable and read-only, each view ending where a reserved, inaccessible
// region begins. Views start on the allocation granularity (64 KiB), so each
// is a whole number of it, and the pixels end where it ends.
#include <windows.h>

#include <new>

#include "hostsim/base/process_info.h"
#include "hostsim/base/windows_handle.h"
#include "hostsim/render/image_memory.h"
#include "hostsim/render/image_memory_internal.h"

namespace hostsim {

namespace {

std::size_t Granularity() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwAllocationGranularity;
}

// A view of `mapping`'s `length` bytes and, right after it, a reserved region
// of `guard` bytes that faults on any access. The address is found by
// reserving the whole, giving it back and mapping into it: another thread may
// take it in between, so a few tries.
std::byte* MapView(HANDLE mapping, std::size_t length, std::size_t guard, DWORD access,
                   void** guard_base) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    void* place = VirtualAlloc(nullptr, length + guard, MEM_RESERVE, PAGE_NOACCESS);
    if (place == nullptr) {
      return nullptr;
    }
    VirtualFree(place, 0, MEM_RELEASE);
    void* view = MapViewOfFileEx(mapping, access, 0, 0, length, place);
    if (view == nullptr) {
      continue;
    }
    auto* end = static_cast<std::byte*>(view) + length;
    *guard_base = VirtualAlloc(end, guard, MEM_RESERVE, PAGE_NOACCESS);
    if (*guard_base != nullptr) {
      return static_cast<std::byte*>(view);
    }
    UnmapViewOfFile(view);
  }
  return nullptr;
}

}  // namespace

struct ImageMemory::Views {
  FileHandle mapping;
  std::byte* write_base = nullptr;
  std::byte* read_base = nullptr;
  void* write_guard = nullptr;
  void* read_guard = nullptr;
};

ImageMemory::ImageMemory(std::size_t size) : bytes(size), views(std::make_unique<Views>()) {
  const std::size_t granularity = Granularity();
  const std::size_t length = (size + granularity - 1) / granularity * granularity;
  const auto high = static_cast<DWORD>(static_cast<unsigned long long>(length) >> 32U);
  const auto low = static_cast<DWORD>(length & 0xFFFFFFFFU);
  views->mapping.reset(
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, high, low, nullptr));
  if (views->mapping == nullptr) {
    const DWORD error = GetLastError();
    if (const std::string problem = MemoryFileLimitProblem(length); !problem.empty()) {
      throw ResourceShortage("cannot make an image of the composition (" + WindowsError(error) +
                             "): " + problem);
    }
    throw std::bad_alloc();
  }
  views->write_base =
      MapView(views->mapping.get(), length, granularity, FILE_MAP_WRITE, &views->write_guard);
  views->read_base =
      views->write_base != nullptr
          ? MapView(views->mapping.get(), length, granularity, FILE_MAP_READ, &views->read_guard)
          : nullptr;
  if (views->read_base == nullptr) {
    if (views->write_base != nullptr) {
      UnmapViewOfFile(views->write_base);
      VirtualFree(views->write_guard, 0, MEM_RELEASE);
    }
    throw std::bad_alloc();
  }
  write_view = views->write_base + (length - size);
  read_view = views->read_base + (length - size);
  noted = internal::NoteImage(write_view, read_view, size, granularity);
}

ImageMemory::~ImageMemory() {
  internal::ForgetImage(noted);
  UnmapViewOfFile(views->write_base);
  UnmapViewOfFile(views->read_base);
  VirtualFree(views->write_guard, 0, MEM_RELEASE);
  VirtualFree(views->read_guard, 0, MEM_RELEASE);
}

}  // namespace hostsim
