// The clock's hand: the mask that shows the slide in the sector swept from
// straight up clockwise to the hand's angle, with soft edges along both
// rays, and the triangles that carry it over a rectangle.
#pragma once

#include <functional>

#include "core/geometry.h"
#include "core/obj.h"
#include "effects/convex_cut.h"
#include "effects/eff_tiles.h"

namespace zel {

class TArrow : public TObj {
 public:
  using TTriangleSink = std::function<void(const TEffTriangle&)>;

  // The rectangle to cover, the centre in pixels and the width of the soft
  // edges; a width that is not above 0 is 0.001 (a hard edge).
  TArrow(const TRect& rect, float centreX, float centreY, float softWidth);

  float CentreX() const noexcept { return fCentreX; }
  float CentreY() const noexcept { return fCentreY; }
  float SoftWidth() const noexcept { return fSoftWidth; }
  const TRect& Rect() const noexcept { return fRect; }

  // The mask (0 .. 255) at a point with the hand at the angle (radians,
  // clockwise from straight up, 0 .. 2 pi). Distances from the hand's line
  // are signed distances along its normal: no slope, so the hand pointing
  // straight up or down is no special case.
  float AlphaAt(double x, double y, double angle) const;

  // Covers the rectangle with triangles whose corners carry the mask,
  // leaving out those that are transparent throughout.
  void Generate(double angle, const TTriangleSink& sink) const;

 private:
  // Ramp values 0 .. 255 across the strip of the soft width along the
  // vertical line through the centre and along the hand's line.
  double StartRamp(double x) const;
  double HandRamp(double x, double y, double angle) const;
  // The lines the mask bends along: the steps of both strips and the line
  // where the two ramps are equal.
  std::vector<TCutLine> BendLines(double angle) const;

  TRect fRect;
  float fCentreX, fCentreY;
  float fSoftWidth;
};

}  // namespace zel
