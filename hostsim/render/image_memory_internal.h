// What image_memory.cpp and the platform's half (image_memory_posix.cpp,
// image_memory_windows.cpp) share: the note of each image's views.
#pragma once

#include <cstddef>

namespace hostsim::internal {

// Notes an image's views, `guard` unmapped bytes following each; its place,
// or -1 when the note is full.
int NoteImage(const std::byte* write_view, const std::byte* read_view, std::size_t bytes,
              std::size_t guard) noexcept;
void ForgetImage(int place) noexcept;

}  // namespace hostsim::internal
