// Tiles of a picture that lie wholly outside the target are not sent: the
// test of what is outside (as numbers), and pictures drawn with and without
// it on the offscreen GL device, which must give the same pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "gl_test_support.h"
#include "render/seen_culling.h"
#include "render/tiled_texture.h"
#include "tile_test_support.h"
#include "tiled_screen_test.h"

namespace zel {
namespace {

using testing_support::DistinctColor;
using testing_support::MakeArgb;

const ::testing::Environment* const kOffscreen =
    ::testing::AddGlobalTestEnvironment(new testing_support::TOffscreenEnvironment);

// The perspective of a 320 x 240 screen.
TScreenPerspective Screen320() {
  TScreenPerspective p;
  p.CenterX = 160;
  p.CenterY = 120;
  p.EyeDistance = 240;
  return p;
}

struct TCorners {
  T3DVector At[4];
};

TCorners Flat(float left, float top, float right, float bottom, float z = 0) {
  return {{{left, top, z}, {right, top, z}, {right, bottom, z}, {left, bottom, z}}};
}

TEST(SeenOutside, OnlyQuadsBeyondOneSideOfTheAreaAreOutside) {
  const TFloatRect area{0, 0, 320, 240};
  const TScreenPerspective p = Screen320();
  EXPECT_FALSE(SeenOutside(p, Flat(10, 10, 50, 50).At, area));
  EXPECT_FALSE(SeenOutside(p, Flat(-50, 10, 1, 50).At, area));  // reaches a pixel in
  EXPECT_TRUE(SeenOutside(p, Flat(-50, 10, -1, 50).At, area));
  EXPECT_TRUE(SeenOutside(p, Flat(10, -80, 50, -5).At, area));
  EXPECT_TRUE(SeenOutside(p, Flat(321, 10, 400, 50).At, area));
  EXPECT_TRUE(SeenOutside(p, Flat(10, 241, 50, 300).At, area));
  // Larger than the area on every side: its corners are outside, on
  // different sides, and it covers the whole area.
  EXPECT_FALSE(SeenOutside(p, Flat(-100, -100, 500, 400).At, area));
  // A diagonal band whose corners lie beyond different sides.
  const TCorners band{{{-40, 100, 0}, {100, -40, 0}, {110, -30, 0}, {-30, 110, 0}}};
  EXPECT_FALSE(SeenOutside(p, band.At, area));
}

TEST(SeenOutside, DepthMovesTheQuadTowardsTheCentre) {
  const TFloatRect area{0, 0, 320, 240};
  const TScreenPerspective p = Screen320();
  // Left of the area on the screen plane; far behind it, it is seen inside.
  EXPECT_TRUE(SeenOutside(p, Flat(-100, 100, -10, 140).At, area));
  EXPECT_FALSE(SeenOutside(p, Flat(-100, 100, -10, 140, 240).At, area));
  // Close to the eye it is seen further out.
  EXPECT_FALSE(SeenOutside(p, Flat(50, 100, 100, 140).At, area));
  EXPECT_TRUE(SeenOutside(p, Flat(50, 100, 100, 140, -200).At, area));
  // A corner behind the eye: never counted as outside.
  TCorners behind = Flat(-100, 100, -10, 140);
  behind.At[2].z = -300;
  EXPECT_FALSE(SeenOutside(p, behind.At, area));
}

class TileCulling : public testing_support::TiledScreenTest {
 protected:
  // The frame drawn with every tile sent, then with the outside ones left
  // out; the number of pixels that differ between the two.
  template <typename Draw>
  int DifferentPixels(Draw draw) {
    fScreen->Clear(0xFF203040, true);
    draw(false);
    auto all = ReadBack();
    fScreen->Clear(0xFF203040, true);
    draw(true);
    auto culled = ReadBack();
    int different = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) different += all->PixelColor(x, y) != culled->PixelColor(x, y);
    }
    return different;
  }
};

TEST_F(TileCulling, APictureReachingPastTheScreenLooksTheSameWithFewerTiles) {
  // 3 x 3 tiles; the top-left one lies beyond the screen's left edge, the
  // bottom row below the screen.
  auto picture = MakeArgb(700, 700, DistinctColor);
  auto texture = Texture(*picture, true);
  texture->Opacity = 180;
  int sent[2] = {0, 0};
  const int different = DifferentPixels([&](bool cull) {
    texture->CullOutside = cull;
    texture->DrawAll({-300, -20, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0});
    sent[cull] = texture->SentTiles();
  });
  EXPECT_EQ(different, 0);
  ASSERT_EQ(texture->Tiles().size(), 9u);
  EXPECT_EQ(sent[0], 9);
  // Left column (x -300..-46) and bottom row (y 488..) are outside.
  EXPECT_EQ(sent[1], 4);
}

TEST_F(TileCulling, TheSoftEdgeAtTheScreensBorderIsKept) {
  // The picture ends 0.3 pixels left of the screen: its fading ring
  // reaches into column 0, so that tile must still be drawn.
  auto picture = MakeArgb(200, 100, [](int, int) { return 0xFFFFFFFF; });
  auto texture = Texture(*picture, true);
  int sent[2] = {0, 0};
  const int different = DifferentPixels([&](bool cull) {
    texture->CullOutside = cull;
    texture->DrawAll({-200.3f, 50, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0});
    sent[cull] = texture->SentTiles();
  });
  EXPECT_EQ(different, 0);
  EXPECT_EQ(sent[1], 1);
  fScreen->Clear(0xFF000000, true);
  texture->DrawAll({-200.3f, 50, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0});
  EXPECT_GT(RedOf(ReadBack()->PixelColor(0, 100)), 0u);
}

TEST_F(TileCulling, TurnedAndTiltedPlanesLookTheSame) {
  auto picture = MakeArgb(900, 700, DistinctColor);
  auto texture = Texture(*picture, true);
  texture->Opacity = 200;
  const float angle = 0.5f;
  const T3DVector turnedX{std::cos(angle), std::sin(angle), 0}, turnedY{-std::sin(angle), std::cos(angle), 0};
  // Leaning back: lower rows further away, seen smaller.
  const T3DVector tiltedY{0, 0.8f, 0.6f};
  int turned[2] = {0, 0}, tilted[2] = {0, 0};
  EXPECT_EQ(DifferentPixels([&](bool cull) {
              texture->CullOutside = cull;
              texture->DrawAll({160, 120, 0}, {450, 350}, turnedX, turnedY);
              turned[cull] = texture->SentTiles();
            }),
            0);
  EXPECT_EQ(DifferentPixels([&](bool cull) {
              texture->CullOutside = cull;
              texture->DrawAll({160, 0, 0}, {450, 0}, {1, 0, 0}, tiltedY);
              tilted[cull] = texture->SentTiles();
            }),
            0);
  EXPECT_LT(turned[1], turned[0]);
  EXPECT_LT(tilted[1], tilted[0]);
  EXPECT_GT(tilted[1], 0);
}

TEST_F(TileCulling, TwoPicturesThroughACanvasLookTheSame) {
  // A canvas of 640 x 480 shown on the 320 x 240 screen: positions are
  // canvas pixels, so the screen's edge is at canvas x 640.
  fScreen->SetCanvas({0, 0, kWidth, kHeight}, {640, 480});
  auto first = MakeArgb(1000, 600, DistinctColor);
  auto second = MakeArgb(600, 600, [](int x, int y) { return MakeColor(255, (x * 3) & 0xFF, (y * 5) & 0xFF, 255); });
  auto one = Texture(*first, true), two = Texture(*second, true);
  two->Opacity = 128;
  int sent[2] = {0, 0};
  EXPECT_EQ(DifferentPixels([&](bool cull) {
              one->CullOutside = two->CullOutside = cull;
              one->DrawAll({100, 100, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0});
              two->DrawAll({400, 300, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0});
              sent[cull] = one->SentTiles() + two->SentTiles();
            }),
            0);
  EXPECT_LT(sent[1], sent[0]);
  fScreen->SetCanvas({}, {});
}

TEST_F(TileCulling, ARenderTargetCullsAgainstItsOwnRectangle) {
  // A 64 x 64 target covering screen pixels 200..264 x 100..164: a tile
  // on the screen but outside the target is not sent; the one over the
  // target is, and lands there.
  TRenderTargetTexture target(fScreen.get());
  target.SetSize(64, 64);
  ASSERT_NE(target.GetTexture(), nullptr);
  auto picture = MakeArgb(600, 100, [](int, int) { return 0xFF00FF00; });
  auto texture = Texture(*picture, true);
  ASSERT_TRUE(fScreen->PushRenderTarget(*target.GetTexture(), 200, 100));
  fScreen->Clear(0xFF000000, false);
  texture->DrawAll({-50, 90, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0});
  const int sent = texture->SentTiles();
  ASSERT_TRUE(fScreen->PopRenderTarget());
  // Tiles at x -50..204, 204..458, 458..550: the first reaches the
  // target's left edge by 4 pixels, the last is beyond its right one.
  EXPECT_EQ(sent, 2);
  TDirectBitmap pixels(64, 64, FormatA8R8G8B8());
  ASSERT_TRUE(target.GetTexture()->GetSurface(0)->CopyToBitmap(pixels));
  EXPECT_EQ(NoAlpha(pixels.PixelColor(2, 30)), 0x00FF00u);
  EXPECT_EQ(NoAlpha(pixels.PixelColor(60, 30)), 0x00FF00u);
}

}  // namespace
}  // namespace zel
