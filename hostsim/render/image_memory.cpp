/*
 * Keeps a fixed table of images' address ranges and names, so that a faulting address can be put
 * into words. NoteImage claims a slot and returns its number, by which Describe renames it and
 * ForgetImage releases it; DescribeFault scans the used slots. The table is static and nothing
 * here allocates memory.
 */
#include "hostsim/render/image_memory.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "hostsim/render/image_memory_internal.h"

namespace hostsim {

namespace {

// The images a crash report can name. A few per stage of a layer, and the
// host's cache: more than that are simply not named.
constexpr std::size_t NOTED = 512;
constexpr std::size_t WHAT_ROOM = 96;

struct Noted {
  std::atomic<bool> used{false};
  std::uintptr_t write_begin = 0;  // the writable view's pixels, and the guard after them
  std::uintptr_t read_begin = 0;   // the read-only view's
  std::size_t bytes = 0;
  std::size_t guard = 0;
  std::array<char, WHAT_ROOM> what{};
};

std::array<Noted, NOTED> noted;

// Cuts the part short when the buffer is full, keeping one byte for the terminator; at carries the
// length from call to call.
void Append(char* text, std::size_t size, std::size_t& at, const char* part) noexcept {
  for (; *part != '\0' && at + 1 < size; ++part) {
    text[at++] = *part;
  }
  text[at] = '\0';
}

}  // namespace

namespace internal {

// Notes an image's views, `guard` bytes of which follow each unmapped.
int NoteImage(const std::byte* write_view, const std::byte* read_view, std::size_t bytes,
              std::size_t guard) noexcept {
  // The first free slot wins, and the exchange lets only one thread claim it. A full table gives
  // -1, which ForgetImage and Describe ignore.
  for (std::size_t i = 0; i < NOTED; ++i) {
    Noted& slot = noted[i];
    bool free = false;
    if (slot.used.compare_exchange_strong(free, true)) {
      slot.write_begin = reinterpret_cast<std::uintptr_t>(write_view);
      slot.read_begin = reinterpret_cast<std::uintptr_t>(read_view);
      slot.bytes = bytes;
      slot.guard = guard;
      constexpr std::string_view UNNAMED = "an image of the host's";
      static_assert(UNNAMED.size() < WHAT_ROOM);
      std::memcpy(slot.what.data(), UNNAMED.data(), UNNAMED.size());
      slot.what[UNNAMED.size()] = '\0';
      return static_cast<int>(i);
    }
  }
  return -1;
}

void ForgetImage(int place) noexcept {
  if (place >= 0) {
    noted[static_cast<std::size_t>(place)].used.store(false);
  }
}

}  // namespace internal

void ImageMemory::Describe(std::string_view what) const {
  // The member is this image's slot number and hides the table of the same name, hence the
  // qualified name below.
  if (noted >= 0) {
    auto& text = hostsim::noted[static_cast<std::size_t>(noted)].what;
    // Names longer than 95 bytes are cut.
    const std::size_t kept = std::min(what.size(), text.size() - 1);
    std::memcpy(text.data(), what.data(), kept);
    text[kept] = '\0';
  }
}

// Returns null when no noted image explains the address. The buffer needs room for at least one
// byte.
const char* DescribeFault(const void* address, char* text, std::size_t size) noexcept {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  for (const Noted& slot : noted) {
    if (!slot.used.load()) {
      continue;
    }
    const char* how = nullptr;
    const char* after = "";
    // With pixels at 0x1000, 0x200 bytes and a guard of 0x1000, addresses 0x1200 to 0x21FF match.
    if (at >= slot.write_begin + slot.bytes && at < slot.write_begin + slot.bytes + slot.guard) {
      how = "an access past the end of ";
    } else if (at >= slot.read_begin + slot.bytes &&
               at < slot.read_begin + slot.bytes + slot.guard) {
      how = "an access past the end of ";
      after = ", an input";
    } else if (at >= slot.read_begin && at < slot.read_begin + slot.bytes) {
      // Reading is allowed here, so a fault inside these pixels means a write.
      how = "a write into ";
      after = ", an input it may only read";
    }
    if (how != nullptr) {
      std::size_t length = 0;
      text[0] = '\0';
      Append(text, size, length, how);
      Append(text, size, length, slot.what.data());
      Append(text, size, length, after);
      return text;
    }
  }
  return nullptr;
}

}  // namespace hostsim
