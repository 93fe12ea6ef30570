// Tiled pictures, soft edges and soft-edged boxes drawn on the offscreen
// GL device and read back.
#include <gtest/gtest.h>

#include <functional>

#include "core/exceptions.h"
#include "core/loader_callback.h"
#include "gl_test_support.h"
#include "render/box_antialiaser.h"
#include "render/tiled_texture.h"
#include "tile_test_support.h"
#include "tiled_screen_test.h"

namespace zel {
namespace {

using testing_support::DistinctColor;
using testing_support::MakeArgb;

// The environment is handed to gtest during static initialization, so its SetUp runs before any
// test of this binary; the pointer itself is never read again.
const ::testing::Environment* const kOffscreen =
    ::testing::AddGlobalTestEnvironment(new testing_support::TOffscreenEnvironment);

// Installs a loader callback for its life.
class TLoaderHook {
 public:
  // Install replaces whatever callback was set, and the destructor installs an empty function, so
  // a callback installed before this hook is not brought back when it goes.
  explicit TLoaderHook(std::function<void()> hook) { gLoaderCallback.Install(std::move(hook)); }
  ~TLoaderHook() { gLoaderCallback.Install({}); }
};

class TiledDrawing : public testing_support::TiledScreenTest {
 protected:
  // The base SetUp skips when there is no GL engine and stops early on a failed ASSERT, leaving
  // fScreen unset; clearing only after checking both keeps this override from touching a null
  // screen.
  void SetUp() override {
    TiledScreenTest::SetUp();
    if (!IsSkipped() && !HasFatalFailure()) Clear();
  }

  // An ASSERT inside this void helper returns only from Clear, so a test that calls it goes on
  // drawing after a failed clear.
  void Clear() { ASSERT_TRUE(fScreen->Clear(0xFF000000, true)); }
  // The picture 1:1 with its top-left corner at (x, y).
  static void DrawAt(TMultiTexture6& texture, float x, float y) {
    texture.DrawAll({x, y, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0});
  }
  // Texel (x, y) of a tile's base level as the device holds it.
  static TColor Texel(TTextureTile& tile, int x, int y) {
    // Base level 0 is read over the tile's full shape, border texels included, not only its
    // content.
    T3DSurface* level = tile.DeviceTexture()->GetSurface(0);
    auto bitmap = level->Lock({0, 0, tile.Size().Width, tile.Size().Height}, true);
    // A failed lock gives 0, which no opaque colour a test expects can match, so the failure shows
    // as a wrong texel.
    if (!bitmap) return 0;
    const TColor color = bitmap->PixelColor(x, y);
    level->Unlock(std::move(bitmap));
    return color;
  }
};

// The 300 x 200 picture is cut into a wide tile holding source columns 0..253 and a narrow one
// holding 254..299, so the seam falls between screen columns 263 and 264; both filters must still
// reproduce every pixel.
TEST_F(TiledDrawing, PictureDrawnOneToOneHasNoSeams) {
  auto picture = MakeArgb(300, 200, DistinctColor);
  auto texture = Texture(*picture);
  for (bool nearest : {true, false}) {
    Clear();
    texture->Nearest = nearest;
    DrawAt(*texture, 10, 20);
    auto pixels = ReadBack();
    int wrong = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 300; ++x) wrong += !SameRGB(pixels->PixelColor(10 + x, 20 + y), DistinctColor(x, y));
    }
    EXPECT_EQ(wrong, 0) << (nearest ? "nearest" : "linear");
    // The picture covers screen x 10..309 and y 20..219, so columns 9 and 310 and row 220 lie just
    // outside it and must stay black.
    EXPECT_EQ(NoAlpha(pixels->PixelColor(9, 100)), 0u);
    EXPECT_EQ(NoAlpha(pixels->PixelColor(310, 100)), 0u);
    EXPECT_EQ(NoAlpha(pixels->PixelColor(100, 220)), 0u);
  }
  EXPECT_EQ(texture->Tiles().size(), 2u);
}

TEST_F(TiledDrawing, PartOfThePictureAcrossTheTileSeamLandsAtTheAnchor) {
  auto picture = MakeArgb(300, 200, DistinctColor);
  auto texture = Texture(*picture);
  texture->Nearest = true;
  // Source pixels 100..299 x 50..149; pixel (100, 50) at (5, 5).
  texture->Draw({5, 5, 0}, {100, 50}, {100, 50, 300, 150}, {1, 0, 0}, {0, 1, 0});
  auto pixels = ReadBack();
  int wrong = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x) wrong += !SameRGB(pixels->PixelColor(5 + x, 5 + y), DistinctColor(100 + x, 50 + y));
  }
  EXPECT_EQ(wrong, 0);
  // Column 205 is one past the last drawn column, 5 + 200, and row 105 is one below the last drawn
  // row, 5 + 100.
  EXPECT_EQ(NoAlpha(pixels->PixelColor(205, 50)), 0u);
  EXPECT_EQ(NoAlpha(pixels->PixelColor(50, 105)), 0u);
}

// Opacity 0 must skip both the batcher and the upload, so no tile gets a device texture from the
// first draw.
TEST_F(TiledDrawing, OpacityZeroDrawsAndUploadsNothing) {
  auto picture = MakeArgb(300, 200, [](int, int) { return 0xFFFFFFFF; });
  auto texture = Texture(*picture);
  texture->Opacity = 0;
  DrawAt(*texture, 0, 0);
  EXPECT_EQ(fScreen->Batcher().TriangleCount(), 0);
  for (TTextureTile* tile : texture->Tiles()) EXPECT_EQ(tile->DeviceTexture(), nullptr);
  EXPECT_EQ(NoAlpha(ReadBack()->PixelColor(50, 50)), 0u);
  // The same picture at full opacity does reach the device.
  texture->Opacity = 255;
  DrawAt(*texture, 0, 0);
  EXPECT_EQ(NoAlpha(ReadBack()->PixelColor(50, 50)), 0xFFFFFFu);
  ASSERT_FALSE(texture->Tiles().empty());
  for (TTextureTile* tile : texture->Tiles()) EXPECT_NE(tile->DeviceTexture(), nullptr);
}

TEST_F(TiledDrawing, LoaderRefusalKeepsTheOldContent) {
  auto picture = MakeArgb(60, 40, [](int, int) { return 0xFFFF0000; });
  auto texture = Texture(*picture);
  DrawAt(*texture, 0, 0);
  ReadBack();
  ASSERT_EQ(texture->Tiles().size(), 1u);
  TTextureTile& tile = *texture->Tiles()[0];
  ASSERT_NE(tile.DeviceTexture(), nullptr);
  ASSERT_EQ(Texel(tile, 5, 5), 0xFFFF0000u);

  // Changing the bitmap does nothing to the tile by itself; SetNeedsUpload is what marks it stale.
  picture->Fill(picture->BoundsRect(), 0xFF0000FF);
  tile.SetNeedsUpload();
  int asked = 0;
  {
    TLoaderHook refuse([&] {
      ++asked;
      throw EAbort();
    });
    // Upload is called once here and again by DrawAll, and the refusing hook interrupts both, so
    // the tile stays stale and the device keeps red.
    texture->Upload();
    Clear();
    DrawAt(*texture, 0, 0);
    EXPECT_GT(asked, 0);
    EXPECT_TRUE(tile.NeedsUpload());
    EXPECT_EQ(Texel(tile, 5, 5), 0xFFFF0000u);
    EXPECT_EQ(NoAlpha(ReadBack()->PixelColor(20, 20)), 0xFF0000u);
  }
  // Let through, the next draw brings the new content.
  Clear();
  // The hook has gone out of scope and installed an empty callback, so this draw's upload is not
  // refused and brings the blue content.
  DrawAt(*texture, 0, 0);
  EXPECT_FALSE(tile.NeedsUpload());
  EXPECT_EQ(Texel(tile, 5, 5), 0xFF0000FFu);
  EXPECT_EQ(NoAlpha(ReadBack()->PixelColor(20, 20)), 0x0000FFu);
}

// A 62 x 62 picture fits one 64 x 64 tile; after ReleaseTiles the next picture of that size takes
// the same tile, whose device texture must be refilled rather than keep showing red.
TEST_F(TiledDrawing, RecycledTileIsRefilledForItsNewPicture) {
  auto red = MakeArgb(62, 62, [](int, int) { return 0xFFFF0000; });
  auto green = MakeArgb(62, 62, [](int, int) { return 0xFF00FF00; });
  auto first = Texture(*red);
  DrawAt(*first, 0, 0);
  ReadBack();
  TTextureTile* tile = first->Tiles().at(0);
  T3DTexture* device = tile->DeviceTexture();
  ASSERT_NE(device, nullptr);
  first->ReleaseTiles();
  auto second = Texture(*green);
  Clear();
  DrawAt(*second, 0, 0);
  auto pixels = ReadBack();
  // The same tile and device texture, with the new picture in it.
  EXPECT_EQ(second->Tiles().at(0), tile);
  EXPECT_EQ(tile->DeviceTexture(), device);
  EXPECT_EQ(NoAlpha(pixels->PixelColor(30, 30)), 0x00FF00u);
}

TEST_F(TiledDrawing, PreloadFillsEveryTileOncePerUpload) {
  auto picture = MakeArgb(300, 200, DistinctColor);
  auto texture = Texture(*picture);
  int asked = 0;
  TLoaderHook count([&] { ++asked; });
  texture->PreLoad();
  ASSERT_EQ(texture->Tiles().size(), 2u);
  for (TTextureTile* tile : texture->Tiles()) {
    EXPECT_NE(tile->DeviceTexture(), nullptr);
    EXPECT_TRUE(tile->Preloaded());
    EXPECT_FALSE(tile->NeedsUpload());
    EXPECT_EQ(tile->FillCount(), 1);
  }
  // The narrow tile's origin is (253, -1), so its texel (1, 1) holds source pixel (253 + 1, -1 +
  // 1) = (254, 0).
  EXPECT_EQ(Texel(*texture->Tiles()[1], 1, 1), DistinctColor(254, 0));
  EXPECT_GE(asked, 2);
  const int before = asked;
  // Nothing is stale after the first PreLoad, so a second one must neither ask the loader nor fill
  // again.
  texture->PreLoad();
  EXPECT_EQ(asked, before);
  EXPECT_EQ(texture->Tiles()[0]->FillCount(), 1);
}

TEST_F(TiledDrawing, TintColoursThePictureAndLeavesTheBatcherAsItWas) {
  auto white = MakeArgb(40, 40, [](int, int) { return 0xFFFFFFFF; });
  auto texture = Texture(*white);
  texture->Tint = true;
  texture->TintColor = {50, 100, 200, 0};  // blue, green, red
  // FullModulation is set false before the tinted draw and checked after it, so whatever the tint
  // does to the flag must be undone.
  fScreen->Batcher().FullModulation = false;
  DrawAt(*texture, 0, 0);
  EXPECT_FALSE(fScreen->Batcher().FullModulation);
  // White modulated by the tint gives red 200, green 100, blue 50, within 1 per channel.
  EXPECT_COLOR_NEAR(ReadBack()->PixelColor(20, 20), MakeColor(200, 100, 50), 1);
}

TEST_F(TiledDrawing, SoftEdgesFadeOverOnePixelOnlyAtThePicturesBorder) {
  auto white = MakeArgb(300, 200, [](int, int) { return 0xFFFFFFFF; });
  auto texture = Texture(*white);
  texture->Antialiased = true;
  DrawAt(*texture, 10, 20);
  auto pixels = ReadBack();
  auto red = [&](int x, int y) { return RedOf(pixels->PixelColor(x, y)); };
  // Left and right borders: a partly covered pixel, then nothing.
  EXPECT_GT(red(9, 100), 64u);
  EXPECT_LT(red(9, 100), 192u);
  EXPECT_EQ(red(7, 100), 0u);
  EXPECT_GT(red(310, 100), 64u);
  EXPECT_LT(red(310, 100), 192u);
  EXPECT_EQ(red(312, 100), 0u);
  EXPECT_GT(red(150, 19), 64u);
  EXPECT_LT(red(150, 19), 192u);
  EXPECT_EQ(red(10, 20), 255u);

  // Where the two tiles meet inside the picture no ring is drawn: half
  // transparent, a ring laid over the neighbour would show as a lighter line.
  Clear();
  texture->Opacity = 128;
  DrawAt(*texture, 10, 20);
  pixels = ReadBack();
  const uint32_t inside = red(150, 100);
  EXPECT_NEAR(inside, 128, 2);
  int different = 0;
  // Screen columns 262..265 straddle the seam at 263/264; rows 21..218 leave out the picture's own
  // top and bottom border pixels. Any of these that differs from the inside red would show a ring
  // drawn over the neighbouring tile.
  for (int y = 21; y < 219; ++y) {
    for (int x = 262; x < 266; ++x) different += red(x, y) != inside;
  }
  EXPECT_EQ(different, 0);
}

class BoxAntialiasing : public TiledDrawing {
 protected:
  // The box starts at (20, 20) with edge vectors 80 and 60, covering pixels 20..99 x 20..79; the
  // colours go to the top-left, top-right, bottom-right and bottom-left corners in that order.
  void DrawBox(bool soft) {
    TBoxAntialiaser boxes(fScreen.get());
    const bool edges[4] = {soft, soft, soft, soft};
    const TColor colors[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    fScreen->Batcher().FullModulation = false;
    boxes.DrawBox({20, 20, 0}, {80, 0, 0}, {0, 60, 0}, edges, colors);
    EXPECT_FALSE(fScreen->Batcher().FullModulation);
    fPixels = ReadBack();
  }
  TColor At(int x, int y) const { return fPixels->PixelColor(x, y); }
  std::unique_ptr<TDirectBitmap> fPixels;
};

TEST_F(BoxAntialiasing, CornersTakeTheirColours) {
  DrawBox(false);
  EXPECT_COLOR_NEAR(At(20, 20), 0xFFFF0000, 8);
  EXPECT_COLOR_NEAR(At(99, 20), 0xFF00FF00, 8);
  EXPECT_COLOR_NEAR(At(99, 79), 0xFF0000FF, 8);
  EXPECT_COLOR_NEAR(At(20, 79), 0xFFFFFFFF, 8);
  // Halfway down the left side: between red and white.
  EXPECT_COLOR_NEAR(At(20, 50), MakeColor(255, 128, 128), 8);
  EXPECT_EQ(NoAlpha(At(19, 50)), 0u);
}

TEST_F(BoxAntialiasing, SoftEdgesFadeOutsideTheBox) {
  DrawBox(true);
  // Halfway along the top: between red and green.
  EXPECT_COLOR_NEAR(At(60, 20), MakeColor(128, 128, 0), 8);
  EXPECT_GT(RedOf(At(19, 50)), 64u);
  EXPECT_LT(RedOf(At(19, 50)), 192u);
  EXPECT_EQ(NoAlpha(At(17, 50)), 0u);
  // At x 100 and y 70 the pixel lies just outside the right side, near the blue bottom-right
  // corner, so its partial coverage is mostly blue; x 102 gets nothing.
  EXPECT_GT(BlueOf(At(100, 70)), 32u);
  EXPECT_EQ(NoAlpha(At(102, 70)), 0u);
}

}  // namespace
}  // namespace zel
