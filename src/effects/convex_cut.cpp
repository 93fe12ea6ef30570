/*
 * Splits convex polygons by straight lines. CutConvex walks the edges once. It puts each corner
 * into the negative part, the positive part, or both when it lies within tolerance of the line.
 * Where an edge's ends lie strictly on opposite sides, it puts the crossing into both parts.
 * CutByLines applies this to every current piece for each line in turn, so n pieces and one line
 * give at most 2n pieces.
 */
#include "effects/convex_cut.h"

#include <cmath>
#include <utility>

namespace zel {

namespace {

// Corners closer to the line than this (in units of the normal's length)
// lie on it: both parts keep them and no sliver is cut off.
constexpr double kOnLine = 1e-6;

// Orders points by x, then by y.
bool Before(const TEffPoint& a, const TEffPoint& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

TEffPoint Crossing(TEffPoint p, TEffPoint q, const TCutLine& line) {
  // After the swap the edge is always interpolated from its lower end, whichever way it is walked,
  // so both walks give identical floats.
  if (Before(q, p)) std::swap(p, q);
  const double vp = line.ValueAt(p.x, p.y), vq = line.ValueAt(q.x, q.y);
  // Called only for ends strictly on opposite sides, so vp and vq differ in sign and the divisor
  // is never zero; vp = 2 and vq = -6 give t = 0.25.
  const double t = vp / (vp - vq);
  return {static_cast<float>(p.x + (static_cast<double>(q.x) - p.x) * t),
          static_cast<float>(p.y + (static_cast<double>(q.y) - p.y) * t)};
}

}  // namespace

void CutConvex(std::span<const TEffPoint> polygon, const TCutLine& line, TConvexPolygon& negative,
               TConvexPolygon& positive) {
  negative.clear();
  positive.clear();
  // Dividing by the normal's length makes the tolerance a distance; nx = 3, ny = 4 divides values
  // by 5.
  const double length = std::hypot(line.nx, line.ny);
  const auto side = [&](const TEffPoint& p) {
    const double v = line.ValueAt(p.x, p.y) / length;
    return std::fabs(v) < kOnLine ? 0 : (v < 0 ? -1 : 1);
  };
  const std::size_t n = polygon.size();
  bool anyNegative = false, anyPositive = false;
  for (std::size_t i = 0; i < n; ++i) {
    const TEffPoint& p = polygon[i];
    const TEffPoint& q = polygon[(i + 1) % n];
    const int sp = side(p), sq = side(q);
    anyNegative = anyNegative || sp < 0;
    anyPositive = anyPositive || sp > 0;
    if (sp <= 0) negative.push_back(p);
    if (sp >= 0) positive.push_back(p);
    // The product is negative only for strictly opposite sides; a corner on the line (side 0) has
    // already gone into both parts, so no crossing is added.
    if (sp * sq < 0) {
      const TEffPoint crossing = Crossing(p, q, line);
      negative.push_back(crossing);
      positive.push_back(crossing);
    }
  }
  // A part made only of corners on the line has no area.
  if (!anyNegative || negative.size() < 3) negative.clear();
  // For example, a triangle with one corner on the line and two on the positive side leaves the
  // negative part only that corner, so it is cleared.
  if (!anyPositive || positive.size() < 3) positive.clear();
}

std::vector<TConvexPolygon> CutByLines(TConvexPolygon polygon, std::span<const TCutLine> lines) {
  std::vector<TConvexPolygon> pieces;
  // A polygon of fewer than three corners gives no pieces at all.
  if (polygon.size() >= 3) pieces.push_back(std::move(polygon));
  std::vector<TConvexPolygon> next;
  TConvexPolygon negative, positive;
  for (const TCutLine& line : lines) {
    // Written so that a NaN length is skipped too.
    if (!(std::hypot(line.nx, line.ny) > 0)) continue;
    next.clear();
    for (const TConvexPolygon& piece : pieces) {
      CutConvex(piece, line, negative, positive);
      // Copies are pushed, since negative and positive are reused for the next piece.
      if (!negative.empty()) next.push_back(negative);
      if (!positive.empty()) next.push_back(positive);
    }
    // Swapping lets next keep its storage for the following line.
    pieces.swap(next);
  }
  return pieces;
}

}  // namespace zel
