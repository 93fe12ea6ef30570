// The page roll's cylinder: the slide is a sheet whose part past the roll
// line is wound onto a cylinder of radius R lying on the line, and what
// lies past the winding's end goes on straight from where it left the
// cylinder. TRoller3 maps points of the sheet to where the roll puts
// them and cuts the sheet into strips across the direction, fine on the
// cylinder and coarse where the sheet is flat.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "core/geometry.h"
#include "effects/eff_tiles.h"

namespace zel {

// Directions 1 to 8: right, left, up, down, and the diagonals down-right,
// up-right, down-left, up-left; the unit vector the roll moves along.
TFloatPoint RollDirectionVector(int32_t direction);
// The direction of a roll class (14 straight, 15 diagonal) and variant (1
// to 8); 0 for anything else.
int32_t RollDirectionOf(int32_t effectClass, int32_t variant) noexcept;
// The roll diameter in pixels as the radius: at least 2 (NaN too), at
// most a million.
float RollRadius(float diameter);
// The width of the strips on the cylinder: 8 pixels for a diameter of
// 100 or more, else max(3, diameter div 10).
float RollStripWidth(float diameter);
// How far the sheet winds round: half a turn, or with the roll variants
// three quarters; a whole turn would lay the rest of the sheet flat again
// over the uncovered slide.
double RollSpan(bool rollVariants);

// Where the roll puts a point of the sheet: the source point with its
// brightness and the position in space.
struct TRollPoint {
  TEffSourcePoint source;
  TEffPoint3D dest;
};

struct TRollShape {
  TFloatPoint direction{1, 0};
  float radius = 2;
  double span = 0;
  float stripWidth = 8;
  bool threeD = false;
  // In 3D, how high the cylinder rides above the slide's plane, in
  // diameters; the page before the line rises to it in a smooth curve.
  float curving = 0;
};

class TRoller3 {
 public:
  // The sheet is the bounds rectangle; depths are limited for its height.
  TRoller3(const TRect& bounds, const TRollShape& shape);

  // Signed distances of the roll line along the direction: at the start
  // the whole sheet is wound off beyond the start edge, at the end it lies
  // flat.
  double StartPosition() const noexcept { return fStart; }
  double EndPosition() const noexcept { return fEnd; }
  void SetPosition(double position) noexcept { fPosition = position; }
  double Position() const noexcept { return fPosition; }
  const TRollShape& Shape() const noexcept { return fShape; }

  // The angle a point of the sheet is wound to (0 while it lies flat).
  double AngleAt(float x, float y) const;
  TRollPoint Map(float x, float y) const;

  // The strips of the part of the sheet inside the rectangle, from the
  // start side on, each a convex polygon of mapped points and whether it
  // lies beyond the quarter turn (the sheet's back, seen on top).
  using TStripSink = std::function<void(std::span<const TRollPoint> polygon, bool back)>;
  int GenerateStrips(const TRect& clip, const TStripSink& sink) const;

 private:
  double Distance(float x, float y) const;
  // How far the curving raises the cylinder at the current position: less
  // as the sheet nears lying flat, nothing at the end.
  double RaisedBy() const;

  TRollShape fShape;
  float fViewHeight;
  double fStart = 0, fEnd = 0, fPosition = 0;
};

}  // namespace zel
