#include "effects/roller.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "effects/card_drawing.h"

namespace zel {

namespace {

constexpr double kPi = std::numbers::pi;
// The flat parts of the sheet need no fine strips.
constexpr double kFlatStrip = 50;
constexpr float kMinBrightness = 50;
constexpr float kBrightnessRange = 205;
constexpr float kMaxRadius = 1000000;
// Beyond a few diameters the raised cylinder would only meet the depth
// limit.
constexpr float kMaxCurving = 4;

// The part of a convex polygon where (x, y) . d - offset lies on the kept
// side of the cut (>= cut when keepAbove).
std::vector<TFloatPoint> ClipHalfPlane(const std::vector<TFloatPoint>& polygon, TFloatPoint d, double cut,
                                       bool keepAbove) {
  std::vector<TFloatPoint> out;
  const auto side = [&](TFloatPoint p) {
    const double v = p.x * d.x + p.y * d.y - cut;
    return keepAbove ? v : -v;
  };
  for (size_t i = 0; i < polygon.size(); ++i) {
    const TFloatPoint a = polygon[i], b = polygon[(i + 1) % polygon.size()];
    const double sa = side(a), sb = side(b);
    if (sa >= 0) out.push_back(a);
    if ((sa >= 0) != (sb >= 0)) {
      const float t = static_cast<float>(sa / (sa - sb));
      out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
    }
  }
  return out;
}

// The cut distances (from the roll line) of the strips over [lo, hi]:
// every 50 pixels on the flat parts, every strip width on and near the
// cylinder,
// with cuts where the sheet leaves the plane, turns a quarter and leaves
// the cylinder, so each strip lies wholly on one side of those.
std::vector<double> StripCuts(double lo, double hi, double radius, double span, double width) {
  if (!(std::isfinite(lo) && std::isfinite(hi) && lo <= hi)) return {};
  std::vector<double> cuts{lo, hi};
  const double wound = span * radius;
  for (double c = 0; c > lo; c -= kFlatStrip) cuts.push_back(c);
  // Fine from a quarter round before the line on, where a raised
  // cylinder's page rises to it; the steps are whole multiples of the
  // width, so one of them is the line itself.
  const double rise = std::ceil(kPi / 2 * radius / width) * width;
  for (double c = std::max(-rise, std::floor(lo / width) * width); c < std::min(wound, hi); c += width)
    cuts.push_back(c);
  cuts.push_back(0);
  cuts.push_back(kPi / 2 * radius);
  for (double c = wound; c < hi; c += kFlatStrip) cuts.push_back(c);
  std::erase_if(cuts, [&](double c) { return c < lo || c > hi; });
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  return cuts;
}

}  // namespace

TFloatPoint RollDirectionVector(int32_t direction) {
  const float h = static_cast<float>(std::sqrt(0.5));
  switch (direction) {
    case 1: return {1, 0};
    case 2: return {-1, 0};
    case 3: return {0, -1};
    case 4: return {0, 1};
    case 5: return {h, h};
    case 6: return {h, -h};
    case 7: return {-h, h};
    case 8: return {-h, -h};
    default: return {1, 0};
  }
}

int32_t RollDirectionOf(int32_t effectClass, int32_t variant) noexcept {
  if (variant < 1 || variant > 8) return 0;
  // Variants 5 to 8 are 4 to 1 run backwards: the same direction.
  static constexpr int32_t kStraight[8] = {1, 4, 2, 3, 2, 3, 1, 4};
  static constexpr int32_t kDiagonal[8] = {5, 7, 8, 6, 8, 6, 5, 7};
  if (effectClass == 14) return kStraight[variant - 1];
  if (effectClass == 15) return kDiagonal[variant - 1];
  return 0;
}

float RollRadius(float diameter) {
  const float whole = std::round(diameter);
  if (!(whole >= 2)) return 2;
  // Finite, so the roll's positions stay numbers.
  return std::min(whole, kMaxRadius);
}

float RollStripWidth(float diameter) {
  const float whole = std::round(diameter);
  if (whole >= 100) return 8;
  return std::max(3.0f, std::floor(whole / 10));
}

double RollSpan(bool rollVariants) { return rollVariants ? 3 * kPi / 2 : kPi; }

TRoller3::TRoller3(const TRect& bounds, const TRollShape& shape)
    : fShape(shape), fViewHeight(static_cast<float>(bounds.Height())) {
  const float l = static_cast<float>(bounds.Left), t = static_cast<float>(bounds.Top);
  const float r = static_cast<float>(bounds.Right), b = static_cast<float>(bounds.Bottom);
  const TFloatPoint d = fShape.direction;
  const double corners[4] = {l * d.x + t * d.y, r * d.x + t * d.y, r * d.x + b * d.y, l * d.x + b * d.y};
  // The sheet's start edge (or corner) lies k R beyond the line at the
  // start, so nothing of it is seen yet; at the end the line has passed
  // the far edge.
  const double k = fShape.threeD ? kPi / 2 : 1;
  fStart = *std::min_element(corners, corners + 4) - k * fShape.radius;
  fEnd = *std::max_element(corners, corners + 4);
  fPosition = fStart;
}

double TRoller3::Distance(float x, float y) const {
  return x * fShape.direction.x + y * fShape.direction.y - fPosition;
}

double TRoller3::AngleAt(float x, float y) const {
  const double c = Distance(x, y);
  return c <= 0 ? 0 : std::min(c / fShape.radius, fShape.span);
}

double TRoller3::RaisedBy() const {
  if (!fShape.threeD || !(fShape.curving > 0)) return 0;
  const double settle = kPi / 2 * fShape.radius;
  const double left = std::clamp((fEnd - fPosition) / settle, 0.0, 1.0);
  return std::min<double>(fShape.curving, kMaxCurving) * 2 * fShape.radius * left;
}

TRollPoint TRoller3::Map(float x, float y) const {
  const double c = Distance(x, y);
  const double theta = AngleAt(x, y);
  const float brightness = kMinBrightness + static_cast<float>(std::abs(std::cos(theta))) * kBrightnessRange;
  const double raised = RaisedBy();
  if (c <= 0) {
    // Over a quarter of the cylinder's round before the line the page
    // rises to the raised cylinder, level at both ends of the rise.
    const double t = 1 + c / (kPi / 2 * fShape.radius);
    const double rise = t > 0 ? raised * t * t * (3 - 2 * t) : 0;
    return {{x, y, brightness}, {x, y, LimitedDepth(static_cast<float>(-rise), fViewHeight)}};
  }
  const double r = fShape.radius;
  const double rest = c - theta * r;  // past the winding's end
  const double along = r * std::sin(theta) + std::cos(theta) * rest;
  const double lift = r * (1 - std::cos(theta)) + std::sin(theta) * rest;
  const TFloatPoint d = fShape.direction;
  const double moved = along - c;
  // Wound three quarters round, the rest of the sheet heads down; it
  // stops at the slide's plane instead of passing through the picture.
  const float z = fShape.threeD ? LimitedDepth(static_cast<float>(-std::max(lift, 0.0) - raised), fViewHeight) : 0;
  return {{x, y, brightness}, {static_cast<float>(x + d.x * moved), static_cast<float>(y + d.y * moved), z}};
}

int TRoller3::GenerateStrips(const TRect& clip, const TStripSink& sink) const {
  if (clip.IsEmpty()) return 0;
  const float l = static_cast<float>(clip.Left), t = static_cast<float>(clip.Top);
  const float r = static_cast<float>(clip.Right), b = static_cast<float>(clip.Bottom);
  const std::vector<TFloatPoint> sheet{{l, t}, {r, t}, {r, b}, {l, b}};
  double lo = Distance(l, t), hi = lo;
  for (const TFloatPoint& p : sheet) {
    lo = std::min(lo, Distance(p.x, p.y));
    hi = std::max(hi, Distance(p.x, p.y));
  }
  // Only the sheet's own extent is cut, however large the cylinder.
  const std::vector<double> cuts = StripCuts(lo, hi, fShape.radius, fShape.span, fShape.stripWidth);
  int strips = 0;
  std::vector<TRollPoint> mapped;
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    std::vector<TFloatPoint> band = ClipHalfPlane(sheet, fShape.direction, cuts[i] + fPosition, true);
    band = ClipHalfPlane(band, fShape.direction, cuts[i + 1] + fPosition, false);
    if (band.size() < 3) continue;
    mapped.clear();
    for (const TFloatPoint& p : band) mapped.push_back(Map(p.x, p.y));
    const double middle = (cuts[i] + cuts[i + 1]) / 2;
    const bool back = middle > 0 && std::min(middle / fShape.radius, fShape.span) > kPi / 2;
    sink(mapped, back);
    ++strips;
  }
  return strips;
}

}  // namespace zel
