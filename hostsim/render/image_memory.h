// The memory of an image the host hands to effects, laid out so that the
// module's faults show at once, in the command that makes them:
//
// - the last pixel's last byte lies flush against memory no one may touch,
//   so a write past the end of an image faults at once;
// - the same memory has a second view that may only be read, with nothing
//   past its end either: the host hands a module its input through it, so a
//   write into an input faults at once too.
//
// Each image's memory is noted, with what it is ("the output of 'Stop'"),
// where a crash report may look it up (DescribeAddress): without allocating
// or locking, from a signal handler or an exception filter.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace hostsim {

class ImageMemory {
 public:
  // Throws std::bad_alloc when the memory cannot be had, ResourceShortage
  // when the file-size limit keeps it back.
  explicit ImageMemory(std::size_t size);
  ~ImageMemory();
  ImageMemory(const ImageMemory&) = delete;
  ImageMemory& operator=(const ImageMemory&) = delete;
  ImageMemory(ImageMemory&&) = delete;
  ImageMemory& operator=(ImageMemory&&) = delete;

  [[nodiscard]] std::byte* writable() const { return write_view; }
  [[nodiscard]] const std::byte* read_only() const { return read_view; }
  [[nodiscard]] std::size_t size() const { return bytes; }

  // What the image is, as a crash report names it; cut to fit.
  void Describe(std::string_view what) const;

  struct Views;

 private:
  std::size_t bytes;
  std::byte* write_view = nullptr;
  std::byte* read_view = nullptr;
  std::unique_ptr<Views> views;  // the platform's mappings
  int noted = -1;                // its place among the noted images
};

// What a fault at `address` did to a noted image ("a write into the output
// of 'effect', an input it may only read"), written into `text`; null when
// the address is none of an image's. A fault in the read-only view is a write:
// reading it does not fault.
const char* DescribeFault(const void* address, char* text, std::size_t size) noexcept;

}  // namespace hostsim
