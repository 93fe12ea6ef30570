#include "effects/broom.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "effects/sweep_curve.h"

namespace zel {

namespace {

constexpr int kSamples = 1000;
constexpr int kCoarseStep = 10;
constexpr double kSampleAngle = 2 * std::numbers::pi / kSamples;

}  // namespace

TBroom::TBroom(const TRect& rect, float softWidth, float offset)
    : fRect(rect), fSoftWidth(softWidth > 0 ? softWidth : 0), fOffset(offset > 0 ? offset : 0) {}

double TBroom::SoftAngle() const {
  // 2 arccot(2D / s), written so that s = 0 gives 0 and D = 0 no division.
  return 2 * std::atan2(static_cast<double>(fSoftWidth), 2 * SoftDistance());
}

float TBroom::Radius() const {
  const double reach = Width() + Height() + fOffset;
  const TEffPoint pivot = Pivot();
  double farthest = 0;
  for (const double x : {Left(), Left() + Width()})
    for (const double y : {Top(), Top() + Height()})
      farthest = std::max(farthest, std::hypot(x - pivot.x, y - pivot.y));
  // The fan's chords cut inside the circle by at most half a coarse step.
  const double covering = farthest / std::cos(kCoarseStep * kSampleAngle / 2) + 1;
  return static_cast<float>(std::max(reach, covering));
}

float TBroom::AlphaAt(double angle, double phi) const {
  if (angle < phi) return 0;
  const double soft = SoftAngle();
  if (angle >= phi + soft) return 255;
  return SweepCurve(static_cast<int>(std::lround((angle - phi) * 255 / soft)));
}

std::vector<TBroom::TFanEdge> TBroom::FanEdges(double phi) const {
  const double first = FirstSampleAngle(), soft = SoftAngle();
  const auto sample = [&](int i) { return first + i * kSampleAngle; };
  std::vector<TFanEdge> edges;
  // A hard edge at phi: transparent up to it, opaque from it, with no
  // sample in between.
  const auto add = [&](double angle) {
    if (soft <= 0 && angle == phi) edges.push_back({angle, 0});
    edges.push_back({angle, AlphaAt(angle, phi)});
  };
  for (int i = 0; i < kSamples;) {
    int next = std::min(i + kCoarseStep, kSamples);
    if (sample(next) >= phi && sample(i) <= phi + soft) next = i + 1;
    add(sample(i));
    if (phi > sample(i) && phi < sample(next)) add(phi);
    if (soft > 0 && phi + soft > sample(i) && phi + soft < sample(next)) add(phi + soft);
    i = next;
  }
  add(sample(kSamples));
  return edges;
}

void TBroom::Generate(double phi, const TTriangleSink& sink) const {
  const TEffPoint pivot = Pivot();
  const double radius = Radius();
  const auto at = [&](const TFanEdge& edge) {
    return TEffVertex{static_cast<float>(pivot.x + radius * std::sin(edge.angle)),
                      static_cast<float>(pivot.y - radius * std::cos(edge.angle)), edge.alpha};
  };
  const std::vector<TFanEdge> edges = FanEdges(phi);
  for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
    // Two edges at one angle (the hard edge) enclose nothing.
    if (!(edges[k + 1].angle > edges[k].angle)) continue;
    const TEffVertex a = at(edges[k]), b = at(edges[k + 1]);
    sink({TEffVertex{pivot.x, pivot.y, (a.alpha + b.alpha) / 2}, a, b});
  }
}

}  // namespace zel
