// The broom: a straight edge that turns around a pivot outside the
// rectangle, like a wiper. The angles it passes are uncovered; a soft band
// of the smooth width follows the edge. Angles are radians clockwise from
// straight up: a point at angle a and distance r from the pivot lies at
// pivot + (r sin a, -r cos a).
//
// Each of the eight kinds has its pivot beyond one side or corner; the
// rectangle lies between its leading and trailing angle, and the broom
// turns from just before the leading one (its soft band ending there) to
// the trailing one.
#pragma once

#include <functional>
#include <vector>

#include "core/geometry.h"
#include "core/obj.h"
#include "effects/eff_tiles.h"

namespace zel {

class TBroom : public TObj {
 public:
  using TTriangleSink = std::function<void(const TEffTriangle&)>;

  // A negative offset counts as 0: the pivot never enters the rectangle.
  TBroom(const TRect& rect, float softWidth, float offset);

  virtual TEffPoint Pivot() const = 0;
  // The angle the soft band spans: the smooth width seen from the pivot at
  // the distance of the rectangle's middle; 0 for no smooth width.
  double SoftAngle() const;
  double StartAngle() const { return LeadingAngle() - SoftAngle(); }
  double EndAngle() const { return TrailingAngle(); }
  // The fan's reach: w + h + b, or more when the farthest corner lies
  // beyond that (a large offset at a corner), so that the whole rectangle
  // is always covered.
  float Radius() const;
  float Offset() const noexcept { return fOffset; }
  float SoftWidth() const noexcept { return fSoftWidth; }

  // The mask (0 .. 255) along the angle with the edge at phi: 0 for the
  // angles passed, 255 from the end of the soft band on, the S-curve
  // between. With no soft band the edge is hard.
  float AlphaAt(double angle, double phi) const;
  // A fan of triangles from the pivot over every direction: 1,000 sample
  // angles, every tenth away from the soft band, every one near it, and
  // both ends of the band themselves.
  void Generate(double phi, const TTriangleSink& sink) const;

 protected:
  virtual double SoftDistance() const = 0;
  virtual double LeadingAngle() const = 0;
  virtual double TrailingAngle() const = 0;
  // The angles the fan runs over start here: the broom that turns through
  // straight up counts from pi to 3 pi.
  virtual double FirstSampleAngle() const { return 0; }

  double Left() const noexcept { return fRect.Left; }
  double Top() const noexcept { return fRect.Top; }
  double Width() const noexcept { return fRect.Width(); }
  double Height() const noexcept { return fRect.Height(); }

 private:
  struct TFanEdge {
    double angle;
    float alpha;
  };
  std::vector<TFanEdge> FanEdges(double phi) const;

  TRect fRect;
  float fSoftWidth;
  float fOffset;
};

}  // namespace zel
