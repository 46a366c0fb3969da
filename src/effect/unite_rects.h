#pragma once

#include <algorithm>

#include "host/interface.h"

namespace timepiece {

// Empty when it has no width or no height.
constexpr bool IsEmptyRect(const PF_LRect& rect) {
  return rect.left >= rect.right || rect.top >= rect.bottom;
}

// Widens destination to the smallest rectangle that holds both. An empty
// destination takes the source as it is; an empty source changes nothing.
// Defined here, so that pre-render, which calls it twice a frame, inlines it.
inline void UniteRects(const PF_LRect& source, PF_LRect& destination) {
  if (IsEmptyRect(destination)) {
    destination = source;
  } else if (!IsEmptyRect(source)) {
    destination.left = std::min(destination.left, source.left);
    destination.top = std::min(destination.top, source.top);
    destination.right = std::max(destination.right, source.right);
    destination.bottom = std::max(destination.bottom, source.bottom);
  }
}

}  // namespace timepiece
