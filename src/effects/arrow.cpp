#include "effects/arrow.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "effects/sweep_curve.h"

namespace zel {

namespace {

constexpr double kPi = std::numbers::pi;
// The soft edge is sampled at most this often across its width, and at
// most every two pixels, as the masks' rings are.
constexpr int kMostSteps = 14;
constexpr double kStepPixels = 2;
// Near a half turn the start and the hand overlap below the centre; from
// the start and towards the full turn the two complementary ramps are
// blended into their bounded sum or difference, so no half-transparent
// seam shows along the start at the ends of the sweep.
constexpr double kBlendEnd = 0.9 * kPi;
constexpr double kBlendStart = 1.1 * kPi;

// The hand's normal, pointing to the side it has swept: (-cos, -sin).
double NormalX(double angle) { return -std::cos(angle); }
double NormalY(double angle) { return -std::sin(angle); }

}  // namespace

TArrow::TArrow(const TRect& rect, float centreX, float centreY, float softWidth)
    : fRect(rect), fCentreX(centreX), fCentreY(centreY), fSoftWidth(softWidth > 0 ? softWidth : 0.001f) {}

double TArrow::StartRamp(double x) const { return (x - fCentreX + fSoftWidth / 2.0) * 255.0 / fSoftWidth; }

double TArrow::HandRamp(double x, double y, double angle) const {
  const double distance = (x - fCentreX) * NormalX(angle) + (y - fCentreY) * NormalY(angle);
  return (distance + fSoftWidth / 2.0) * 255.0 / fSoftWidth;
}

float TArrow::AlphaAt(double x, double y, double angle) const {
  const double a = SweepCurveOfRamp(StartRamp(x));
  const double f = SweepCurveOfRamp(HandRamp(x, y, angle));
  const double least = std::min(a, f), most = std::max(a, f);
  double alpha;
  if (angle < kBlendEnd) {
    const double weight = (kBlendEnd - angle) / kBlendEnd;
    alpha = least + (a + f - 255 - least) * weight * weight;
  } else if (angle < kPi) {
    alpha = least;
  } else if (angle <= kBlendStart) {
    alpha = most;
  } else {
    const double weight = (angle - kBlendStart) / (2 * kPi - kBlendStart);
    alpha = most + (a + f - most) * weight * weight;
  }
  return static_cast<float>(std::clamp(alpha, 0.0, 255.0));
}

std::vector<TCutLine> TArrow::BendLines(double angle) const {
  const double s = fSoftWidth, x0 = fCentreX, y0 = fCentreY;
  const int steps = std::clamp(static_cast<int>(s / kStepPixels), 1, kMostSteps);
  const double nx = NormalX(angle), ny = NormalY(angle);
  std::vector<TCutLine> lines;
  for (int k = 0; k <= steps; ++k) {
    const double offset = -s / 2 + s * k / steps;
    // x - X = offset, and the signed distance from the hand = offset.
    lines.push_back({1, 0, -(x0 + offset)});
    lines.push_back({nx, ny, -(nx * x0 + ny * y0) - offset});
  }
  // Where both ramps are equal the minimum and maximum change sides.
  const double ex = 1 - nx, ey = -ny;
  lines.push_back({ex, ey, -(ex * x0 + ey * y0)});
  return lines;
}

void TArrow::Generate(double angle, const TTriangleSink& sink) const {
  if (fRect.IsEmpty()) return;
  const float l = static_cast<float>(fRect.Left), t = static_cast<float>(fRect.Top);
  const float r = static_cast<float>(fRect.Right), b = static_cast<float>(fRect.Bottom);
  const std::vector<TCutLine> lines = BendLines(angle);
  for (const TConvexPolygon& piece : CutByLines({{l, t}, {r, t}, {r, b}, {l, b}}, lines)) {
    std::vector<TEffVertex> corners;
    for (const TEffPoint& p : piece) corners.push_back({p.x, p.y, AlphaAt(p.x, p.y, angle)});
    for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
      const TEffTriangle triangle{corners[0], corners[k], corners[k + 1]};
      if (triangle[0].alpha <= 0 && triangle[1].alpha <= 0 && triangle[2].alpha <= 0) continue;
      sink(triangle);
    }
  }
}

}  // namespace zel
