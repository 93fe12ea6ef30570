// Flattens quadratic and cubic Bezier segments into lines by halving the
// parameter interval until each piece's chord is under 2 pixels both ways.
#pragma once

#include <cmath>

namespace zel::textout {

// Text outlines have their own flattener, named apart from the show's
// eased-profile smoother of key points. TSink is called as sink(x, y) with
// the end point of every accepted piece, in order: it runs for every
// flattened point of every glyph, so it is a template parameter rather than
// a call through a pointer.
template <class TSink>
class TOutlineSmoother {
 public:
  explicit TOutlineSmoother(TSink& sink) : fSink(sink) {}

  void Quadratic(float x0, float y0, float x1, float y1, float x2, float y2) {
    const TPt p[3] = {{x0, y0}, {x1, y1}, {x2, y2}};
    Split<3>(p);
  }
  void Cubic(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3) {
    const TPt p[4] = {{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}};
    Split<4>(p);
  }

 private:
  struct TPt {
    double X, Y;
  };
  // With coordinates bounded by 2^26 the chord test is met long before this.
  static constexpr int kMaxDepth = 30;

  template <int kPoints>
  static TPt At(const TPt* p, double t) {
    const double u = 1 - t;
    if constexpr (kPoints == 3) {
      const double a = u * u, b = 2 * t * u, c = t * t;
      return {a * p[0].X + b * p[1].X + c * p[2].X, a * p[0].Y + b * p[1].Y + c * p[2].Y};
    } else {
      const double a = u * u * u, b = 3 * t * u * u, c = 3 * t * t * u, d = t * t * t;
      return {a * p[0].X + b * p[1].X + c * p[2].X + d * p[3].X, a * p[0].Y + b * p[1].Y + c * p[2].Y + d * p[3].Y};
    }
  }

  // The halving, depth first: an interval [t0, t] ends at the top of the
  // stack; it is accepted (its end point handed on) when its chord is short
  // enough, else its first half goes on top, both halves one level deeper.
  // The whole segment is always halved once: a curve that ends where it
  // starts (a loop) has a zero chord but is not a point.
  template <int kPoints>
  void Split(const TPt* p) {
    struct TNode {
      double T;
      TPt P;
      int Depth;
    };
    TNode stack[kMaxDepth + 1];
    int top = 0;
    stack[0] = {1, p[kPoints - 1], 0};
    double t0 = 0;
    TPt p0 = p[0];
    while (top >= 0) {
      TNode& node = stack[top];
      // One branch for the test (evaluated whole, as it is cheap).
      const bool accept = (node.Depth >= kMaxDepth) |
                          ((node.Depth > 0) & (std::fabs(node.P.X - p0.X) < 2) & (std::fabs(node.P.Y - p0.Y) < 2));
      if (accept) {
        fSink(static_cast<float>(node.P.X), static_cast<float>(node.P.Y));
        t0 = node.T;
        p0 = node.P;
        --top;
        continue;
      }
      const double tm = (t0 + node.T) / 2;
      ++node.Depth;
      stack[top + 1] = {tm, At<kPoints>(p, tm), node.Depth};
      ++top;
    }
  }

  TSink& fSink;
};

}  // namespace zel::textout
