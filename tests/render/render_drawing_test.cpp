// Drawing on the offscreen GL device: texture kinds, blending, render
// targets and the projection, checked on the pixels that come back.
#include <gtest/gtest.h>

#include <stdexcept>

#include "gl_test_support.h"
#include "render/projection.h"

namespace zel {
namespace {

using testing_support::GLScreenTest;
using testing_support::Plain;

// The call runs during static initialisation, so the offscreen environment is registered before
// any test; Google Test takes ownership of the environment, runs its SetUp before the first test
// and its TearDown after the last.
const ::testing::Environment* const kOffscreen =
    ::testing::AddGlobalTestEnvironment(new testing_support::TOffscreenEnvironment);

// Each pixel's colour is derived from its coordinates: red x*7, green y*5, blue (x+y)*3, alpha
// 255-x. For example, Pattern(2, 3) gives red 14, green 15, blue 15 and alpha 253, so neighbouring
// pixels differ and a shifted or flipped upload shows up.
TColor Pattern(int x, int y) {
  return MakeColor(static_cast<uint32_t>(x * 7), static_cast<uint32_t>(y * 5), static_cast<uint32_t>((x + y) * 3),
                   static_cast<uint32_t>(255 - x));
}

using TextureKinds = GLScreenTest;

TEST_F(TextureKinds, PictureTexturesUploadAndReadBackWhatWasWritten) {
  // Content smaller than the device size, in each managed kind: the level
  // holds the content from its first row and column.
  for (uint8_t kind : {kTexKindPicture, kTexKindLuminance, kTexKindRgb565}) {
    // The level comes out 32x32 although the content is 30x20, so only the top-left 30x20 region
    // is locked and compared.
    TGeneratedTexture texture(&Screen(), kind, 30, 20, Pattern);
    T3DTexture* device = texture.GetTexture();
    ASSERT_NE(device, nullptr) << int(kind);
    EXPECT_EQ(device->Kind(), kind);
    T3DSurface* level = device->GetSurface(0);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetSize(), (T3DSize{32, 32}));
    auto bitmap = level->Lock({0, 0, 30, 20}, true);
    ASSERT_NE(bitmap, nullptr);
    // The expected colour is written into a 1x1 bitmap in the level's own format, so it goes
    // through the same conversion (luminance, 565) as the upload did; comparing device pixels then
    // leaves no format loss on one side only.
    TDirectBitmap expected(1, 1, bitmap->Format());
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 30; ++x) {
        WriteDevicePixel(expected, 0, 0, Pattern(x, y));
        ASSERT_EQ(ReadDevicePixel(*bitmap, x, y), ReadDevicePixel(expected, 0, 0))
            << "kind " << int(kind) << " at " << x << "," << y;
      }
    }
    // Unlock accepts the bitmap that Lock handed out; the texture's content was produced by a
    // single fill.
    EXPECT_TRUE(level->Unlock(std::move(bitmap)));
    EXPECT_EQ(texture.FillCount(), 1);
  }
}

TEST_F(TextureKinds, EachSurfaceReportsItsPixelFormat) {
  // Each texture kind with the pixel format its surfaces must report; both target kinds use the
  // 32-bit format.
  const std::pair<uint8_t, TCommonPixelFormat*> kinds[] = {{kTexKindPicture, FormatA8R8G8B8()},
                                                           {kTexKindTargetNoAlpha, FormatA8R8G8B8()},
                                                           {kTexKindTarget, FormatA8R8G8B8()},
                                                           {kTexKindLuminance, FormatY8()},
                                                           {kTexKindRgb565, FormatB5G6R5()}};
  for (auto [kind, format] : kinds) {
    auto device = Renderer().CreateTexture(kind, 32, 32, false);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetSurface(0)->GetPixelFormat(), format) << int(kind);
    // Only the render target kinds give device surfaces.
    EXPECT_EQ(device->GetSurface(0)->IsDeviceSurface(), IsRenderTargetKind(kind));
    // With the last argument false, only level 0 exists, so asking for level 1 gives null.
    EXPECT_EQ(device->GetSurface(1), nullptr);
  }
}

TEST_F(TextureKinds, MipLevelsAreBoxReductionsOfTheLevelAbove) {
  TGeneratedTexture texture(&Screen(), kTexKindPicture, 64, 64, Pattern);
  texture.SetMipFlags(kMipChain);
  T3DTexture* device = texture.GetTexture();
  ASSERT_NE(device, nullptr);
  // The sizes 64, 32, 16, 8, 4, 2 and 1 make seven levels.
  ASSERT_EQ(device->LevelCount(), 7);  // 64 down to 1
  auto level1 = device->GetSurface(1)->Lock({0, 0, 32, 32}, true);
  ASSERT_NE(level1, nullptr);
  // Only every seventh row and fifth column are sampled, to keep the loop short.
  for (int y = 0; y < 32; y += 7) {
    for (int x = 0; x < 32; x += 5) {
      uint32_t sums[4] = {};
      // k walks the 2x2 block at (2x, 2y): k % 2 picks the column and k / 2 the row. The sum of
      // four is shifted right by 2, which is a truncating mean. At (0, 0) the block's red values
      // 0, 7, 0 and 7 sum to 14, and 14 >> 2 = 3; the alphas 255, 254, 255 and 254 sum to 1018,
      // which gives 254.
      for (int k = 0; k < 4; ++k) {
        const TColor c = Pattern(2 * x + k % 2, 2 * y + k / 2);
        sums[0] += AlphaOf(c);
        sums[1] += RedOf(c);
        sums[2] += GreenOf(c);
        sums[3] += BlueOf(c);
      }
      EXPECT_EQ(level1->PixelColor(x, y), MakeColor(sums[1] >> 2, sums[2] >> 2, sums[3] >> 2, sums[0] >> 2));
    }
  }
  device->GetSurface(1)->Unlock(std::move(level1));
  // The seventh and last level is 1x1.
  auto last = device->GetSurface(6)->Lock({0, 0, 1, 1}, true);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->Width(), 1);
}

TEST_F(TextureKinds, RenderTargetsReadBackWhatWasDrawnIntoThem) {
  for (uint8_t kind : {kTexKindTargetNoAlpha, kTexKindTarget}) {
    auto device = Renderer().CreateTexture(kind, 64, 32, false);
    ASSERT_NE(device, nullptr);
    // Pushing at offset 0, 0 makes screen coordinates equal the target's pixel coordinates.
    ASSERT_TRUE(Screen().PushRenderTarget(*device, 0, 0));
    ASSERT_TRUE(Screen().Clear(MakeColor(10, 200, 30, 255), false));
    // The rectangle is left, top, right, bottom, with right and bottom exclusive, so it covers
    // columns 8..23 and rows 4..11. The checks sit on its inner corners and just past the far
    // corner at (24, 12); a tolerance of 1 allows for the round trip through the target.
    Quad({}, {8, 4, 24, 12}, MakeColor(250, 5, 100));
    ASSERT_TRUE(Screen().PopRenderTarget());
    auto pixels = ReadSurface(*device->GetSurface(0));
    EXPECT_COLOR_NEAR(pixels->PixelColor(2, 2), MakeColor(10, 200, 30), 1) << int(kind);
    EXPECT_COLOR_NEAR(pixels->PixelColor(8, 4), MakeColor(250, 5, 100), 1) << int(kind);
    EXPECT_COLOR_NEAR(pixels->PixelColor(23, 11), MakeColor(250, 5, 100), 1) << int(kind);
    EXPECT_COLOR_NEAR(pixels->PixelColor(24, 12), MakeColor(10, 200, 30), 1) << int(kind);
  }
}

TEST_F(TextureKinds, WritableLocksOfARenderTargetReachIt) {
  auto device = Renderer().CreateTexture(kTexKindTarget, 32, 32, false);
  ASSERT_NE(device, nullptr);
  T3DSurface* surface = device->GetSurface(0);
  // A second argument of false asks for a writable lock of columns 4..7 and rows 4..7 only.
  auto bitmap = surface->Lock({4, 4, 8, 8}, false);
  ASSERT_NE(bitmap, nullptr);
  bitmap->Fill(bitmap->BoundsRect(), MakeColor(1, 2, 3, 4));
  ASSERT_TRUE(surface->Unlock(std::move(bitmap)));
  auto read = surface->Lock({0, 0, 32, 32}, true);
  EXPECT_EQ(read->PixelColor(4, 4), MakeColor(1, 2, 3, 4));
  EXPECT_EQ(read->PixelColor(7, 7), MakeColor(1, 2, 3, 4));
  // Pixel (8, 8) lies just past the exclusive right and bottom edges, so the fill must not reach
  // it.
  EXPECT_NE(read->PixelColor(8, 8), MakeColor(1, 2, 3, 4));
  // The back buffer cannot be written through a lock; a foreign bitmap
  // does not unlock anything.
  EXPECT_EQ(Renderer().GetBackBuffer()->Lock({0, 0, 4, 4}, false), nullptr);
  // Unlock only takes back a bitmap that this surface's Lock handed out.
  EXPECT_FALSE(surface->Unlock(std::make_unique<TDirectBitmap>(1, 1, FormatA8R8G8B8())));
  // A rectangle lying wholly outside the 32x32 surface cannot be locked.
  EXPECT_EQ(surface->Lock({40, 40, 50, 50}, true), nullptr);
}

// A level's pixels, each as ReadDevicePixel gives it.
std::vector<TColor> LevelPixels(T3DSurface& level) {
  // The whole level is locked read-only and collected row by row; if the lock fails the vector
  // stays empty, which callers detect through their size checks. The level is unlocked before
  // returning, so it can be locked again.
  const T3DSize size = level.GetSize();
  auto bitmap = level.Lock({0, 0, size.Width, size.Height}, true);
  std::vector<TColor> pixels;
  if (!bitmap) return pixels;
  for (int y = 0; y < size.Height; ++y) {
    for (int x = 0; x < size.Width; ++x) pixels.push_back(ReadDevicePixel(*bitmap, x, y));
  }
  level.Unlock(std::move(bitmap));
  return pixels;
}

TEST_F(TextureKinds, APartialWritableLockShowsAndKeepsTheRestOfTheLevel) {
  const TColor white = MakeColor(255, 255, 255);
  for (uint8_t kind : {kTexKindPicture, kTexKindLuminance, kTexKindRgb565}) {
    TGeneratedTexture texture(&Screen(), kind, 32, 32, Pattern);
    texture.SetMipFlags(kMipChain);
    T3DTexture* device = texture.GetTexture();
    ASSERT_NE(device, nullptr) << int(kind);
    // Level 0, and a small level further down the chain.
    for (int levelIndex : {0, 3}) {
      // In a 32 chain, level 3 is 4x4; the index is skipped when the chain is shorter.
      if (levelIndex >= device->LevelCount()) continue;
      T3DSurface* level = device->GetSurface(levelIndex);
      const T3DSize size = level->GetSize();
      const std::vector<TColor> before = LevelPixels(*level);
      ASSERT_EQ(before.size(), static_cast<size_t>(size.Width * size.Height));
      auto at = [&](const std::vector<TColor>& pixels, int x, int y) {
        return pixels[static_cast<size_t>(y * size.Width + x)];
      };
      // At level 0 the part is 8x4 at (5, 7); at level 3 it is 2x1 at (1, 2), inside the 4x4
      // level.
      const TRect part = levelIndex == 0 ? TRect{5, 7, 13, 11} : TRect{1, 2, 3, 3};
      auto locked = level->Lock(part, false);
      ASSERT_NE(locked, nullptr) << int(kind);
      // The locked bitmap has the size of the part rather than the level, and its coordinates
      // start at the part's top-left corner.
      ASSERT_EQ(locked->Width(), part.Width());
      ASSERT_EQ(locked->Height(), part.Height());
      for (int y = 0; y < part.Height(); ++y) {
        for (int x = 0; x < part.Width(); ++x) {
          // The lock shows what the level holds there.
          ASSERT_EQ(ReadDevicePixel(*locked, x, y), at(before, part.Left + x, part.Top + y))
              << "kind " << int(kind) << " level " << levelIndex << " at " << x << "," << y;
          WriteDevicePixel(*locked, x, y, white);
        }
      }
      ASSERT_TRUE(level->Unlock(std::move(locked)));
      const std::vector<TColor> after = LevelPixels(*level);
      ASSERT_EQ(after.size(), before.size());
      // White is converted through the level's format, so a luminance or 565 level is compared
      // with what that format makes of white.
      TDirectBitmap whiteDevice(1, 1, level->GetPixelFormat());
      WriteDevicePixel(whiteDevice, 0, 0, white);
      for (int y = 0; y < size.Height; ++y) {
        for (int x = 0; x < size.Width; ++x) {
          // Right and bottom are exclusive, as in every TRect here.
          const bool inside = x >= part.Left && x < part.Right && y >= part.Top && y < part.Bottom;
          ASSERT_EQ(at(after, x, y), inside ? ReadDevicePixel(whiteDevice, 0, 0) : at(before, x, y))
              << "kind " << int(kind) << " level " << levelIndex << " at " << x << "," << y;
        }
      }
    }
  }
}

// A texture whose content ends half-way through while it is written.
class TBrokenTexture : public TCustomTexture {
 public:
  // When Broken is set, FillLevel writes red into the upper half of the level and then throws at
  // row Height / 2. Otherwise it fills every pixel with Color. Fills counts every call, the one
  // that throws included.
  explicit TBrokenTexture(T3DScreen* screen) : TCustomTexture(screen) { SetSize(32, 32); }
  void FillLevel(TBitmap& level) override {
    ++Fills;
    for (int y = 0; y < level.Height(); ++y) {
      if (Broken && y == level.Height() / 2) throw std::runtime_error("the content ended");
      for (int x = 0; x < level.Width(); ++x) WriteDevicePixel(level, x, y, Broken ? MakeColor(255, 0, 0) : Color);
    }
  }
  bool Broken = true;
  int Fills = 0;
  TColor Color = MakeColor(0, 0, 255);
};

TEST_F(TextureKinds, ATextureWhoseFillThrowsIsNotKeptHalfWritten) {
  TBrokenTexture texture(&Screen());
  // The exception from the fill propagates out of GetTexture, and no device texture is kept
  // afterwards.
  EXPECT_THROW(texture.GetTexture(), std::runtime_error);
  EXPECT_EQ(texture.DeviceTexture(), nullptr);
  texture.Broken = false;
  T3DTexture* device = texture.GetTexture();
  ASSERT_NE(device, nullptr);
  // The second GetTexture fills again from scratch, so the red rows from the failed attempt must
  // not survive anywhere in the level.
  EXPECT_EQ(texture.Fills, 2);  // made and written anew
  const std::vector<TColor> pixels = LevelPixels(*device->GetSurface(0));
  ASSERT_EQ(pixels.size(), 32u * 32u);
  for (size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(pixels[i], texture.Color) << i;
}

using Drawing = GLScreenTest;

TEST_F(Drawing, LuminanceIsGreyAnd565KeepsItsColours) {
  Screen().Clear(MakeColor(0, 0, 0), false);
  // The luminance texture must come back as equal grey channels, while the 565 texture keeps its
  // distinct colour channels.
  auto grey = Plain(Screen(), MakeColor(90, 90, 90), 16, kTexKindLuminance);
  auto bars = Plain(Screen(), MakeColor(255, 128, 0), 16, kTexKindRgb565);
  Quad({grey.get()}, {0, 0, 32, 32}, MakeColor(255, 255, 255));
  Quad({bars.get()}, {40, 0, 72, 32}, MakeColor(255, 255, 255));
  auto pixels = ReadBack();
  EXPECT_COLOR_NEAR(pixels->PixelColor(10, 10), MakeColor(90, 90, 90), 1);
  // Green 128 stored in six bits comes back near 130, hence the wider tolerance.
  EXPECT_COLOR_NEAR(pixels->PixelColor(50, 10), MakeColor(255, 130, 0), 4);
}

TEST_F(Drawing, AQuadLandsWhereItsScreenPixelsSay) {
  Screen().Clear(MakeColor(0, 0, 0), false);
  // Each check sits one pixel inside or outside one edge of the exclusive rectangle.
  Quad({}, {10, 20, 30, 25}, MakeColor(255, 0, 0));
  auto pixels = ReadBack();
  EXPECT_EQ(RedOf(pixels->PixelColor(10, 20)), 255u);
  EXPECT_EQ(RedOf(pixels->PixelColor(29, 24)), 255u);
  EXPECT_EQ(RedOf(pixels->PixelColor(9, 20)), 0u);
  EXPECT_EQ(RedOf(pixels->PixelColor(30, 24)), 0u);
  EXPECT_EQ(RedOf(pixels->PixelColor(10, 19)), 0u);
  EXPECT_EQ(RedOf(pixels->PixelColor(10, 25)), 0u);
}

TEST_F(Drawing, ATextureIsDrawnTheRightWayUp) {
  Screen().Clear(MakeColor(0, 0, 0), false);
  TGeneratedTexture halves(&Screen(), kTexKindPicture, 16, 16,
                           [](int, int y) { return y < 8 ? MakeColor(255, 0, 0) : MakeColor(0, 0, 255); });
  // Nearest sampling keeps the red and blue halves from blending at the boundary. The top screen
  // rows must show texture row 0, which is red.
  halves.SetNearest(true);
  Quad({&halves}, {0, 0, 32, 32}, MakeColor(255, 255, 255));
  auto pixels = ReadBack();
  EXPECT_COLOR_NEAR(pixels->PixelColor(16, 4), MakeColor(255, 0, 0), 0);
  EXPECT_COLOR_NEAR(pixels->PixelColor(16, 28), MakeColor(0, 0, 255), 0);
}

TEST_F(Drawing, BlendModeMaximumKeepsTheLargerChannel) {
  Screen().Clear(MakeColor(200, 50, 100), false);
  // The flush makes the clear reach the device before the blend mode changes.
  Screen().Batcher().Flush();
  Renderer().SetBlendMode(kBlendMaximum);
  Quad({}, {0, 0, 64, 64}, MakeColor(100, 150, 100));
  Renderer().SetBlendMode(kBlendNormal);
  // The per-channel maximum of (200, 50, 100) and (100, 150, 100) is (200, 150, 100); pixel (100,
  // 80) lies outside the 64x64 quad and keeps the clear colour.
  EXPECT_COLOR_NEAR(Pixel(20, 20), MakeColor(200, 150, 100), 0);
  EXPECT_COLOR_NEAR(Pixel(100, 80), MakeColor(200, 50, 100), 0);
}

TEST_F(Drawing, BlendModeNormalMixesByTheSourceAlpha) {
  Screen().Clear(MakeColor(0, 0, 200), false);
  Quad({}, {0, 0, 64, 64}, MakeColor(255, 0, 0, 128));
  // 255 * 128/255 and 200 * (1 - 128/255).
  EXPECT_COLOR_NEAR(Pixel(20, 20), MakeColor(128, 0, 100), 1);
}

TEST_F(Drawing, APremultipliedTextureIsAddedAtFullStrength) {
  Screen().Clear(MakeColor(0, 0, 200), false);
  // The texture's red of 100 already counts as scaled by its alpha, and modulating it by the white
  // vertex colour leaves it at 100.
  auto texture = Plain(Screen(), MakeColor(100, 0, 0, 128));
  texture->SetPremultiplied(true);
  Quad({texture.get()}, {0, 0, 64, 64}, MakeColor(255, 255, 255));
  // One colour at every vertex: it goes to the device once for the draw.
  EXPECT_EQ(Screen().Batcher().LastFlags(), kDrawTextured | kDrawModulateColor | kDrawModulateAlpha | kDrawSharedColor);
  // Source factor one: 100 + 0, and 200 * (1 - 128/255).
  EXPECT_COLOR_NEAR(Pixel(20, 20), MakeColor(100, 0, 100), 1);
}

TEST_F(Drawing, APremultipliedTargetAccumulatesCoverageInItsAlpha) {
  TRenderTargetTexture target(&Screen());
  target.SetSize(32, 32);
  // Coverage accumulates in the target's alpha, and its colour is stored already multiplied by
  // that alpha.
  target.SetPremultiplied(true);
  T3DTexture* device = target.GetTexture();
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(Screen().PushRenderTarget(*device, 0, 0));
  Screen().Clear(MakeColor(0, 0, 0, 0), false);
  Quad({}, {0, 0, 32, 32}, MakeColor(255, 255, 255, 128));
  Quad({}, {0, 0, 32, 32}, MakeColor(255, 255, 255, 128));
  Screen().PopRenderTarget();
  auto pixels = ReadSurface(*device->GetSurface(0));
  // Alpha: 128, then 128 + 128 * (1 - 0.5) = 192; colour premultiplied to match.
  const TColor c = pixels->PixelColor(5, 5);
  // The colour is white scaled by the coverage, so red follows the alpha: 128 after the first quad
  // and 192 after the second.
  EXPECT_NEAR(static_cast<int>(AlphaOf(c)), 192, 2);
  EXPECT_NEAR(static_cast<int>(RedOf(c)), 192, 2);
}

TEST_F(Drawing, ATargetWithoutAlphaDrawsOpaque) {
  Screen().Clear(MakeColor(0, 0, 255), false);
  auto device = Renderer().CreateTexture(kTexKindTargetNoAlpha, 32, 32, false);
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(Screen().PushRenderTarget(*device, 0, 0));
  // The target has no alpha, so this clear's zero alpha is not kept.
  Screen().Clear(MakeColor(255, 0, 0, 0), false);
  Screen().PopRenderTarget();
  // Drawn with the vertex alpha alone, which is opaque.
  TVertexBuffer& batcher = Screen().Batcher();
  auto list = Renderer().CreateVertexList(6, true, 1);
  ASSERT_NE(list, nullptr);
  T3DVertex v[6];
  // The six corners in clip space make two triangles covering the whole viewport. The texture
  // coordinates map x from -1..1 to 0..1 and y from 1..-1 to 0..1, so (-1, 1) samples (0, 0) at
  // the top-left and (1, -1) samples (1, 1).
  const float corners[6][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, 1}, {1, -1}, {-1, -1}};
  for (int i = 0; i < 6; ++i) {
    v[i].X = corners[i][0];
    v[i].Y = corners[i][1];
    v[i].Color = MakeColor(255, 255, 255, 255);
    v[i].Tex[0][0] = (corners[i][0] + 1) / 2;
    v[i].Tex[0][1] = (1 - corners[i][1]) / 2;
  }
  // The flush sends anything queued in the batcher to the device before this direct draw, so
  // queued drawing cannot land on top of it.
  batcher.Flush();
  ASSERT_TRUE(list->Fill(v, 0, 6));
  list->SetPrimitive(0, 2, kPrimTriangleList);
  T3DTexture* textures[1] = {device.get()};
  ASSERT_TRUE(Renderer().DrawPrimitives(textures, kDrawTextured | kDrawModulateAlpha, *list));
  // Pixel (64, 48) lies inside the full-screen draw and must show the target's red at full
  // strength.
  EXPECT_COLOR_NEAR(Pixel(64, 48), MakeColor(255, 0, 0), 0);
}

using RenderTargets = GLScreenTest;

TEST_F(RenderTargets, APushedTargetReceivesTheDrawingAndTheBackBufferDoesNot) {
  Screen().Clear(MakeColor(0, 0, 0), false);
  TRenderTargetTexture target(&Screen());
  target.SetSize(32, 32);
  ASSERT_NE(target.GetTexture(), nullptr);
  ASSERT_TRUE(Screen().PushRenderTarget(*target.GetTexture(), 40, 20));
  // The back buffer counts as the first level of the stack, so one push gives depth 2; the 32x32
  // target placed at (40, 20) covers screen rectangle 40..72 by 20..52.
  EXPECT_EQ(Screen().RenderTargetDepth(), 2);
  EXPECT_EQ(Screen().GetTargetRect(), (TRect{40, 20, 72, 52}));
  Screen().Clear(MakeColor(0, 0, 0, 0), false);
  // Screen pixels 50..60 x 30..40 are target pixels 10..20.
  Quad({}, {50, 30, 60, 40}, MakeColor(0, 255, 0));
  ASSERT_TRUE(Screen().PopRenderTarget());
  EXPECT_EQ(Screen().RenderTargetDepth(), 1);

  auto back = ReadBack();
  // The back buffer keeps its black where the green quad was drawn, because that drawing went to
  // the target.
  EXPECT_COLOR_NEAR(back->PixelColor(55, 35), MakeColor(0, 0, 0), 0);
  auto pixels = ReadSurface(*target.GetTexture()->GetSurface(0));
  EXPECT_COLOR_NEAR(pixels->PixelColor(10, 10), MakeColor(0, 255, 0), 0);
  EXPECT_COLOR_NEAR(pixels->PixelColor(19, 19), MakeColor(0, 255, 0), 0);
  EXPECT_COLOR_NEAR(pixels->PixelColor(9, 10), MakeColor(0, 0, 0), 0);
  EXPECT_COLOR_NEAR(pixels->PixelColor(20, 19), MakeColor(0, 0, 0), 0);

  // Drawn back, the target shows its content where it covers the screen.
  Quad({&target}, {40, 20, 72, 52}, MakeColor(255, 255, 255));
  EXPECT_COLOR_NEAR(Pixel(55, 35), MakeColor(0, 255, 0), 0);
  EXPECT_COLOR_NEAR(Pixel(45, 25), MakeColor(0, 0, 0), 0);
}

TEST_F(RenderTargets, PoppingTheBackBufferKeepsItCurrent) {
  EXPECT_EQ(Screen().RenderTargetDepth(), 1);
  // Popping at depth 1 fails and leaves the back buffer current, with the full-screen target
  // rectangle.
  EXPECT_FALSE(Screen().PopRenderTarget());
  EXPECT_EQ(Screen().RenderTargetDepth(), 1);
  EXPECT_EQ(Screen().GetTargetRect(), (TRect{0, 0, kWidth, kHeight}));
  EXPECT_EQ(Renderer().GetRenderTarget(), Renderer().GetBackBuffer());
  Screen().Clear(MakeColor(9, 99, 199), false);
  EXPECT_COLOR_NEAR(Pixel(kWidth - 1, kHeight - 1), MakeColor(9, 99, 199), 0);
}

TEST_F(RenderTargets, NestedTargetsRestoreEachOtherInTurn) {
  auto outer = Renderer().CreateTexture(kTexKindTarget, 64, 64, false);
  auto inner = Renderer().CreateTexture(kTexKindTarget, 32, 32, false);
  ASSERT_TRUE(Screen().PushRenderTarget(*outer, 0, 0));
  Screen().Clear(MakeColor(255, 0, 0), false);
  // The inner target is placed at (16, 16) within the outer one. Its clear must not reach the
  // outer target, which the red still found at outer pixel (20, 20) shows.
  ASSERT_TRUE(Screen().PushRenderTarget(*inner, 16, 16));
  Screen().Clear(MakeColor(0, 0, 255), false);
  ASSERT_TRUE(Screen().PopRenderTarget());
  // After the pop the outer target is current again, with its own rectangle, so the next quad
  // lands in it.
  EXPECT_EQ(Screen().GetTargetRect(), (TRect{0, 0, 64, 64}));
  Quad({}, {0, 0, 8, 8}, MakeColor(0, 255, 0));
  ASSERT_TRUE(Screen().PopRenderTarget());
  auto outerPixels = ReadSurface(*outer->GetSurface(0));
  EXPECT_COLOR_NEAR(outerPixels->PixelColor(4, 4), MakeColor(0, 255, 0), 0);
  EXPECT_COLOR_NEAR(outerPixels->PixelColor(20, 20), MakeColor(255, 0, 0), 0);
  auto innerPixels = ReadSurface(*inner->GetSurface(0));
  EXPECT_COLOR_NEAR(innerPixels->PixelColor(4, 4), MakeColor(0, 0, 255), 0);
}

TEST_F(RenderTargets, StretchRectsCopiesBetweenATargetAndTheBackBufferTheRightWayUp) {
  auto device = Renderer().CreateTexture(kTexKindTarget, 32, 32, false);
  ASSERT_TRUE(Screen().PushRenderTarget(*device, 0, 0));
  Screen().Clear(MakeColor(0, 0, 255), false);
  Quad({}, {0, 0, 32, 8}, MakeColor(255, 0, 0));  // the top rows red
  Screen().PopRenderTarget();
  Screen().Clear(MakeColor(0, 0, 0), false);
  const TRect from[1] = {{0, 0, 32, 32}};
  // The copy is the same size as the source, so it is not scaled: target rows 0..7, which are red,
  // land on screen rows 40..47. Red at (60, 42) therefore shows that the copy is not flipped, and
  // (45, 42) lies left of the copy.
  const TRect to[1] = {{50, 40, 82, 72}};
  ASSERT_TRUE(Renderer().StretchRects(*device->GetSurface(0), *Renderer().GetBackBuffer(), from, to));
  auto pixels = ReadBack();
  EXPECT_COLOR_NEAR(pixels->PixelColor(60, 42), MakeColor(255, 0, 0), 0);
  EXPECT_COLOR_NEAR(pixels->PixelColor(60, 60), MakeColor(0, 0, 255), 0);
  EXPECT_COLOR_NEAR(pixels->PixelColor(45, 42), MakeColor(0, 0, 0), 0);
}

TEST_F(RenderTargets, ClearRectTakesScreenPixelsInAnyTarget) {
  Screen().Clear(MakeColor(0, 0, 0), false);
  ASSERT_TRUE(Screen().ClearRect({4, 4, 8, 8}, MakeColor(255, 255, 0)));
  EXPECT_COLOR_NEAR(Pixel(5, 5), MakeColor(255, 255, 0), 0);
  // Pixel (8, 8) lies past the exclusive edges of the cleared rectangle.
  EXPECT_COLOR_NEAR(Pixel(8, 8), MakeColor(0, 0, 0), 0);
  auto device = Renderer().CreateTexture(kTexKindTarget, 32, 32, false);
  ASSERT_TRUE(Screen().PushRenderTarget(*device, 20, 20));
  Screen().Clear(MakeColor(0, 0, 0), false);
  // ClearRect takes screen coordinates, so with the target pushed at (20, 20) the rectangle 24..28
  // becomes target pixels 4..8. Target pixel (5, 5) is therefore cyan and (9, 9) is not.
  ASSERT_TRUE(Screen().ClearRect({24, 24, 28, 28}, MakeColor(0, 255, 255)));
  Screen().PopRenderTarget();
  auto pixels = ReadSurface(*device->GetSurface(0));
  EXPECT_COLOR_NEAR(pixels->PixelColor(5, 5), MakeColor(0, 255, 255), 0);
  EXPECT_COLOR_NEAR(pixels->PixelColor(9, 9), MakeColor(0, 0, 0), 0);
}

using Perspective = GLScreenTest;

TEST_F(Perspective, APointAtDepthHIsDrawnHalfwayToTheCentre) {
  Screen().Clear(MakeColor(0, 0, 0), false);
  // A square around (16, 16) pushed back by the height lands around the
  // point halfway to the centre (64, 48), at half its size.
  Quad({}, {8, 8, 24, 24}, MakeColor(255, 255, 255), static_cast<float>(kHeight));
  auto pixels = ReadBack();
  // Halfway from (16, 16) to (64, 48) is (40, 32), and the 16-pixel square shrinks to 8, spanning
  // 36..44 by 28..36. The checks at (37, 29) and (35, 27) sit just inside and outside its top-left
  // corner; (16, 16), where the square would have been drawn without depth, stays empty.
  EXPECT_EQ(RedOf(pixels->PixelColor(40, 32)), 255u);
  EXPECT_EQ(RedOf(pixels->PixelColor(37, 29)), 255u);
  EXPECT_EQ(RedOf(pixels->PixelColor(35, 27)), 0u);
  EXPECT_EQ(RedOf(pixels->PixelColor(16, 16)), 0u);
  EXPECT_EQ(RedOf(pixels->PixelColor(45, 37)), 0u);
}

}  // namespace
}  // namespace zel
