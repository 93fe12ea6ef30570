#include "textout/outline.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "textout/rounding.h"

namespace zel {

namespace {

// The edge between two points at different heights, read from its upper end.
TOutlineEdge MakeEdge(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  TOutlineEdge edge;
  const bool down = y1 > y0;
  const int32_t ux = down ? x0 : x1, uy = down ? y0 : y1;
  const int32_t lx = down ? x1 : x0, ly = down ? y1 : y0;
  edge.X0 = ux;
  edge.Top = uy;
  edge.CurrentX = ux;
  edge.Height = static_cast<int32_t>(std::min<int64_t>(int64_t{ly} - uy, INT32_MAX));
  edge.Slope = static_cast<double>(int64_t{lx} - ux) / (static_cast<double>(ly) - uy);
  edge.Direction = down ? 1 : -1;
  return edge;
}

}  // namespace

void TOutline::Reset() {
  fEdges.clear();
  fPoints.clear();
  fFigureStarts.clear();
  fChains.clear();
  fBounds = {};
  fBounded = 0;
  fHasStart = false;
  fClosed = false;
}

void TOutline::MoveTo(double x, double y) {
  ZEL_ASSERT(!fClosed, "TOutline.AddPoint Error: No Start Point or Closed Outline");
  fFigureStarts.push_back(fPoints.size());
  const TPoint32 p{ToSubPixel(x), ToSubPixel(y)};
  fPoints.push_back(p);
  fHasStart = true;
}

const TOutline::TBounds& TOutline::Bounds() const {
  for (; fBounded < fPoints.size(); ++fBounded) {
    const TPoint32 p = fPoints[fBounded];
    fBounds.Left = std::min(fBounds.Left, p.X);
    fBounds.Right = std::max(fBounds.Right, p.X);
    fBounds.Top = std::min(fBounds.Top, p.Y);
    fBounds.Bottom = std::max(fBounds.Bottom, p.Y);
  }
  return fBounds;
}

// The edges from first on, all going the same way, as a chain: edges drawn
// upwards run from the bottom, so a chain of them is reversed to read from
// the top like every other chain.
void TOutline::EndChain(size_t first, int32_t direction) {
  if (direction < 0) std::reverse(fEdges.begin() + static_cast<std::ptrdiff_t>(first), fEdges.end());
  TOutlineChain chain;
  chain.First = static_cast<uint32_t>(first);
  chain.Count = static_cast<uint32_t>(fEdges.size() - first);
  chain.Direction = direction;
  const TOutlineEdge& top = fEdges[first];
  const TOutlineEdge& bottom = fEdges.back();
  chain.Top = top.Top;
  chain.Bottom = int64_t{bottom.Top} + bottom.Height;
  fChains.push_back(chain);
}

// Splits the edges of the figure of points [begin, end) (the last point
// joined to the first; level edges left out) into chains. The figure is a
// loop, so its first and last runs join when they go the same way; starting
// where the direction turns keeps every run in one piece.
void TOutline::FigureToChains(size_t begin, size_t end) {
  const size_t n = end - begin;
  const TPoint32* p = &fPoints[begin];
  const auto next = [n](size_t i) { return i + 1 < n ? i + 1 : 0; };
  const auto direction = [&](size_t i) -> int32_t {
    return p[next(i)].Y == p[i].Y ? 0 : p[next(i)].Y > p[i].Y ? 1 : -1;
  };
  // The way the last edge that is not level goes, then the first edge that
  // turns from the one before it (the first that is not level if none does).
  int32_t before = 0;
  for (size_t i = n; i-- > 0 && before == 0;) before = direction(i);
  if (before == 0) return;
  size_t start = n, first = n;
  for (size_t i = 0; i < n; ++i) {
    const int32_t d = direction(i);
    if (d == 0) continue;
    if (first == n) first = i;
    if (d != before) {
      start = i;
      break;
    }
  }
  if (start == n) start = first;
  size_t run = fEdges.size();
  int32_t runDirection = 0;
  for (size_t k = 0; k < n; ++k) {
    const size_t i = start + k < n ? start + k : start + k - n;
    const TPoint32 a = p[i], b = p[next(i)];
    if (a.Y == b.Y) continue;
    const int32_t d = b.Y > a.Y ? 1 : -1;
    if (d != runDirection) {
      if (runDirection != 0) EndChain(run, runDirection);
      run = fEdges.size();
      runDirection = d;
    }
    fEdges.push_back(MakeEdge(a.X, a.Y, b.X, b.Y));
  }
  EndChain(run, runDirection);
}

void TOutline::Close() {
  if (fClosed) return;
  // Every figure start but the first marks the end of the previous figure.
  if (fHasStart) fFigureStarts.push_back(fPoints.size());
  fEdges.clear();
  fChains.clear();
  for (size_t f = 0; f + 1 < fFigureStarts.size(); ++f) FigureToChains(fFigureStarts[f], fFigureStarts[f + 1]);
  fClosed = true;
  // Few chains, nearly in order already: an insertion sort keeps it stable.
  for (size_t i = 1; i < fChains.size(); ++i)
    for (size_t k = i; k > 0 && fChains[k].Top < fChains[k - 1].Top; --k) std::swap(fChains[k], fChains[k - 1]);
}

}  // namespace zel
