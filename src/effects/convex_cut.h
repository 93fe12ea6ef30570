// Convex polygons cut along straight lines, for geometry whose alpha is
// linear between lines: cutting a rectangle by every line where the alpha
// bends leaves pieces over which it is linear, so their corners carry it
// exactly.
#pragma once

#include <span>
#include <vector>

#include "effects/eff_tiles.h"

namespace zel {

// The points where nx x + ny y + c = 0; (nx, ny) need not be a unit
// vector, but one of no length is no line.
struct TCutLine {
  double nx = 0, ny = 0, c = 0;
  double ValueAt(double x, double y) const noexcept { return nx * x + ny * y + c; }
};

using TConvexPolygon = std::vector<TEffPoint>;

// The parts of a convex polygon on the negative and on the positive side
// of the line; a part of fewer than three corners is left empty. Where an
// edge crosses the line the crossing is computed from the edge's ends in a
// fixed order, so the neighbour sharing that edge gets the same point.
void CutConvex(std::span<const TEffPoint> polygon, const TCutLine& line, TConvexPolygon& negative,
               TConvexPolygon& positive);

// The polygon cut by every line in turn (lines of no length are skipped).
std::vector<TConvexPolygon> CutByLines(TConvexPolygon polygon, std::span<const TCutLine> lines);

}  // namespace zel
