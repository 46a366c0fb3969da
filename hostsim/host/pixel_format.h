// What the host knows of the images it hands to effects: how many bytes a
// pixel of each of its formats takes (ARGB, four channels of 8 or 16 bits or
// 32-bit float).
#pragma once

#include <cstddef>

#include "host/host_interface.h"

namespace hostsim {

// 0 for a format the host does not know.
constexpr std::size_t BytesPerPixel(PF_PixelFormat format) {
  switch (format) {
    case PF_PixelFormat_ARGB32:
      return 4;
    case PF_PixelFormat_ARGB64:
      return 8;
    case PF_PixelFormat_ARGB128:
      return 16;
    default:
      return 0;
  }
}

}  // namespace hostsim
