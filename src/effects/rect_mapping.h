// Where a point of the rectangle an effect is laid out in (the drawer's
// view) lands on the rectangle it is drawn over (the drawer's canvas):
// centre onto centre, scaled by the ratio of their sizes.
#pragma once

#include "core/geometry.h"
#include "effects/eff_tiles.h"

namespace zel {

class TRectMapping {
 public:
  // An empty target (not set yet) maps every point onto itself, and so
  // does a source without width or height along that axis.
  TRectMapping(const TRect& from, const TRect& to) {
    if (to.IsEmpty()) return;
    fFromX = CentreOf(from.Left, from.Right);
    fFromY = CentreOf(from.Top, from.Bottom);
    fToX = CentreOf(to.Left, to.Right);
    fToY = CentreOf(to.Top, to.Bottom);
    if (from.Width() > 0) fScaleX = static_cast<double>(to.Width()) / from.Width();
    if (from.Height() > 0) fScaleY = static_cast<double>(to.Height()) / from.Height();
  }

  TEffPoint operator()(double x, double y) const {
    return {static_cast<float>(fToX + (x - fFromX) * fScaleX), static_cast<float>(fToY + (y - fFromY) * fScaleY)};
  }

 private:
  static double CentreOf(int low, int high) { return (static_cast<double>(low) + high) / 2; }

  double fFromX = 0, fFromY = 0, fToX = 0, fToY = 0;
  double fScaleX = 1, fScaleY = 1;
};

}  // namespace zel
