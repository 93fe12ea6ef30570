// Draws whose vertices all have one colour pass it flat instead of
// interpolating it for every pixel: which batches qualify, and that the
// pixels are the same as with the colour interpolated, for textured and
// plain draws, partial opacity, tints, premultiplied and paired textures,
// flat and tilted planes, and soft-edged quads split from their ring.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "gl_test_support.h"
#include "render/soft_edges.h"

namespace zel {
namespace {

using testing_support::GLScreenTest;
using testing_support::Plain;

const ::testing::Environment* const kOffscreen =
    ::testing::AddGlobalTestEnvironment(new testing_support::TOffscreenEnvironment);

using SharedColor = GLScreenTest;

// A texture whose every texel differs, drawn with linear filtering.
std::unique_ptr<TGeneratedTexture> Varied(T3DScreen& screen, uint8_t alpha) {
  return std::make_unique<TGeneratedTexture>(&screen, kTexKindPicture, 32, 32, [alpha](int x, int y) {
    return MakeColor(static_cast<uint32_t>(x * 8), static_cast<uint32_t>(y * 8), static_cast<uint32_t>((x ^ y) * 8),
                     alpha);
  });
}

TEST_F(SharedColor, OnlyBatchesOfOneColourAreFlagged) {
  TVertexBuffer& batcher = Screen().Batcher();
  auto texture = Plain(Screen(), MakeColor(255, 0, 0));
  Quad({texture.get()}, {0, 0, 8, 8}, MakeColor(255, 255, 255, 200));
  EXPECT_NE(batcher.LastFlags() & kDrawSharedColor, 0u);
  Quad({}, {0, 0, 8, 8}, MakeColor(10, 20, 30));
  EXPECT_NE(batcher.LastFlags() & kDrawSharedColor, 0u);

  const TColor mixed[3] = {MakeColor(255, 255, 255), MakeColor(255, 255, 255), MakeColor(255, 255, 255, 0)};
  const TColor white[3] = {MakeColor(255, 255, 255), MakeColor(255, 255, 255), MakeColor(255, 255, 255)};
  batcher.Begin({}, 0);
  EXPECT_TRUE(batcher.SharedColor());
  batcher.AddTriangle({{0, 0, 0}, {8, 0, 0}, {8, 8, 0}}, white, {});
  EXPECT_TRUE(batcher.SharedColor());
  batcher.AddTriangle({{0, 0, 0}, {8, 8, 0}, {0, 8, 0}}, mixed, {});
  EXPECT_FALSE(batcher.SharedColor());
  // A break draws the mixed batch; the next one starts shared again.
  batcher.Break();
  EXPECT_EQ(batcher.LastFlags() & kDrawSharedColor, 0u);
  EXPECT_TRUE(batcher.SharedColor());
  batcher.AddTriangle({{0, 0, 0}, {8, 0, 0}, {8, 8, 0}}, white, {});
  batcher.Flush();
  EXPECT_NE(batcher.LastFlags() & kDrawSharedColor, 0u);
}

class SharedColorPixels : public GLScreenTest {
 protected:
  // The frame drawn twice: once as given (one colour, shared), once with a
  // triangle of no area and another colour in the same batch, which makes
  // the device interpolate the colour; the pixels that differ.
  int DifferentPixels(std::initializer_list<TCustomTexture*> textures, TColor color,
                      const std::function<void(TVertexBuffer&, TColor)>& triangles) {
    TVertexBuffer& batcher = Screen().Batcher();
    std::unique_ptr<TDirectBitmap> frames[2];
    for (int pass = 0; pass < 2; ++pass) {
      Screen().Clear(MakeColor(40, 90, 160), true);
      std::vector<TCustomTexture*> list(textures);
      batcher.Begin(list);
      triangles(batcher, color);
      if (pass == 1) {
        const TColor other[3] = {0, 0, 0};
        std::vector<TTriangleCoords> none(list.size());
        batcher.AddTriangle({{5, 5, 0}, {5, 5, 0}, {9, 9, 0}}, other, none);
      }
      const bool shared = batcher.SharedColor();
      batcher.Flush();
      EXPECT_EQ((batcher.LastFlags() & kDrawSharedColor) != 0, pass == 0);
      EXPECT_EQ(shared, pass == 0);
      frames[pass] = ReadBack();
    }
    int different = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) different += frames[0]->PixelColor(x, y) != frames[1]->PixelColor(x, y);
    }
    return different;
  }
};

// A quad from (l, t) to (r, b), its top edge at depth zTop and its bottom at
// zBottom, spanning each texture's content.
std::function<void(TVertexBuffer&, TColor)> Plane(std::initializer_list<TCustomTexture*> textures, float l, float t,
                                                  float r, float b, float zTop, float zBottom) {
  std::vector<TCustomTexture*> list(textures);
  return [list, l, t, r, b, zTop, zBottom](TVertexBuffer& batcher, TColor color) {
    std::vector<TTriangleCoords> first, second;
    for (TCustomTexture* texture : list) {
      const float w = static_cast<float>(texture->Size().Width), h = static_cast<float>(texture->Size().Height);
      first.push_back({{{0, 0}, {w, 0}, {w, h}}});
      second.push_back({{{0, 0}, {w, h}, {0, h}}});
    }
    const TColor colors[3] = {color, color, color};
    batcher.AddTriangle({{l, t, zTop}, {r, t, zTop}, {r, b, zBottom}}, colors, first);
    batcher.AddTriangle({{l, t, zTop}, {r, b, zBottom}, {l, b, zBottom}}, colors, second);
  };
}

TEST_F(SharedColorPixels, TexturedDrawsAtAnyOpacityAndTint) {
  auto opaque = Varied(Screen(), 255);
  auto translucent = Varied(Screen(), 170);
  TVertexBuffer& batcher = Screen().Batcher();
  for (const TColor color : {MakeColor(255, 255, 255), MakeColor(255, 255, 255, 230), MakeColor(255, 255, 255, 77),
                             MakeColor(200, 120, 40, 180)}) {
    for (TCustomTexture* texture :
         {static_cast<TCustomTexture*>(opaque.get()), static_cast<TCustomTexture*>(translucent.get())}) {
      for (const bool tint : {false, true}) {
        batcher.FullModulation = tint;
        EXPECT_EQ(DifferentPixels({texture}, color, Plane({texture}, 7, 5, 121, 90, 0, 0)), 0)
            << std::hex << color << " tint " << tint;
        // Leaning back: the perspective divide differs across the quad.
        EXPECT_EQ(DifferentPixels({texture}, color, Plane({texture}, 7, 5, 121, 90, 0, 70)), 0)
            << std::hex << color << " tint " << tint << " tilted";
      }
    }
  }
  batcher.FullModulation = false;
}

TEST_F(SharedColorPixels, PlainPremultipliedAndPairedDraws) {
  TVertexBuffer& batcher = Screen().Batcher();
  for (const TColor color : {MakeColor(255, 0, 0), MakeColor(30, 200, 90, 140)}) {
    EXPECT_EQ(DifferentPixels({}, color,
                              [](TVertexBuffer& b, TColor c) {
                                const TColor colors[3] = {c, c, c};
                                b.AddTriangle({{3, 2, 0}, {120, 10, 40}, {60, 94, 0}}, colors, {});
                              }),
              0);
  }
  auto premultiplied = Varied(Screen(), 128);
  premultiplied->SetPremultiplied(true);
  EXPECT_EQ(DifferentPixels({premultiplied.get()}, MakeColor(255, 255, 255, 200),
                            Plane({premultiplied.get()}, 10, 10, 110, 80, 0, 30)),
            0);
  auto first = Varied(Screen(), 255);
  auto second = Varied(Screen(), 140);
  batcher.FullModulation = true;
  EXPECT_EQ(DifferentPixels({first.get(), second.get()}, MakeColor(255, 200, 255, 220),
                            Plane({first.get(), second.get()}, 10, 10, 110, 80, 0, 30)),
            0);
  batcher.FullModulation = false;
}

TEST_F(SharedColorPixels, ASoftEdgedQuadSendsItsRingApart) {
  // The quad first, in a batch of its own colour; the ring, fading to
  // alpha 0, in the next.
  auto texture = Varied(Screen(), 255);
  TVertexBuffer& batcher = Screen().Batcher();
  TCustomTexture* textures[1] = {texture.get()};
  batcher.Begin(textures);
  TSoftEdgeQuad quad;
  const T3DVector corners[4] = {{20, 15, 0}, {100, 20, 0}, {95, 80, 30}, {25, 75, 30}};
  std::copy(corners, corners + 4, quad.Corners);
  quad.TexSets = 1;
  const TFloatPoint tex[4] = {{0, 0}, {32, 0}, {32, 32}, {0, 32}};
  std::copy(tex, tex + 4, quad.Tex[0]);
  quad.TexClamp[0] = {0, 0, 32, 32};
  for (TColor& c : quad.Colors) c = MakeColor(255, 255, 255, 200);
  DrawSoftEdgeQuad(batcher, Screen().Perspective(), quad);
  EXPECT_NE(batcher.LastFlags() & kDrawSharedColor, 0u);  // the quad, drawn
  EXPECT_EQ(batcher.TriangleCount(), 16);                 // the ring, pending
  EXPECT_FALSE(batcher.SharedColor());
  batcher.Flush();
  // Without fading edges there is no ring: the quad alone, pending.
  batcher.Begin(textures);
  std::fill(quad.Edges, quad.Edges + 4, false);
  DrawSoftEdgeQuad(batcher, Screen().Perspective(), quad);
  EXPECT_EQ(batcher.TriangleCount(), 2);
  EXPECT_TRUE(batcher.SharedColor());
  batcher.Flush();
}

}  // namespace
}  // namespace zel
