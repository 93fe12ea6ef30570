// The page roll: directions, radius, strips and span from the parameters,
// where the cylinder puts the sheet's points and how bright they are, the
// roll line's travel, the bound on the strips, and what the effect draws
// on a tile grid.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "effects/roll_effect.h"
#include "effects/roller.h"
#include "effects/transition_catalogue.h"
#include "recording_3d_tiles.h"

namespace zel {
namespace {

using testing_support::TRecordedBatch;
using testing_support::TRecording3DController;

constexpr double kPi = std::numbers::pi;
const TRect kView{0, 0, 200, 100};

TRollShape Shape(int direction, float diameter, bool variants, bool threeD) {
  return {RollDirectionVector(direction), RollRadius(diameter), RollSpan(variants), RollStripWidth(diameter), threeD};
}

// Every mapped point of the sheet's strips.
std::vector<TRollPoint> StripPoints(const TRoller3& roller, const TRect& sheet) {
  std::vector<TRollPoint> points;
  roller.GenerateStrips(sheet, [&](std::span<const TRollPoint> polygon, bool) {
    points.insert(points.end(), polygon.begin(), polygon.end());
  });
  return points;
}

TEST(RollParameters, ClassesAndVariantsGiveTheirDirections) {
  const int straight[8] = {1, 4, 2, 3, 2, 3, 1, 4};
  const int diagonal[8] = {5, 7, 8, 6, 8, 6, 5, 7};
  for (int v = 1; v <= 8; ++v) {
    EXPECT_EQ(RollDirectionOf(14, v), straight[v - 1]) << v;
    EXPECT_EQ(RollDirectionOf(15, v), diagonal[v - 1]) << v;
  }
  EXPECT_EQ(RollDirectionOf(14, 0), 0);
  EXPECT_EQ(RollDirectionOf(15, 9), 0);
  EXPECT_EQ(RollDirectionOf(16, 1), 0);
  for (int d = 1; d <= 8; ++d) {
    const TFloatPoint v = RollDirectionVector(d);
    EXPECT_NEAR(std::hypot(v.x, v.y), 1, 1e-6) << d;
  }
  // 5 runs down-right, 8 up-left.
  EXPECT_GT(RollDirectionVector(5).x, 0);
  EXPECT_GT(RollDirectionVector(5).y, 0);
  EXPECT_LT(RollDirectionVector(8).y, 0);
}

TEST(RollParameters, RadiusStripWidthAndSpan) {
  EXPECT_EQ(RollRadius(1), 2);
  EXPECT_EQ(RollRadius(std::numeric_limits<float>::quiet_NaN()), 2);
  EXPECT_EQ(RollRadius(150), 150);
  EXPECT_TRUE(std::isfinite(RollRadius(std::numeric_limits<float>::infinity())));
  EXPECT_EQ(RollStripWidth(150), 8);
  EXPECT_EQ(RollStripWidth(100), 8);
  EXPECT_EQ(RollStripWidth(99), 9);
  EXPECT_EQ(RollStripWidth(40), 4);
  EXPECT_EQ(RollStripWidth(1), 3);
  EXPECT_DOUBLE_EQ(RollSpan(false), kPi);
  // With the roll variants three quarters, never a whole turn.
  EXPECT_DOUBLE_EQ(RollSpan(true), 3 * kPi / 2);
}

TEST(Roller, PointsPastTheLineWindOntoTheCylinderAndFoldBack) {
  TRoller3 roller(kView, Shape(1, 20, false, false));
  roller.SetPosition(80);
  // Before the line the sheet lies flat at full brightness.
  TRollPoint p = roller.Map(50, 30);
  EXPECT_EQ(p.dest, (TEffPoint3D{50, 30, 0}));
  EXPECT_EQ(p.source.brightness, 255);
  // A third of a turn on: R sin(theta) past the line, shaded by cos.
  const double theta = kPi / 3;
  const float c = static_cast<float>(20 * theta);
  p = roller.Map(80 + c, 30);
  EXPECT_NEAR(p.dest.x, 80 + 20 * std::sin(theta), 1e-3);
  EXPECT_EQ(p.dest.y, 30);
  EXPECT_NEAR(p.source.brightness, 50 + std::abs(std::cos(theta)) * 205, 1e-3);
  EXPECT_NEAR(roller.AngleAt(80 + c, 30), theta, 1e-6);
  // Past the half turn the sheet lies folded back over the flat part.
  const float past = static_cast<float>(20 * kPi) + 30;
  p = roller.Map(80 + past, 30);
  EXPECT_NEAR(p.dest.x, 80 - 30, 1e-3);
  EXPECT_NEAR(p.source.brightness, 255, 1e-3);
  EXPECT_EQ(p.source.x, 80 + past);
}

TEST(Roller, InThreeDTheSheetLiftsTowardsTheViewerButNotPastTheEye) {
  TRoller3 small(kView, Shape(1, 10, false, true));
  small.SetPosition(50);
  EXPECT_NEAR(small.Map(50 + static_cast<float>(10 * kPi / 2), 0).dest.z, -10, 1e-3);
  EXPECT_NEAR(small.Map(50 + static_cast<float>(10 * kPi), 0).dest.z, -20, 1e-3);
  // A cylinder larger than the view's height would lift the sheet behind
  // the eye.
  TRoller3 large(kView, Shape(1, 150, false, true));
  large.SetPosition(0);
  for (const TRollPoint& p : StripPoints(large, kView)) EXPECT_GE(p.dest.z, -90.0f);
  // Three quarters round the rest heads down, but never through the
  // picture's plane.
  TRoller3 tight(kView, Shape(1, 10, true, true));
  tight.SetPosition(-50);
  const TRollPoint tail = tight.Map(150, 50);
  EXPECT_EQ(tail.dest.z, 0);
  EXPECT_NEAR(tail.dest.x, -50 - 10, 1e-3);
  for (const TRollPoint& p : StripPoints(tight, kView)) EXPECT_LE(p.dest.z, 0);
}

TEST(Roller, TheCurvingRaisesTheCylinderWithThePageRisingSmoothlyToIt) {
  TRollShape shape = Shape(1, 20, false, true);
  shape.curving = 0.25f;
  TRoller3 roller(kView, shape);
  roller.SetPosition(100);
  const float raised = 0.25f * 2 * 20;
  EXPECT_NEAR(roller.Map(100.01f, 50).dest.z, -raised, 0.05);
  EXPECT_NEAR(roller.Map(99.99f, 50).dest.z, -raised, 0.05);
  // Level far before the line, rising towards it.
  EXPECT_EQ(roller.Map(20, 50).dest.z, 0);
  EXPECT_LT(roller.Map(95, 50).dest.z, roller.Map(85, 50).dest.z);
  EXPECT_LT(roller.Map(85, 50).dest.z, 0);
  // Without curving the page lies in the plane.
  shape.curving = 0;
  TRoller3 level(kView, shape);
  level.SetPosition(100);
  EXPECT_EQ(level.Map(95, 50).dest.z, 0);
  // At the end the sheet lies flat again however curved.
  shape.curving = 2;
  TRoller3 ending(kView, shape);
  ending.SetPosition(ending.EndPosition());
  for (const TRollPoint& p : StripPoints(ending, kView)) EXPECT_EQ(p.dest.z, 0);
}

TEST(Roller, TheLineTravelsFromBeyondTheStartEdgeToTheFarEdge) {
  TRoller3 flat(kView, Shape(1, 20, false, false));
  EXPECT_EQ(flat.StartPosition(), -20);
  EXPECT_EQ(flat.EndPosition(), 200);
  TRoller3 deep(kView, Shape(1, 20, false, true));
  EXPECT_NEAR(deep.StartPosition(), -20 * kPi / 2, 1e-4);
  TRoller3 up(kView, Shape(3, 20, false, false));
  EXPECT_EQ(up.StartPosition(), -100 - 20);  // from the bottom edge
  EXPECT_EQ(up.EndPosition(), 0);
  // Diagonally on a wide sheet too, the start leaves no part of it flat
  // and the end leaves all of it flat.
  const TRect wide{0, 0, 400, 100};
  for (const int direction : {5, 6, 7, 8}) {
    TRoller3 roller(wide, Shape(direction, 20, false, false));
    for (const TFloatPoint corner : {TFloatPoint{0, 0}, {400, 0}, {400, 100}, {0, 100}}) {
      EXPECT_GT(roller.AngleAt(corner.x, corner.y), 0) << direction;
      roller.SetPosition(roller.EndPosition());
      EXPECT_EQ(roller.AngleAt(corner.x, corner.y), 0) << direction;
      roller.SetPosition(roller.StartPosition());
    }
  }
}

TEST(Roller, StripsAreFineOnTheCylinderAndBoundedByTheSheet) {
  TRoller3 roller(kView, Shape(1, 40, false, false));
  roller.SetPosition(60);
  std::vector<std::pair<float, float>> spans;
  int backs = 0;
  const int count = roller.GenerateStrips(kView, [&](std::span<const TRollPoint> polygon, bool back) {
    float lo = 1e9f, hi = -1e9f;
    for (const TRollPoint& p : polygon) lo = std::min(lo, p.source.x), hi = std::max(hi, p.source.x);
    spans.push_back({lo, hi});
    // The back is exactly what lies beyond the quarter turn.
    EXPECT_EQ(back, roller.AngleAt((lo + hi) / 2, 50) > kPi / 2) << lo << " " << hi;
    backs += back ? 1 : 0;
  });
  EXPECT_EQ(count, static_cast<int>(spans.size()));
  EXPECT_GT(backs, 0);
  for (const auto& [lo, hi] : spans) {
    if (lo >= 60 && hi <= 60 + 40 * kPi) {
      EXPECT_LE(hi - lo, 4 + 1e-3);
    }
    EXPECT_LE(hi - lo, 50 + 1e-3);
  }
  // A huge cylinder is cut only where the sheet is.
  TRoller3 huge(kView, Shape(1, 1e9f, false, false));
  huge.SetPosition(100);
  EXPECT_LE(huge.GenerateStrips(kView, [](std::span<const TRollPoint>, bool) {}), 200 / 8 + 3);
}

TEST(RollEffect, AtTheEndsTheSheetIsAllRolledOffOrAllFlat) {
  TEffectParams params;
  params.rollDiameter = 20;
  for (const int variant : {1, 3, 5, 8}) {
    TRollEffect2 roll(15, variant, params);
    EXPECT_EQ(roll.Reverse(), variant > 4);
    const TRoller3 at0 = roll.RollerAt(kView, 0), at1 = roll.RollerAt(kView, 1);
    const TRoller3& flat = roll.Reverse() ? at0 : at1;
    const TRoller3& gone = roll.Reverse() ? at1 : at0;
    for (const TRollPoint& p : StripPoints(flat, kView)) {
      EXPECT_EQ(p.dest, (TEffPoint3D{p.source.x, p.source.y, 0})) << variant;
      EXPECT_EQ(p.source.brightness, 255) << variant;
    }
    for (const TRollPoint& p : StripPoints(gone, kView)) {
      // Wound off: seen nowhere inside the view but on its border.
      const bool inside = p.dest.x > 0.5f && p.dest.x < 199.5f && p.dest.y > 0.5f && p.dest.y < 99.5f;
      EXPECT_FALSE(inside) << variant << " " << p.dest.x << " " << p.dest.y;
    }
  }
}

TEST(RollEffect, DrawsTheFrontsThenTheBacksCellByCellFromTheStartSide) {
  TEffectParams params;
  params.rollDiameter = 30;
  params.rollUseBackColor = true;
  params.rollBackColor = {200, 100, 50};
  TRollEffect2 roll(14, 3, params);  // direction 2: from the right
  TRecording3DController controller(kView, 2, 1);
  roll.DrawGeometry(controller, 0.5);
  const std::vector<TRecordedBatch>& b = controller.batches;
  ASSERT_GE(b.size(), 3u);
  EXPECT_EQ(b[0].column, 1);  // the right cell first
  bool sawBack = false;
  for (const TRecordedBatch& batch : b) {
    if (batch.textured) {
      EXPECT_FALSE(sawBack) << "a front after a back";
      EXPECT_TRUE(batch.fullModulation);
      continue;
    }
    sawBack = true;
    ASSERT_FALSE(batch.coloured.empty());
    // The back colour shaded by the brightness of each vertex.
    const TEffColours& colours = batch.coloured[0];
    const uint32_t red = (colours[0] >> 16) & 0xFF, green = (colours[0] >> 8) & 0xFF, blue = colours[0] & 0xFF;
    EXPECT_EQ(colours[0] >> 24, 255u);
    EXPECT_LE(red, 200u);
    EXPECT_NEAR(static_cast<double>(red) / 200, static_cast<double>(green) / 100, 0.02);
    EXPECT_NEAR(static_cast<double>(red) / 200, static_cast<double>(blue) / 50, 0.03);
  }
  EXPECT_TRUE(sawBack);
}

TEST(RollCatalogue, TheDiameterIsScaledAndMissingVariantsAreCrossFades) {
  TEffectParams params;
  params.rollDiameter = 0.2f;
  auto made = MakeTransition(kView, 14, 6, nullptr, params, 1000);
  auto* roll = dynamic_cast<TRollEffect2*>(made.get());
  ASSERT_NE(roll, nullptr);
  EXPECT_EQ(roll->Direction(), 3);
  EXPECT_TRUE(roll->Reverse());
  EXPECT_TRUE(roll->EdgeRepeat());
  EXPECT_EQ(roll->RollerAt(kView, 0).Shape().radius, 40);
  for (const int variant : {0, 9, 16}) {
    made = MakeTransition(kView, 15, variant, nullptr, params, 1000);
    EXPECT_EQ(dynamic_cast<TRollEffect2*>(made.get()), nullptr) << variant;
    EXPECT_NE(made, nullptr);
  }
}

}  // namespace
}  // namespace zel
