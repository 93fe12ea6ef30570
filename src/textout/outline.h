// The edges of a path in 1/16 pixel units, ready for scan conversion.
//
// Closing the outline groups the edges into chains: runs of consecutive
// edges of one figure that all go the same way (down or up). A chain crosses
// every sub-row between its top and bottom exactly once, so the scan
// converter follows a handful of chains instead of many short edges.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/obj.h"
#include "textout/rounding.h"

namespace zel {

struct TOutlineEdge {
  int32_t X0 = 0;   // x at the upper end
  int32_t Top = 0;  // y of the upper end
  int32_t CurrentX = 0;
  int32_t Height = 0;     // sub-rows spanned
  double Slope = 0;       // dx / dy
  int32_t Direction = 1;  // +1 drawn downwards, -1 upwards
};

// Edges [First, First + Count) of the closed outline, ordered from the top.
struct TOutlineChain {
  uint32_t First = 0;
  uint32_t Count = 0;
  int64_t Top = 0;
  int64_t Bottom = 0;  // below the last sub-row crossed
  int32_t Direction = 1;
};

class TOutline : public TObj {
 public:
  TOutline() {
    fEdges.reserve(16);
    fPoints.reserve(16);
  }

  // Forgets every edge; the arrays keep their memory for the next path.
  void Reset();
  // Points in pixels; a move closes the previous figure.
  void MoveTo(double x, double y);
  void LineTo(double x, double y) {
    ZEL_ASSERT(fHasStart && !fClosed, "TOutline.AddPoint Error: No Start Point or Closed Outline");
    const TPoint32 p{ToSubPixel(x), ToSubPixel(y)};
    fPoints.push_back(p);
  }
  // Closes the current figure and builds the chains, sorted by their top.
  void Close();

  bool EvenOdd() const { return fEvenOdd; }
  void SetEvenOdd(bool evenOdd) { fEvenOdd = evenOdd; }
  bool IsClosed() const { return fClosed; }
  // After Close: the edges chain by chain.
  std::vector<TOutlineEdge>& Edges() { return fEdges; }
  const std::vector<TOutlineChain>& Chains() const { return fChains; }

  // The bounding box of the points so far, in 1/16 pixels (empty: Left > Right).
  int32_t Left() const { return Bounds().Left; }
  int32_t Top() const { return Bounds().Top; }
  int32_t Right() const { return Bounds().Right; }
  int32_t Bottom() const { return Bounds().Bottom; }

  // nint(v * 16), limited to the 32-bit range.
  static int32_t ToSubPixel(double v) {
    const double product = v * 16;
    // Within the range (not a NaN) it needs neither limit nor check.
    if (std::fabs(product) < 2147483647.0) return static_cast<int32_t>(RoundHalfEvenSmall(product));
    const double scaled = RoundHalfEven(product);
    if (!(scaled == scaled)) return 0;
    return static_cast<int32_t>(std::clamp(scaled, -2147483647.0, 2147483647.0));
  }

 private:
  struct TPoint32 {
    int32_t X, Y;
  };
  void FigureToChains(size_t begin, size_t end);
  void EndChain(size_t first, int32_t direction);
  struct TBounds {
    int32_t Left = INT32_MAX, Top = INT32_MAX, Right = INT32_MIN, Bottom = INT32_MIN;
  };
  // The bounding box, brought up to the points so far when asked for.
  const TBounds& Bounds() const;

  std::vector<TOutlineEdge> fEdges;
  // The points in drawing order until Close, with the first of every figure.
  std::vector<TPoint32> fPoints;
  std::vector<size_t> fFigureStarts;
  std::vector<TOutlineChain> fChains;
  mutable TBounds fBounds;
  mutable size_t fBounded = 0;  // points within fBounds
  bool fHasStart = false;
  bool fClosed = false;
  bool fEvenOdd = false;
};

}  // namespace zel
