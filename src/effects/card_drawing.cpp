/*
 * Supplies the shared ease and depth limit, and draws a slide as a flat card whose corners sit in
 * space. PointOf maps a source pixel to a point on the card by bilinear interpolation of the four
 * corners and their brightness. CardPart and DrawCard both sample a rectangle's four corners
 * through it, in the card's corner order. DrawCard clips the card to each grid cell and the
 * target, then adds two mapped triangles per cell. CoverCells fills every cell with two plain
 * triangles instead.
 */
#include "effects/card_drawing.h"

#include <algorithm>
#include <cmath>

namespace zel {

double EaseInOut(double x) {
  // Both halves give 0.5 at x = 0.5, so the curve is continuous; x = 0.25 gives 0.125 and x = 0.75
  // gives 1 - 2 * 0.0625 = 0.875.
  if (x < 0.5) return 2 * x * x;
  return 1 - 2 * (1 - x) * (1 - x);
}

// With viewHeight 100, z = -200 becomes -90 while z = -50 or any positive z is kept; the abs makes
// a negative height give the same limit.
float LimitedDepth(float z, float viewHeight) { return std::max(z, -0.9f * std::abs(viewHeight)); }

namespace {

// Keeps the source position with its interpolated brightness beside the card's point in space for
// the same spot.
struct TCardPoint {
  TEffSourcePoint source;
  TEffPoint3D dest;
};

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// The card's point over the source position (x, y): bilinear in the
// corners, since the card is flat.
TCardPoint PointOf(const TCard& card, float x, float y) {
  const float w = static_cast<float>(card.source.Width()), h = static_cast<float>(card.source.Height());
  // A source of zero width or height gives u or v of 0, so the left or top edge is used and
  // nothing is divided by zero. With Left 100 and width 200, x = 150 gives u = 0.25.
  const float u = w != 0 ? (x - static_cast<float>(card.source.Left)) / w : 0;
  const float v = h != 0 ? (y - static_cast<float>(card.source.Top)) / h : 0;
  const auto& c = card.corners;
  const auto& g = card.brightness;
  // The corner order is top-left, top-right, bottom-right, bottom-left, so the top edge runs from
  // corner 0 to 1 and the bottom edge from 3 to 2, both with u.
  const float topX = Lerp(c[0].x, c[1].x, u), bottomX = Lerp(c[3].x, c[2].x, u);
  const float topY = Lerp(c[0].y, c[1].y, u), bottomY = Lerp(c[3].y, c[2].y, u);
  const float topZ = Lerp(c[0].z, c[1].z, u), bottomZ = Lerp(c[3].z, c[2].z, u);
  const float topG = Lerp(g[0], g[1], u), bottomG = Lerp(g[3], g[2], u);
  // The source keeps x and y as given; brightness and position are blended in v between the top
  // and bottom edge values.
  return {{x, y, Lerp(topG, bottomG, v)}, {Lerp(topX, bottomX, v), Lerp(topY, bottomY, v), Lerp(topZ, bottomZ, v)}};
}

}  // namespace

TCard CardPart(const TCard& card, const TRect& part) {
  const float l = static_cast<float>(part.Left), t = static_cast<float>(part.Top);
  const float r = static_cast<float>(part.Right), b = static_cast<float>(part.Bottom);
  // Sampled in the same corner order as TCard, so p[i] fills corner i of the result.
  const TCardPoint p[4] = {PointOf(card, l, t), PointOf(card, r, t), PointOf(card, r, b), PointOf(card, l, b)};
  TCard result;
  result.source = part;
  for (int i = 0; i < 4; ++i) {
    result.corners[i] = p[i].dest;
    result.brightness[i] = p[i].source.brightness;
  }
  return result;
}

void DrawCard(TEffController& controller, const TRect& target, const TCard& card) {
  if (controller.IsGridEmpty()) return;
  for (int row = 0; row < controller.Rows(); ++row) {
    for (int column = 0; column < controller.Columns(); ++column) {
      // Only the part of the card inside both the cell and the target is drawn; cells that share
      // nothing with them are skipped.
      const TRect part = controller.CellRect(column, row).Intersect(target).Intersect(card.source);
      if (part.IsEmpty()) continue;
      const float l = static_cast<float>(part.Left), t = static_cast<float>(part.Top);
      const float r = static_cast<float>(part.Right), b = static_cast<float>(part.Bottom);
      const TCardPoint p[4] = {PointOf(card, l, t), PointOf(card, r, t), PointOf(card, r, b), PointOf(card, l, b)};
      TEffTile& tile = controller.Tile(column, row);
      tile.BeginTriangles(true, true);
      // The quad is split along the diagonal from corner 0 to corner 2; both triangles keep the
      // same winding.
      tile.AddMappedTriangle3D({p[0].source, p[1].source, p[2].source}, {p[0].dest, p[1].dest, p[2].dest});
      tile.AddMappedTriangle3D({p[0].source, p[2].source, p[3].source}, {p[0].dest, p[2].dest, p[3].dest});
      tile.EndTriangles();
    }
  }
}

void CoverCells(TEffController& controller) {
  if (controller.IsGridEmpty()) return;
  constexpr TEffColours kClear{0, 0, 0};
  for (int row = 0; row < controller.Rows(); ++row) {
    for (int column = 0; column < controller.Columns(); ++column) {
      const TRect cell = controller.CellRect(column, row);
      const float l = static_cast<float>(cell.Left), t = static_cast<float>(cell.Top);
      const float r = static_cast<float>(cell.Right), b = static_cast<float>(cell.Bottom);
      TEffTile& tile = controller.Tile(column, row);
      // Untextured, unlike DrawCard's triangles, so only the vertex colours fill the cell.
      tile.BeginTriangles(false, true);
      tile.AddColouredTriangle({TEffPoint{l, t}, {r, t}, {r, b}}, kClear);
      tile.AddColouredTriangle({TEffPoint{l, t}, {r, b}, {l, b}}, kClear);
      tile.EndTriangles();
    }
  }
}

}  // namespace zel
