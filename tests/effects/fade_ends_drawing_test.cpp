// A cross-fade between kept slides, on a real GL drawer, with an export
// asking for the fade's ends: the ends read back must be the frames at
// alpha 0 and 255, every frame of the fade must be their mix (and need not
// be drawn), and a frame that is not only that mix must not say it is.
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "effects/alpha_filter.h"
#include "render/d3d_effecter.h"
#include "render/renderer_3d.h"
#include "show/zel_filter.h"
#include "transition_drawing_support.h"

namespace zel {
namespace {

using testing_support::GLTransitionTest;
using testing_support::SolidBox;
using testing_support::TLambdaItem;

const ::testing::Environment* const kOffscreen =
    ::testing::AddGlobalTestEnvironment(new testing_support::TOffscreenEnvironment);

// Quadrants of four colours, so that a mix of the wrong ends shows.
TLambdaItem Quadrants(TColor a, TColor b, TColor c, TColor d, float width, float height) {
  return TLambdaItem([=](TDeviceDrawer& drawer) {
    testing_support::DrawQuadrants(drawer, {a, b, c, d}, width, height);
  });
}

TSlideEffect CrossFade() { return testing_support::OneSecondEffect(2); }

uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

class FadeEndsDrawing : public GLTransitionTest {
 protected:
  void SetUp() override {
    GLTransitionTest::SetUp();
    fDrawer->SetFadeEndsWanted(true);
  }
  const TSlideSnapshots& Snapshots() { return fDrawer->Effecter().Snapshots(); }
  uint64_t Draws() { return fDrawer->Screen().Renderer()->DrawsSent(); }
  std::vector<uint32_t> Frame() const {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < Height(); ++y)
      for (int x = 0; x < Width(); ++x) pixels.push_back(Pixel(x, y) & 0xFFFFFF);
    return pixels;
  }
  static std::vector<uint32_t> Pixels(const TBitmap& bitmap) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x) pixels.push_back(bitmap.PixelColor(x, y) & 0xFFFFFF);
    return pixels;
  }
  // One frame of the fade at the time; kept: the hint that the slides draw
  // as in the last frame. The frame's own word on being a mix, if any.
  std::optional<TFadeFrame> DrawAt(TZelFilter& filter, double time, TDrawItem& a, TDrawItem& b, bool kept) {
    filter.SetTime(time);
    fDrawer->SetSlidesAsLastFrame(kept);
    DrawFrame([&](TDeviceDrawer& drawer) { drawer.DrawTransition(&a, &b, filter); });
    return fDrawer->FadeFrame();
  }
  // The largest difference of a channel between the frame and the ends'
  // mix at alpha.
  static uint32_t MixError(const std::vector<uint32_t>& frame, const std::vector<uint32_t>& from,
                           const std::vector<uint32_t>& to, uint8_t alpha) {
    uint32_t worst = 0;
    for (size_t i = 0; i < frame.size(); ++i) {
      for (const int shift : {0, 8, 16}) {
        const double mixed =
            Channel(from[i], shift) + (double(Channel(to[i], shift)) - Channel(from[i], shift)) * alpha / 255.0;
        const auto error = static_cast<uint32_t>(std::abs(mixed - Channel(frame[i], shift)) + 0.5);
        worst = std::max(worst, error);
      }
    }
    return worst;
  }
};

TEST_F(FadeEndsDrawing, EveryFrameOfAStillFadeIsTheMixOfItsEnds) {
  TLambdaItem a = Quadrants(0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, Width(), Height());
  TLambdaItem b = Quadrants(0xFF00FFFF, 0xFFFF00FF, 0xFF808080, 0xFF204060, Width(), Height());
  TZelFilter reference(CrossFade());
  DrawAt(reference, 0, a, b, false);
  const std::vector<uint32_t> from = Frame();
  DrawAt(reference, 1000, a, b, false);
  const std::vector<uint32_t> to = Frame();
  ASSERT_NE(from, to);

  TZelFilter filter(CrossFade());
  // The first frame draws both slides: nothing is kept to read ends of.
  EXPECT_FALSE(DrawAt(filter, 100, a, b, false));
  // The next one reads them back, and is drawn as their mix.
  const std::optional<TFadeFrame> first = DrawAt(filter, 300, a, b, true);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Alpha, CrossFadeAlpha(0.3));
  EXPECT_EQ(Pixels(*first->From), from);
  EXPECT_EQ(Pixels(*first->To), to);
  EXPECT_LE(MixError(Frame(), from, to, first->Alpha), 1u);
  // The rest are left to the mix: nothing is drawn or put back, yet the
  // slides stay kept, and the ends are the same.
  for (const double t : {450.0, 600.0, 900.0}) {
    SCOPED_TRACE(t);
    const int restores = Snapshots().Restores();
    const uint64_t draws = Draws();
    const std::optional<TFadeFrame> fade = DrawAt(filter, t, a, b, true);
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->Alpha, CrossFadeAlpha(t / 1000));
    EXPECT_EQ(fade->Ends, first->Ends);
    EXPECT_EQ(Snapshots().Restores(), restores);
    EXPECT_EQ(Snapshots().Count(), 2);
    // The frame's clear, and no more.
    EXPECT_LE(Draws() - draws, 1u);
  }
}

TEST_F(FadeEndsDrawing, AFrameThatIsMoreThanTheMixOrOfOtherSlidesSaysNothingOfHeldEnds) {
  TLambdaItem a = Quadrants(0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, Width(), Height());
  TLambdaItem b = Quadrants(0xFF00FFFF, 0xFFFF00FF, 0xFF808080, 0xFF204060, Width(), Height());
  TLambdaItem other = Quadrants(0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0, Width(), Height());
  TZelFilter filter(CrossFade());
  TZelFilter reference(CrossFade());
  DrawAt(filter, 100, a, b, false);
  const std::optional<TFadeFrame> first = DrawAt(filter, 200, a, b, true);
  ASSERT_TRUE(first);
  // The ends live in the drawer, and the next ends are read into them.
  const std::vector<uint32_t> firstFrom = Pixels(*first->From), firstTo = Pixels(*first->To);

  // A box drawn over the fade (a logo) is in neither end. The frame left
  // its mix to the export, so it says it must be drawn again...
  const auto drawOver = [&](TZelFilter& fade, double time, bool kept) {
    fade.SetTime(time);
    fDrawer->SetSlidesAsLastFrame(kept);
    DrawFrame([&](TDeviceDrawer& drawer) {
      drawer.DrawTransition(&a, &b, fade);
      drawer.DrawBox(SolidBox(0xFFFFFFFF, 10, 10), {5, 5, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0});
    });
    return fDrawer->FadeFrame();
  };
  EXPECT_FALSE(drawOver(filter, 300, true));
  EXPECT_TRUE(fDrawer->FadeFrameIncomplete());
  // ... and from then on the mixes of these ends are drawn.
  EXPECT_FALSE(drawOver(filter, 350, true));
  EXPECT_FALSE(fDrawer->FadeFrameIncomplete());
  const std::vector<uint32_t> drawn = Frame();
  drawOver(reference, 350, false);
  EXPECT_EQ(drawn, Frame());

  // Another incoming slide: drawn, so no mix; kept from then on, its own
  // ends are read.
  EXPECT_FALSE(DrawAt(filter, 400, a, other, true));
  const std::optional<TFadeFrame> next = DrawAt(filter, 500, a, other, true);
  ASSERT_TRUE(next);
  EXPECT_NE(next->Ends, first->Ends);
  EXPECT_EQ(Pixels(*next->From), firstFrom);
  EXPECT_NE(Pixels(*next->To), firstTo);

  // Without the hint the slides are drawn anew.
  EXPECT_FALSE(DrawAt(filter, 600, a, other, false));
  // An export that asks for no ends reads none.
  fDrawer->SetFadeEndsWanted(false);
  EXPECT_FALSE(DrawAt(filter, 700, a, other, true));
}

}  // namespace
}  // namespace zel
