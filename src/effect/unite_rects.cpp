/*
 * Accumulates bounds in place, testing for emptiness before any edge is compared.
 */
#include "effect/unite_rects.h"

#include <algorithm>

namespace timepiece {

void UniteRects(const PF_LRect& source, PF_LRect& destination) {
  // Without this test, an empty 0,0,0,0 united with 5,5,9,9 would wrongly stretch to 0,0,9,9.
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
