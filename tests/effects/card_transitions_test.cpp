// The overturn and the two-slide swap: their angles, shading and card
// corners, the depth limit in front of the eye, what they draw on a tile
// grid frame by frame, and how the catalogue makes them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "effects/alpha_filter.h"
#include "effects/overturn_effect.h"
#include "effects/transition_catalogue.h"
#include "effects/two_slides_effect.h"
#include "recording_3d_tiles.h"
#include "render/projection.h"

namespace zel {
namespace {

using testing_support::TRecordedBatch;
using testing_support::TRecording3DController;

constexpr double kPi = std::numbers::pi;
const TRect kView{0, 0, 200, 100};

// Where the screen's perspective shows a corner, for a view of the size.
TFloatPoint Seen(const TEffPoint3D& p, const TRect& view) {
  const TScreenPerspective eye{view.Width() / 2.0f, view.Height() / 2.0f, static_cast<float>(view.Height())};
  TFloatPoint seen{NAN, NAN};
  EXPECT_TRUE(eye.Project(p.x, p.y, p.z, seen.x, seen.y)) << p.x << " " << p.y << " " << p.z;
  return seen;
}

TEST(CardEase, RunsFromZeroToOneSymmetricallyAndSlowAtTheEnds) {
  EXPECT_EQ(EaseInOut(0), 0);
  EXPECT_EQ(EaseInOut(1), 1);
  EXPECT_DOUBLE_EQ(EaseInOut(0.5), 0.5);
  double last = 0;
  for (double x = 0.05; x < 1; x += 0.05) {
    EXPECT_NEAR(EaseInOut(x) + EaseInOut(1 - x), 1, 1e-12) << x;
    EXPECT_GT(EaseInOut(x), last) << x;
    last = EaseInOut(x);
  }
  EXPECT_LT(EaseInOut(0.1), 0.1);
  EXPECT_GT(EaseInOut(0.9), 0.9);
}

TEST(Overturn, TheAngleFollowsTheProgressAndTheBrightnessItsCosine) {
  EXPECT_DOUBLE_EQ(OverturnAngle(0.25, false), kPi / 4);
  EXPECT_DOUBLE_EQ(OverturnAngle(0.25, true), kPi * EaseInOut(0.25));
  EXPECT_DOUBLE_EQ(OverturnAngle(1, true), kPi);
  EXPECT_EQ(OverturnBrightness(0), 255);
  EXPECT_EQ(OverturnBrightness(kPi), 255);
  EXPECT_EQ(OverturnBrightness(kPi / 2), 100);
  EXPECT_EQ(OverturnBrightness(kPi / 4), std::round(155 * std::sqrt(0.5) + 100));
}

TEST(Overturn, WithoutCurvingTheCardStaysFlatAndOnlyNarrows) {
  for (int mode = 1; mode <= 8; ++mode) {
    const TCard card = OverturnCard(mode, kPi / 3, 0, kView, 100);
    for (const TEffPoint3D& c : card.corners) EXPECT_EQ(c.z, 0) << mode;
    const bool vertical = mode == 1 || mode == 2 || mode == 5 || mode == 6;
    const float half = static_cast<float>(std::cos(kPi / 3)) * (vertical ? 100 : 50);
    if (vertical) {
      EXPECT_FLOAT_EQ(card.corners[0].x, 100 - half) << mode;
      EXPECT_FLOAT_EQ(card.corners[2].x, 100 + half) << mode;
      EXPECT_EQ(card.corners[0].y, 0);
      EXPECT_EQ(card.corners[2].y, 100);
    } else {
      EXPECT_FLOAT_EQ(card.corners[0].y, 50 - half) << mode;
      EXPECT_FLOAT_EQ(card.corners[2].y, 50 + half) << mode;
      EXPECT_EQ(card.corners[0].x, 0);
      EXPECT_EQ(card.corners[2].x, 200);
    }
  }
}

TEST(Overturn, EdgesGoIntoTheDepthByTheCurving) {
  const double angle = kPi / 4;
  const float e = static_cast<float>(std::sin(angle) * 100 * 0.5);
  // Mode 1 turns backwards: its left edge goes back, its right one stays.
  TCard card = OverturnCard(1, angle, 0.5f, kView, 100);
  EXPECT_FLOAT_EQ(card.corners[0].z, 2 * e);
  EXPECT_EQ(card.corners[1].z, 0);
  // Mode 2 the other way round.
  card = OverturnCard(2, angle, 0.5f, kView, 100);
  EXPECT_EQ(card.corners[0].z, 0);
  EXPECT_FLOAT_EQ(card.corners[1].z, 2 * e);
  // Mode 6 turns about the middle: one edge comes forward, one goes back.
  card = OverturnCard(6, angle, 0.5f, kView, 100);
  EXPECT_FLOAT_EQ(card.corners[0].z, -e);
  EXPECT_FLOAT_EQ(card.corners[1].z, e);
  // Past the quarter turn the incoming slide is not mirrored.
  card = OverturnCard(2, 3 * kPi / 4, 0.5f, kView, 100);
  EXPECT_LT(card.corners[0].x, card.corners[1].x);
}

TEST(Overturn, DepthsThatWouldReachTheEyeStayInFrontOfIt) {
  // A wide slide turning about its middle with a deep curve would put an
  // edge 2.5 view heights towards the viewer.
  const TRect wide{0, 0, 500, 100};
  const TCard card = OverturnCard(5, kPi / 2 - 0.01, 1, wide, 100);
  for (const TEffPoint3D& c : card.corners) {
    EXPECT_GE(c.z, -90.0f);
    const TFloatPoint seen = Seen(c, wide);
    EXPECT_TRUE(std::isfinite(seen.x) && std::isfinite(seen.y));
  }
  EXPECT_FLOAT_EQ(std::min(card.corners[0].z, card.corners[1].z), -90.0f);
}

TEST(Overturn, DrawsClearedCellsThenTheShadedCardOnEveryCell) {
  TOverturnEffect overturn(2, false, 0.5f);
  overturn.SetTargetRect(kView);
  TRecording3DController controller(kView, 2, 1);
  overturn.DrawGeometry(controller, 0.25);
  const std::vector<TRecordedBatch>& b = controller.batches;
  ASSERT_EQ(b.size(), 4u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(b[i].textured);
    ASSERT_EQ(b[i].coloured.size(), 2u);
    EXPECT_EQ(b[i].coloured[0][0], 0u);
  }
  for (int i = 2; i < 4; ++i) {
    EXPECT_TRUE(b[i].textured && b[i].fullModulation);
    ASSERT_EQ(b[i].mapped.size(), 2u);
    for (const auto& t : b[i].mapped)
      for (const TEffSourcePoint& s : t.source) EXPECT_EQ(s.brightness, OverturnBrightness(kPi / 4));
  }
  // The cells meet in the card's middle, seen where the card's own
  // middle is.
  const TCard card = OverturnCard(2, kPi / 4, 0.5f, kView, 100);
  const TEffPoint3D& seam = b[2].mapped[0].dest[1];
  EXPECT_EQ(b[2].mapped[0].source[1].x, 100);
  EXPECT_NEAR(seam.x, (card.corners[0].x + card.corners[1].x) / 2, 1e-3);
  EXPECT_NEAR(seam.z, (card.corners[0].z + card.corners[1].z) / 2, 1e-3);
}

TEST(Swap, HalfWayBothCardsArePushedOutByTheFullWidthFactor) {
  const TSwapShape shape{4, 1.5f, static_cast<float>(kPi / 3)};
  const double offset = SwapOffset(0.5, shape.width);
  EXPECT_DOUBLE_EQ(offset, 1.5);
  const TCard out = SwapCard(1, 0.5, 200, 100, kView, shape, 100);
  const TCard in = SwapCard(1, 0.5, -200, -100, kView, shape, 100);
  EXPECT_FLOAT_EQ(out.corners[0].x, 0 + 200 * 1.5f);
  EXPECT_FLOAT_EQ(in.corners[0].x, 0 - 200 * 1.5f);
  const float sine = static_cast<float>(std::sin(0.5 * shape.maxAngle));
  // Both at 0.5 x height x depth, the edge away from the push tilted back.
  EXPECT_FLOAT_EQ(out.corners[1].z, 0.5f * 100 * 4);
  EXPECT_FLOAT_EQ(out.corners[0].z, 0.5f * 100 * 4 + 200 * sine);
  EXPECT_FLOAT_EQ(in.corners[0].z, 0.5f * 100 * 4);
  EXPECT_FLOAT_EQ(in.corners[1].z, 0.5f * 100 * 4 + 200 * sine);
  // Variant 3 pushes downwards.
  const TCard down = SwapCard(3, 0.5, 200, 100, kView, shape, 100);
  EXPECT_FLOAT_EQ(down.corners[0].y, 100 * 1.5f);
  EXPECT_EQ(down.corners[0].x, 0);
}

TEST(Swap, AtTheEndsTheCardsLieInPlace) {
  const TSwapShape shape{4, 1, 1};
  for (const float size : {200.0f, -200.0f}) {
    const TCard card = SwapCard(2, 0, size, size / 2, kView, shape, 100);
    EXPECT_EQ(card.corners[0].x, 0);
    EXPECT_EQ(card.corners[2].x, 200);
    EXPECT_EQ(card.corners[2].y, 100);
    EXPECT_EQ(card.corners[0].z, 0);
    EXPECT_EQ(card.corners[2].z, 0);
  }
  // The amount 1 sends the card back four heights but not aside.
  const TCard back = SwapCard(2, 1, 200, 100, kView, shape, 100);
  EXPECT_NEAR(back.corners[2].x, 200, 1e-3);
  EXPECT_GE(back.corners[2].z, 400);
}

TEST(Swap, NegativeDepthsStayInFrontOfTheEye) {
  const TSwapShape shape{-10, 1, static_cast<float>(-kPi / 2)};
  const TCard card = SwapCard(1, 0.5, 200, 100, kView, shape, 100);
  for (const TEffPoint3D& c : card.corners) {
    EXPECT_GE(c.z, -90.0f);
    const TFloatPoint seen = Seen(c, kView);
    EXPECT_TRUE(std::isfinite(seen.x));
  }
}

TEST(Swap, ReflectionsMirrorTheLowestThirdAboutTheBottomShadedDownwards) {
  const TSwapShape shape{4, 1, static_cast<float>(kPi / 3)};
  const TCard card = SwapCard(1, 0.3, 200, 100, kView, shape, 100);
  const auto reflection = SwapReflection(card, kView);
  ASSERT_TRUE(reflection.has_value());
  EXPECT_EQ(reflection->source.Top, 100 - 100 / 3);
  EXPECT_EQ(reflection->source.Bottom, 100);
  // Every corner mirrored about the bottom, its depth kept.
  const TCard part = CardPart(card, reflection->source);
  EXPECT_FLOAT_EQ(reflection->corners[3].y, 200 - part.corners[3].y);
  EXPECT_FLOAT_EQ(reflection->corners[0].y, 200 - part.corners[0].y);
  EXPECT_FLOAT_EQ(reflection->corners[0].z, part.corners[0].z);
  EXPECT_FLOAT_EQ(reflection->brightness[3], 100 * 192 / 100.0f - 64);
  EXPECT_FLOAT_EQ(reflection->brightness[0], 67 * 192 / 100.0f - 64);
  EXPECT_FALSE(SwapReflection(card, TRect{0, 0, 200, 0}).has_value());
}

// The cards of one frame: which slide comes first and whether the cells
// were cleared before it.
std::vector<TRecordedBatch> DrawFrame(const TTwoSlidesEffect& swap, double progress) {
  TRecording3DController controller(kView, 1, 1);
  const bool outgoingFirst = TTwoSlidesEffect::OutgoingFirst(progress);
  swap.DrawSlideCard(controller, progress, outgoingFirst, true);
  swap.DrawSlideCard(controller, progress, !outgoingFirst, false);
  return controller.batches;
}

TEST(Swap, EachFrameClearsOnceAndPutsTheRightCardOnTopWhateverCameBefore) {
  TTwoSlidesEffect swap(1, {4, 1, static_cast<float>(kPi / 3)});
  swap.SetTargetRect(kView);
  EXPECT_FALSE(TTwoSlidesEffect::OutgoingFirst(0.3));
  EXPECT_TRUE(TTwoSlidesEffect::OutgoingFirst(0.5));
  const std::vector<TRecordedBatch> first = DrawFrame(swap, 0.3);
  // Clear, incoming card, its reflection, outgoing card, its reflection.
  ASSERT_EQ(first.size(), 5u);
  EXPECT_FALSE(first[0].textured);
  EXPECT_TRUE(first[1].textured && first[3].textured);
  // The incoming card (amount 0.82) lies deeper than the outgoing (0.18).
  EXPECT_GT(first[1].mapped[0].dest[0].z, first[3].mapped[0].dest[0].z);
  // Frames repeated or skipped draw the same thing: nothing counts calls.
  DrawFrame(swap, 0.7);
  const std::vector<TRecordedBatch> again = DrawFrame(swap, 0.3);
  ASSERT_EQ(again.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i)
    for (size_t t = 0; t < first[i].mapped.size(); ++t) EXPECT_EQ(again[i].mapped[t].dest, first[i].mapped[t].dest);
  // Variant 3 has no reflections.
  TTwoSlidesEffect plain(3, {4, 1, 1});
  plain.SetTargetRect(kView);
  EXPECT_EQ(DrawFrame(plain, 0.3).size(), 3u);
}

TEST(TurningCatalogue, ClassesAndVariantsMakeTheirEffectsOrCrossFades) {
  TEffectParams params;
  params.flipCenter = false;
  auto made = MakeTransition(kView, 16, 3, nullptr, params, 1000);
  auto* overturn = dynamic_cast<TOverturnEffect*>(made.get());
  ASSERT_NE(overturn, nullptr);
  EXPECT_EQ(overturn->Mode(), 3);
  params.flipCenter = true;
  made = MakeTransition(kView, 16, 3, nullptr, params, 1000);
  EXPECT_EQ(dynamic_cast<TOverturnEffect*>(made.get())->Mode(), 7);
  made = MakeTransition(kView, 16, 5, nullptr, params, 1000);  // mode 9
  EXPECT_NE(dynamic_cast<TAlphaFilter*>(made.get()), nullptr);
  params.swapMaxAngle = 90;
  made = MakeTransition(kView, 17, 4, nullptr, params, 1000);
  auto* swap = dynamic_cast<TTwoSlidesEffect*>(made.get());
  ASSERT_NE(swap, nullptr);
  EXPECT_FLOAT_EQ(swap->Shape().maxAngle, static_cast<float>(kPi / 2));
  EXPECT_FALSE(swap->HasReflections());
  for (const int variant : {0, 5, 16}) {
    made = MakeTransition(kView, 17, variant, nullptr, params, 1000);
    EXPECT_NE(dynamic_cast<TAlphaFilter*>(made.get()), nullptr) << variant;
  }
}

}  // namespace
}  // namespace zel
