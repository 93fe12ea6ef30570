// The clock sweep's and the broom's geometry, recorded per tile without a
// drawer: the S-curve, the convex cuts, the arrow's mask and the triangles
// that carry it, the eight brooms' pivots and angles, their fans, and the
// catalogue's variants.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <vector>

#include "effects/arrow.h"
#include "effects/broom_effect.h"
#include "effects/broom_kinds.h"
#include "effects/clock_effect.h"
#include "effects/convex_cut.h"
#include "effects/flat_filter.h"
#include "effects/sweep_catalogue.h"
#include "effects/sweep_curve.h"
#include "effects/tile_batch.h"

namespace zel {
namespace {

constexpr double kPi = std::numbers::pi;
const TRect kRect{0, 0, 400, 200};

class TTriangleTile : public TEffTile {
 public:
  using TEffTile::TEffTile;
  void BeginTriangles(bool, bool) override {
    EXPECT_FALSE(open);
    open = true;
  }
  void AddTriangle(const TEffTriangle& vertices) override {
    EXPECT_TRUE(open);
    triangles.push_back(vertices);
  }
  void AddColouredTriangle(const std::array<TEffPoint, 3>&, const TEffColours&) override { ADD_FAILURE(); }
  void AddMappedTriangle(const std::array<TEffSourcePoint, 3>&, const std::array<TEffPoint, 3>&) override {
    ADD_FAILURE();
  }
  void AddColouredTriangle3D(const std::array<TEffPoint3D, 3>&, const TEffColours&) override { ADD_FAILURE(); }
  void AddMappedTriangle3D(const std::array<TEffSourcePoint, 3>&, const std::array<TEffPoint3D, 3>&) override {
    ADD_FAILURE();
  }
  void EndTriangles() override {
    EXPECT_TRUE(open);
    open = false;
    ++batches;
  }

  bool open = false;
  int batches = 0;
  std::vector<TEffTriangle> triangles;
};

// One cell over a screen larger than the rectangle, as the GL drawer has.
class TOneCellController : public TEffController {
 public:
  explicit TOneCellController(const TRect& screen) {
    const float xs[2] = {static_cast<float>(screen.Left), static_cast<float>(screen.Right)};
    const float ys[2] = {static_cast<float>(screen.Top), static_cast<float>(screen.Bottom)};
    SetGrid(xs, ys);
  }
  TTriangleTile& Cell() { return static_cast<TTriangleTile&>(Tile(0, 0)); }

 protected:
  std::unique_ptr<TEffTile> CreateTile(const TRect& rect, int column, int row) override {
    return std::make_unique<TTriangleTile>(*this, rect, column, row);
  }
};

// The alpha at a point interpolated inside the triangle holding it; none
// when no triangle holds it.
std::optional<double> InterpolatedAlpha(const std::vector<TEffTriangle>& triangles, double x, double y) {
  for (const TEffTriangle& t : triangles) {
    const double det = (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y);
    if (det == 0) continue;
    const double u = ((x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (y - t[0].y)) / det;
    const double v = ((t[1].x - t[0].x) * (y - t[0].y) - (x - t[0].x) * (t[1].y - t[0].y)) / det;
    if (u < -1e-6 || v < -1e-6 || u + v > 1 + 1e-6) continue;
    return t[0].alpha + u * (t[1].alpha - t[0].alpha) + v * (t[2].alpha - t[0].alpha);
  }
  return std::nullopt;
}

std::vector<TEffTriangle> ArrowTriangles(const TArrow& arrow, double angle) {
  std::vector<TEffTriangle> triangles;
  arrow.Generate(angle, [&](const TEffTriangle& t) { triangles.push_back(t); });
  return triangles;
}

double PolygonArea(const TConvexPolygon& p) {
  double twice = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const TEffPoint& a = p[i];
    const TEffPoint& b = p[(i + 1) % p.size()];
    twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  return std::fabs(twice) / 2;
}

// The angle of a point seen from a pivot, clockwise from straight up, in
// [0, 2 pi).
double AngleFrom(TEffPoint pivot, double x, double y) {
  const double a = std::atan2(x - pivot.x, -(y - pivot.y));
  return a < 0 ? a + 2 * kPi : a;
}

// ---------------------------------------------------------------------------

TEST(SweepCurve, RisesFromZeroToFullPointSymmetrically) {
  EXPECT_EQ(SweepCurve(0), 0);
  EXPECT_EQ(SweepCurve(255), 255);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(SweepCurve(i), (i * i) / 128) << i;
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(SweepCurve(i) + SweepCurve(255 - i), 255) << i;
    if (i > 0) {
      EXPECT_GE(SweepCurve(i), SweepCurve(i - 1)) << i;
    }
  }
  // Outside the table and for ramps beyond either end, the nearer end.
  EXPECT_EQ(SweepCurve(-5), 0);
  EXPECT_EQ(SweepCurve(900), 255);
  EXPECT_FLOAT_EQ(SweepCurveOfRamp(-1e9), 0);
  EXPECT_FLOAT_EQ(SweepCurveOfRamp(1e9), 255);
  EXPECT_FLOAT_EQ(SweepCurveOfRamp(std::nan("")), 0);
  // Between the steps linearly, and as symmetric as the table.
  EXPECT_FLOAT_EQ(SweepCurveOfRamp(99.5), (SweepCurve(99) + SweepCurve(100)) / 2.0f);
  for (double ramp = 0.25; ramp < 255; ramp += 3.7)
    EXPECT_NEAR(SweepCurveOfRamp(ramp) + SweepCurveOfRamp(255 - ramp), 255, 1e-3);
}

TEST(ConvexCut, PartsShareTheCutAndKeepTheArea) {
  const TConvexPolygon square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  TConvexPolygon negative, positive;
  // x + y = 5 cuts the corner at the origin off.
  CutConvex(square, {1, 1, -5}, negative, positive);
  EXPECT_NEAR(PolygonArea(negative), 12.5, 1e-4);
  EXPECT_NEAR(PolygonArea(negative) + PolygonArea(positive), PolygonArea(square), 1e-3);
  // A line that misses the polygon leaves it whole on one side.
  CutConvex(square, {1, 0, 20}, negative, positive);
  EXPECT_TRUE(negative.empty());
  EXPECT_EQ(positive.size(), square.size());
  // A line along an edge cuts nothing off.
  CutConvex(square, {1, 0, 0}, negative, positive);
  EXPECT_TRUE(negative.empty());
  EXPECT_EQ(positive.size(), square.size());
  // Cut by a grid of lines, the pieces tile the square; a line of no
  // length is skipped.
  const TCutLine lines[] = {{1, 0, -3}, {0, 1, -7}, {0, 0, 4}, {1, -1, 0}};
  double area = 0;
  const auto pieces = CutByLines(square, lines);
  for (const TConvexPolygon& piece : pieces) area += PolygonArea(piece);
  EXPECT_NEAR(area, 100, 1e-3);
  EXPECT_EQ(pieces.size(), 7u);
}

// ---------------------------------------------------------------------------

TEST(Arrow, ShowsTheSectorSweptClockwiseFromStraightUp) {
  const TArrow arrow(kRect, 200, 100, 10);
  // Probes well away from both rays.
  const double quarter = kPi / 2;
  EXPECT_FLOAT_EQ(arrow.AlphaAt(300, 50, quarter), 255);  // top right
  EXPECT_FLOAT_EQ(arrow.AlphaAt(100, 50, quarter), 0);
  EXPECT_FLOAT_EQ(arrow.AlphaAt(300, 150, quarter), 0);
  EXPECT_FLOAT_EQ(arrow.AlphaAt(100, 150, quarter), 0);
  // Three quarters: all but the top left.
  EXPECT_FLOAT_EQ(arrow.AlphaAt(100, 150, 3 * quarter), 255);
  EXPECT_FLOAT_EQ(arrow.AlphaAt(300, 150, 3 * quarter), 255);
  EXPECT_FLOAT_EQ(arrow.AlphaAt(100, 50, 3 * quarter), 0);
  // Half way along the hand's soft edge the S-curve is at its middle.
  EXPECT_NEAR(arrow.AlphaAt(300, 100, quarter), 127.5, 0.1);
}

TEST(Arrow, HandStraightUpOrDownNeedsNoSlopeAndFlipsNoHalf) {
  for (const float soft : {0.0f, 10.0f}) {
    const TArrow arrow(kRect, 200, 100, soft);
    for (const double y : {5.0, 100.0, 195.0}) {
      // Nothing at the start, the right half at a half turn, all at the end.
      EXPECT_FLOAT_EQ(arrow.AlphaAt(20, y, 0), 0) << soft;
      EXPECT_FLOAT_EQ(arrow.AlphaAt(380, y, 0), 0) << soft;
      EXPECT_FLOAT_EQ(arrow.AlphaAt(380, y, kPi), 255) << soft;
      EXPECT_FLOAT_EQ(arrow.AlphaAt(20, y, kPi), 0) << soft;
      EXPECT_FLOAT_EQ(arrow.AlphaAt(20, y, 2 * kPi), 255) << soft;
      EXPECT_FLOAT_EQ(arrow.AlphaAt(380, y, 2 * kPi), 255) << soft;
    }
  }
}

TEST(Arrow, NoSeamAlongTheStartAtEitherEndAndNoJumpAtAHalfTurn) {
  const TArrow arrow(kRect, 200, 100, 20);
  // On the start line itself both ramps are at their middle: the blend
  // makes nothing of them at the start and everything at the end.
  for (const double y : {10.0, 190.0}) {
    EXPECT_FLOAT_EQ(arrow.AlphaAt(200, y, 0), 0);
    EXPECT_FLOAT_EQ(arrow.AlphaAt(200, y, 2 * kPi), 255);
  }
  // Across a half turn the mask changes only as much as the hand moves.
  for (const double x : {195.0, 200.0, 205.0}) {
    for (const double y : {20.0, 180.0}) {
      EXPECT_NEAR(arrow.AlphaAt(x, y, kPi - 1e-4), arrow.AlphaAt(x, y, kPi + 1e-4), 1) << x << " " << y;
      EXPECT_NEAR(arrow.AlphaAt(x, y, 0.9 * kPi - 1e-5), arrow.AlphaAt(x, y, 0.9 * kPi + 1e-5), 1);
      EXPECT_NEAR(arrow.AlphaAt(x, y, 1.1 * kPi - 1e-5), arrow.AlphaAt(x, y, 1.1 * kPi + 1e-5), 1);
    }
  }
}

TEST(Arrow, TrianglesCarryTheMaskOverTheRectangle) {
  for (const double angle : {0.3, kPi / 2, 2.0, kPi, 4.0, 5.9}) {
    const TArrow arrow(kRect, 200, 100, 16);
    const auto triangles = ArrowTriangles(arrow, angle);
    for (const TEffTriangle& t : triangles) {
      for (const TEffVertex& v : t) {
        EXPECT_GE(v.x, kRect.Left - 1e-3);
        EXPECT_LE(v.x, kRect.Right + 1e-3);
        EXPECT_FLOAT_EQ(v.alpha, arrow.AlphaAt(v.x, v.y, angle));
      }
    }
    // Sampled between the vertices, the piecewise linear mask stays close
    // to the curve; where nothing is drawn the mask is transparent. Where
    // both soft edges overlap, by the centre, the blend of the two curves
    // is followed more loosely.
    for (double x = 3.3; x < 400; x += 7.9) {
      for (double y = 2.1; y < 200; y += 6.7) {
        const double handDistance = -(x - 200) * std::cos(angle) - (y - 100) * std::sin(angle);
        const bool overlap = std::fabs(x - 200) < 8 && std::fabs(handDistance) < 8;
        const auto drawn = InterpolatedAlpha(triangles, x, y);
        EXPECT_NEAR(drawn.value_or(0), arrow.AlphaAt(x, y, angle), overlap ? 40 : 4) << angle << " " << x << " " << y;
      }
    }
  }
}

TEST(ClockEffect, SweepsOnTheMultiTileMirroredWhenReversedAndPlacedOnTheTarget) {
  const TRect screen{0, 0, 800, 400};
  for (const bool reverse : {false, true}) {
    TClockEffect clock(kRect, 0, 0.5f, 0.5f, reverse);
    EXPECT_FLOAT_EQ(clock.Arrow().CentreX(), 200);
    EXPECT_FLOAT_EQ(clock.Arrow().CentreY(), 100);
    TOneCellController controller(screen);
    clock.DrawGeometry(controller, 0.25);
    TTriangleTile& cell = controller.Cell();
    EXPECT_EQ(cell.batches, 1);
    // A quarter turn: the top quadrant on the sweep's side.
    const double side = reverse ? 100 : 300;
    EXPECT_NEAR(InterpolatedAlpha(cell.triangles, side, 50).value_or(0), 255, 1e-3);
    EXPECT_NEAR(InterpolatedAlpha(cell.triangles, 400 - side, 50).value_or(0), 0, 1e-3);
    EXPECT_NEAR(InterpolatedAlpha(cell.triangles, side, 150).value_or(0), 0, 1e-3);
  }
  // Drawn over a target twice the size, the quadrant doubles with it.
  TClockEffect clock(kRect, 0, 0.5f, 0.5f, false);
  clock.SetTargetRect(screen);
  TOneCellController controller(screen);
  clock.DrawGeometry(controller, 0.25);
  EXPECT_NEAR(InterpolatedAlpha(controller.Cell().triangles, 700, 50).value_or(0), 255, 1e-3);
  EXPECT_NEAR(InterpolatedAlpha(controller.Cell().triangles, 700, 300).value_or(0), 0, 1e-3);
}

// ---------------------------------------------------------------------------

TEST(Broom, PivotsOnTheSidesAndCornersAtTheirOffset) {
  const float b = 30;
  const float l = 0, t = 0, r = 400, bt = 200, mx = 200, my = 100;
  const TEffPoint expected[8] = {{mx, t - b},    {r + b, my},     {mx, bt + b},    {l - b, my},
                                 {r + b, t - b}, {r + b, bt + b}, {l - b, bt + b}, {l - b, t - b}};
  for (int direction = 1; direction <= 8; ++direction) {
    const auto broom = MakeBroom(direction, kRect, 10, b);
    ASSERT_NE(broom, nullptr);
    EXPECT_EQ(broom->Pivot(), expected[direction - 1]) << direction;
    const auto flush = MakeBroom(direction, kRect, 10, 0);
    const auto negative = MakeBroom(direction, kRect, 10, -40);
    EXPECT_EQ(negative->Pivot(), flush->Pivot()) << direction;
  }
  EXPECT_EQ(MakeBroom(0, kRect, 10, b), nullptr);
  EXPECT_EQ(MakeBroom(9, kRect, 10, b), nullptr);
}

TEST(Broom, TurnsFromJustBeforeTheRectangleToJustPastIt) {
  for (const float offset : {0.0f, 30.0f, 500.0f}) {
    for (int direction = 1; direction <= 8; ++direction) {
      const auto broom = MakeBroom(direction, kRect, 12, offset);
      const TEffPoint pivot = broom->Pivot();
      EXPECT_LT(broom->StartAngle(), broom->EndAngle());
      // Probes just inside the corners: untouched at the start, passed at
      // the end, and within the fan's reach.
      for (const double x : {1.0, 399.0}) {
        for (const double y : {1.0, 199.0}) {
          double angle = AngleFrom(pivot, x, y);
          if (angle < broom->StartAngle()) angle += 2 * kPi;
          EXPECT_FLOAT_EQ(broom->AlphaAt(angle, broom->StartAngle()), 255) << direction << " " << x << " " << y;
          EXPECT_FLOAT_EQ(broom->AlphaAt(angle, broom->EndAngle()), 0) << direction << " " << x << " " << y;
          EXPECT_LT(std::hypot(x - pivot.x, y - pivot.y), broom->Radius() * std::cos(kPi / 100));
        }
      }
    }
  }
}

TEST(Broom, WithoutSoftWidthTheEdgeIsHardAndExact) {
  const auto broom = MakeBroom(1, kRect, 0, 0);
  EXPECT_EQ(broom->SoftAngle(), 0);
  const double phi = 2.0;
  EXPECT_FLOAT_EQ(broom->AlphaAt(phi - 1e-9, phi), 0);
  EXPECT_FLOAT_EQ(broom->AlphaAt(phi, phi), 255);
  std::vector<TEffTriangle> fan;
  broom->Generate(phi, [&](const TEffTriangle& t) { fan.push_back(t); });
  bool edgeMet = false;
  for (const TEffTriangle& t : fan) {
    // Every outer corner is clear or opaque, never half.
    for (int i = 1; i < 3; ++i) {
      EXPECT_TRUE(t[i].alpha == 0 || t[i].alpha == 255);
      edgeMet = edgeMet || std::fabs(AngleFrom(broom->Pivot(), t[i].x, t[i].y) - phi) < 1e-5;
    }
    // A triangle never spans the edge.
    EXPECT_EQ(t[1].alpha, t[2].alpha);
  }
  EXPECT_TRUE(edgeMet);
}

TEST(Broom, SoftBandFollowsTheEdgeOnFinerSamples) {
  const auto broom = MakeBroom(4, kRect, 40, 20);
  const double soft = broom->SoftAngle();
  ASSERT_GT(soft, 0);
  const double phi = 1.0;
  std::vector<TEffTriangle> fan;
  broom->Generate(phi, [&](const TEffTriangle& t) { fan.push_back(t); });
  double widest = 0, widestInBand = 0;
  for (const TEffTriangle& t : fan) {
    const double a1 = AngleFrom(broom->Pivot(), t[1].x, t[1].y), a2 = AngleFrom(broom->Pivot(), t[2].x, t[2].y);
    const double width = std::fabs(a2 - a1) > kPi ? 2 * kPi - std::fabs(a2 - a1) : std::fabs(a2 - a1);
    widest = std::max(widest, width);
    if (std::max(a1, a2) > phi && std::min(a1, a2) < phi + soft) widestInBand = std::max(widestInBand, width);
    EXPECT_FLOAT_EQ(t[0].alpha, (t[1].alpha + t[2].alpha) / 2);
  }
  EXPECT_NEAR(widest, 10 * 2 * kPi / 1000, 1e-4);
  EXPECT_LE(widestInBand, 2 * kPi / 1000 + 1e-4);
  // Inside the band the S-curve, rising with the angle.
  EXPECT_LT(broom->AlphaAt(phi + soft / 4, phi), broom->AlphaAt(phi + soft * 3 / 4, phi));
  EXPECT_NEAR(broom->AlphaAt(phi + soft / 2, phi), 128, 2);
}

TEST(BroomEffect, ShowsTheAnglesPassedAndRunsBackwardsReversed) {
  const TRect screen{-100, -100, 500, 300};
  TBroomEffect forward(kRect, 0, 0, 1, false);
  TOneCellController controller(screen);
  // Half way the edge points straight down from the top middle: the right
  // half shows.
  forward.DrawGeometry(controller, 0.5);
  EXPECT_NEAR(InterpolatedAlpha(controller.Cell().triangles, 300, 100).value_or(0), 255, 1e-3);
  EXPECT_NEAR(InterpolatedAlpha(controller.Cell().triangles, 100, 100).value_or(0), 0, 1e-3);
  // Reversed, the broom starts where the other ends: at a quarter it
  // stands where the forward one stands at three quarters.
  TBroomEffect reversed(kRect, 0, 0, 1, true);
  EXPECT_DOUBLE_EQ(reversed.AngleAt(0), reversed.Broom().EndAngle());
  EXPECT_DOUBLE_EQ(reversed.AngleAt(1), reversed.Broom().StartAngle());
  EXPECT_DOUBLE_EQ(reversed.AngleAt(0.25), forward.AngleAt(0.75));
  TOneCellController back(screen), ahead(screen);
  reversed.DrawGeometry(back, 0.25);
  forward.DrawGeometry(ahead, 0.75);
  EXPECT_EQ(back.Cell().triangles, ahead.Cell().triangles);
  // The mask shows what the broom has passed: the slide drawn through it.
  EXPECT_NEAR(InterpolatedAlpha(back.Cell().triangles, 300, 150).value_or(0), 255, 1e-3);
  EXPECT_NEAR(InterpolatedAlpha(back.Cell().triangles, 20, 20).value_or(0), 0, 1e-3);
}

TEST(TileBatch, EndsTheBatchWhenMakingTrianglesThrows) {
  TOneCellController controller(kRect);
  TTriangleTile& cell = controller.Cell();
  const TEffTriangle triangle{TEffVertex{0, 0, 255}, {10, 0, 255}, {0, 10, 255}};
  EXPECT_THROW(DrawTileBatch(cell,
                             [&](TEffTile& tile) {
                               tile.AddTriangle(triangle);
                               throw std::runtime_error("half way");
                             }),
               std::runtime_error);
  // What came before the failure was drawn, and the next batch can begin.
  EXPECT_FALSE(cell.open);
  EXPECT_EQ(cell.batches, 1);
  EXPECT_EQ(cell.triangles.size(), 1u);
  DrawTileBatch(cell, [&](TEffTile& tile) { tile.AddTriangle(triangle); });
  EXPECT_EQ(cell.batches, 2);
}

// ---------------------------------------------------------------------------

TEST(SweepCatalogue, ClockForEveryVariantBroomForSixteen) {
  const auto clock = MakeSweepEffect(kRect, kClockClass, 1, 0, 0);
  const auto reversedClock = MakeSweepEffect(kRect, kClockClass, 2, 0, 0);
  const auto otherClock = MakeSweepEffect(kRect, kClockClass, 7, 0, 0);
  ASSERT_NE(clock, nullptr);
  ASSERT_NE(otherClock, nullptr);
  const auto geometry = [](const std::unique_ptr<TDrawFilter>& f) {
    return &static_cast<const TFlatFilter&>(*f).Geometry();
  };
  EXPECT_FALSE(dynamic_cast<const TClockEffect*>(geometry(clock))->ReverseSweep());
  EXPECT_TRUE(dynamic_cast<const TClockEffect*>(geometry(reversedClock))->ReverseSweep());
  EXPECT_FALSE(dynamic_cast<const TClockEffect*>(geometry(otherClock))->ReverseSweep());
  for (int variant = 1; variant <= 16; ++variant) {
    const auto filter = MakeSweepEffect(kRect, kBroomClass, variant, 25, 4);
    ASSERT_NE(filter, nullptr) << variant;
    const auto* broom = dynamic_cast<const TBroomEffect*>(geometry(filter));
    ASSERT_NE(broom, nullptr);
    EXPECT_EQ(broom->Direction(), (variant - 1) % 8 + 1);
    EXPECT_EQ(broom->Reverse(), variant > 8);
    EXPECT_EQ(filter->Reverse(), variant > 8);
    EXPECT_FLOAT_EQ(broom->Broom().Offset(), 25);
  }
  EXPECT_EQ(MakeSweepEffect(kRect, kBroomClass, 0, 25, 4), nullptr);
  EXPECT_EQ(MakeSweepEffect(kRect, kBroomClass, 17, 25, 4), nullptr);
  EXPECT_EQ(MakeSweepEffect(kRect, 4, 1, 25, 4), nullptr);
  // Described with their numbers; nothing for other filters.
  EXPECT_NE(DescribeSweep(*clock, 0.5).find("clock angle"), std::string::npos);
  EXPECT_EQ(DescribeSweep(*clock, -1).find("clock angle"), std::string::npos);
}

}  // namespace
}  // namespace zel
