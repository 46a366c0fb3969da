#pragma once

#include "host/host_interface.h"

namespace timepiece {

// Empty when it has no width or no height.
constexpr bool IsEmptyRect(const PF_LRect& rect) {
  return rect.left >= rect.right || rect.top >= rect.bottom;
}

// Widens destination to the smallest rectangle that holds both. An empty
// destination takes the source as it is; an empty source changes nothing.
void UniteRects(const PF_LRect& source, PF_LRect& destination);

}  // namespace timepiece
