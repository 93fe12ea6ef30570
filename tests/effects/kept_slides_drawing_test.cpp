// Slides kept between transition frames, on a real GL drawer: frames drawn
// with the hint that the slides draw as before must be the very pixels of
// frames drawn from scratch, and anything that makes a kept slide wrong
// (another slide, another canvas, no hint) must draw it again.
#include <memory>
#include <utility>
#include <vector>

#include "render/d3d_effecter.h"
#include "show/zel_filter.h"
#include "transition_drawing_support.h"

namespace zel {
namespace {

using testing_support::GLTransitionTest;
using testing_support::OneSecondEffect;
using testing_support::SolidBox;
using testing_support::TLambdaItem;

const ::testing::Environment* const kOffscreen =
    ::testing::AddGlobalTestEnvironment(new testing_support::TOffscreenEnvironment);

// A slide with detail everywhere: quadrants of four colours and a small
// box near each corner, so a copy put back one pixel off shows.
TLambdaItem Pattern(TColor a, TColor b, TColor c, TColor d, float width, float height) {
  return TLambdaItem([=](TDeviceDrawer& drawer) {
    testing_support::DrawQuadrants(drawer, {a, b, c, d}, width, height);
    drawer.DrawBox(SolidBox(0xFFFFFFFF, 3, 5), {1, 2, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0});
    drawer.DrawBox(SolidBox(0xFF000000, 5, 3), {width - 7, height - 4, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0});
  });
}

class KeptSlidesDrawing : public GLTransitionTest {
 protected:
  std::vector<uint32_t> Frame() const {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < Height(); ++y)
      for (int x = 0; x < Width(); ++x) pixels.push_back(Pixel(x, y));
    return pixels;
  }
  // One transition frame at the time; kept: the hint that the slides draw
  // as in the last frame.
  std::vector<uint32_t> DrawAt(TZelFilter& filter, double time, TDrawItem& a, TDrawItem& b, bool kept,
                               std::vector<const TDrawItem*> changed = {}) {
    filter.SetTime(time);
    fDrawer->SetSlidesAsLastFrame(kept, std::move(changed));
    DrawFrame([&](TDeviceDrawer& drawer) { drawer.DrawTransition(&a, &b, filter); });
    return Frame();
  }
  const TSlideSnapshots& Snapshots() { return fDrawer->Effecter().Snapshots(); }
};

TEST_F(KeptSlidesDrawing, KeptSlidesGiveTheSamePixelsForEveryKindOfEffect) {
  TLambdaItem a = Pattern(0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, Width(), Height());
  TLambdaItem b = Pattern(0xFF00FFFF, 0xFFFF00FF, 0xFF808080, 0xFF204060, Width(), Height());
  // Cross-fade, slide-in, a wipe, a roll (its edges repeated), the overturn
  // (one slide a frame) and the swap (both slides into one work target).
  const std::pair<int32_t, int32_t> kinds[] = {{2, 0}, {13, 1}, {5, 1}, {14, 2}, {16, 2}, {17, 4}};
  for (const auto& [effectClass, variant] : kinds) {
    SCOPED_TRACE(effectClass);
    std::vector<std::vector<uint32_t>> fresh;
    TZelFilter freshFilter(OneSecondEffect(effectClass, variant));
    for (const double t : {100.0, 300.0, 450.0, 600.0, 900.0}) fresh.push_back(DrawAt(freshFilter, t, a, b, false));
    const int restoresBefore = Snapshots().Restores();
    TZelFilter filter(OneSecondEffect(effectClass, variant));
    size_t i = 0;
    for (const double t : {100.0, 300.0, 450.0, 600.0, 900.0}) {
      EXPECT_EQ(DrawAt(filter, t, a, b, i > 0), fresh[i]) << "at " << t;
      ++i;
    }
    // The frames after the first took the slides from the last one (the
    // overturn once less: it shows the other slide from half-way on).
    EXPECT_GE(Snapshots().Restores() - restoresBefore, 3);
  }
}

TEST_F(KeptSlidesDrawing, AnythingThatMakesAKeptSlideWrongDrawsItAgain) {
  TLambdaItem a = Pattern(0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, Width(), Height());
  TLambdaItem b = Pattern(0xFF00FFFF, 0xFFFF00FF, 0xFF808080, 0xFF204060, Width(), Height());
  TLambdaItem other = Pattern(0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0, Width(), Height());
  TZelFilter filter(OneSecondEffect(2));
  TZelFilter reference(OneSecondEffect(2));
  DrawAt(filter, 300, a, b, false);

  // Another incoming slide, although the hint says the slides are alike.
  EXPECT_EQ(DrawAt(filter, 400, a, other, true), DrawAt(reference, 400, a, other, false));

  // The hint holds for one frame only: a frame drawn after it without a
  // new hint draws both slides.
  DrawAt(filter, 500, a, b, false);
  const int restores = Snapshots().Restores();
  DrawAt(filter, 600, a, b, true);
  EXPECT_EQ(Snapshots().Restores(), restores + 2);
  filter.SetTime(700);
  DrawFrame([&](TDeviceDrawer& drawer) { drawer.DrawTransition(&a, &b, filter); });
  EXPECT_EQ(Snapshots().Restores(), restores + 2);

  // Another canvas: the kept pixels were laid out for the old one.
  fDrawer->SetCanvas({32, 24, 224, 168}, {96, 72});
  const std::vector<uint32_t> moved = DrawAt(filter, 800, a, b, true);
  EXPECT_EQ(Snapshots().Restores(), restores + 2);
  EXPECT_EQ(moved, DrawAt(reference, 800, a, b, false));
}

TEST_F(KeptSlidesDrawing, ASlideThatChangedIsDrawnAgainAndKeptCopiesGoBackAfterTheEffect) {
  TColor corner = 0xFFFF0000;
  TLambdaItem a = Pattern(0xFF000000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, Width(), Height());
  TLambdaItem b([&](TDeviceDrawer& drawer) {
    drawer.DrawBox(SolidBox(corner, Width(), Height()), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0});
  });
  TZelFilter filter(OneSecondEffect(2));
  DrawAt(filter, 500, a, b, false);
  const uint32_t before = Pixel(5, 5);
  // The engine gives no hint when a slide changed: the new colour shows.
  corner = 0xFF0000FF;
  DrawAt(filter, 500, a, b, false);
  EXPECT_NE(Pixel(5, 5), before);
  EXPECT_GT(BlueOf(Pixel(5, 5)), 100u);
  EXPECT_EQ(Snapshots().Count(), 2);

  // A frame without the transition: the kept copies go back to the pool.
  DrawFrame([&](TDeviceDrawer& drawer) { drawer.Draw(b); });
  EXPECT_EQ(Snapshots().Count(), 0);
}

TEST_F(KeptSlidesDrawing, OnlyTheSlidesThatChangedAreDrawnAgain) {
  TColor corner = 0xFFFF0000;
  TLambdaItem a = Pattern(0xFF000000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, Width(), Height());
  TLambdaItem b([&](TDeviceDrawer& drawer) {
    drawer.DrawBox(SolidBox(corner, Width(), Height()), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0});
  });
  TZelFilter filter(OneSecondEffect(2));
  TZelFilter reference(OneSecondEffect(2));
  DrawAt(filter, 400, a, b, false);
  // The incoming slide moved on; the outgoing one is put back as kept.
  corner = 0xFF0000FF;
  const int restores = Snapshots().Restores();
  const std::vector<uint32_t> frame = DrawAt(filter, 500, a, b, true, {&b});
  EXPECT_EQ(Snapshots().Restores(), restores + 1);
  EXPECT_EQ(frame, DrawAt(reference, 500, a, b, false));
  // Both changed: neither is put back.
  DrawAt(filter, 550, a, b, false);
  const int before = Snapshots().Restores();
  corner = 0xFF00FF00;
  const std::vector<uint32_t> both = DrawAt(filter, 600, a, b, true, {&b, &a});
  EXPECT_EQ(Snapshots().Restores(), before);
  EXPECT_EQ(both, DrawAt(reference, 600, a, b, false));
}

}  // namespace
}  // namespace zel
