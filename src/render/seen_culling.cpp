/*
 * Projects the four corners and counts, per side, how many land beyond the area; any corner that
 * cannot be projected makes the answer false.
 */
#include "render/seen_culling.h"

namespace zel {

bool SeenOutside(const TScreenPerspective& perspective, const T3DVector (&corners)[4], const TFloatRect& area) {
  // Counts of corners beyond each side: left, top, right, bottom.
  int beyond[4] = {0, 0, 0, 0};
  for (const T3DVector& corner : corners) {
    float x = 0, y = 0;
    if (!perspective.Project(static_cast<float>(corner.x), static_cast<float>(corner.y), static_cast<float>(corner.z),
                             x, y)) {
      return false;
    }
    beyond[0] += x < area.left;
    beyond[1] += y < area.top;
    beyond[2] += x > area.right;
    beyond[3] += y > area.bottom;
  }
  for (int count : beyond) {
    // Corners spread over different sides may still straddle the area, so only all four past one
    // side counts.
    if (count == 4) return true;
  }
  return false;
}

}  // namespace zel
