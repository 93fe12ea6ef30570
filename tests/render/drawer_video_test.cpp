// The drawer's video path: frames handed over as planes and converted on
// the GPU (or on the CPU without shaders), deinterlaced, keyed, colourised
// and used as masks, read back from the offscreen GL driver.
#include <array>
#include <cmath>
#include <functional>

#include "drawer_test_support.h"
#include "render/video_planes.h"

namespace zel {
namespace {

using testing_support::GLDrawerTest;
using testing_support::SolidBox;

struct TYuv {
  uint8_t y, u, v;
};

// Studio-range BT.601 colours as an encoder writes them.
constexpr TYuv kRedYuv{81, 90, 240};
constexpr TYuv kGreenYuv{145, 54, 34};
constexpr TYuv kBlueYuv{41, 240, 110};
constexpr TYuv kWhiteYuv{235, 128, 128};
constexpr TYuv kBlackYuv{16, 128, 128};

// A three-plane frame whose luminance comes from one function and whose
// chroma is taken at the top-left pixel of each 2 x 2 block.
TRef<TYUVImage> MakeYuvFrame(int width, int height, const std::function<TYuv(int, int)>& pixel) {
  auto image = MakeRef<TYUVImage>(width, height, TYUVLayout::Yuv);
  const auto y = image->PlaneRows(TYUVPlane::Y);
  const auto u = image->PlaneRows(TYUVPlane::U);
  const auto v = image->PlaneRows(TYUVPlane::V);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const TYuv p = pixel(column, row);
      y[static_cast<size_t>(row)][column] = p.y;
      if (row % 2 == 0 && column % 2 == 0) {
        u[static_cast<size_t>(row / 2)][column / 2] = p.u;
        v[static_cast<size_t>(row / 2)][column / 2] = p.v;
      }
    }
  }
  image->SetStale(false);
  image->Done();
  return image;
}

TRef<TYUVImage> MakeLumaFrame(int width, int height, uint8_t luma) {
  auto image = MakeRef<TYUVImage>(width, height, TYUVLayout::Luma);
  for (uint8_t* row : image->PlaneRows(TYUVPlane::Y)) std::fill(row, row + width, luma);
  image->SetStale(false);
  image->Done();
  return image;
}

TVideoDrawParams WholeFrame(const TYUVImage& image) {
  TVideoDrawParams params;
  params.source = {0, 0, static_cast<float>(image.Width()), static_cast<float>(image.Height())};
  params.tintColor = {255, 255, 255, 0};
  return params;
}

// Each channel within the tolerance of the expected colour.
void ExpectColor(TColor actual, TColor expected, int tolerance, const char* where) {
  for (int shift : {16, 8, 0}) {
    const int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
    EXPECT_NEAR(a, e, tolerance) << where << ": channel at bit " << shift << std::hex << " of 0x" << actual
                                 << " against 0x" << expected;
  }
}

class VideoDrawer : public GLDrawerTest {
 protected:
  // The frame drawn 1:1 at (x, y), or scaled by the factor.
  void DrawVideoAt(TYUVImage& image, const TVideoDrawParams& params, float x, float y, float scale = 1,
                   TColor background = 0xFF000000) {
    DrawFrame(
        [&](TDeviceDrawer& drawer) {
          drawer.DrawVideo(image, {x, y, 0}, params, {scale, 0, 0}, {0, scale, 0}, {0, 0});
        },
        background);
  }

  // Four quadrants: red, green, blue, white.
  static TRef<TYUVImage> Quadrants() {
    return MakeYuvFrame(64, 48, [](int x, int y) {
      if (y < 24) return x < 32 ? kRedYuv : kGreenYuv;
      return x < 32 ? kBlueYuv : kWhiteYuv;
    });
  }

  void ExpectQuadrants(int tolerance) {
    ExpectColor(Pixel(26, 22), 0xFFFF0000, tolerance, "red");
    ExpectColor(Pixel(58, 22), 0xFF00FF00, tolerance, "green");
    ExpectColor(Pixel(26, 50), 0xFF0000FF, tolerance, "blue");
    ExpectColor(Pixel(58, 50), 0xFFFFFFFF, tolerance, "white");
  }
};

TEST_F(VideoDrawer, ThreePlanesBecomeTheirColoursOnTheGpuAndOnTheCpu) {
  auto frame = Quadrants();
  DrawVideoAt(*frame, WholeFrame(*frame), 10, 10);
  ExpectQuadrants(4);
  ASSERT_NE(fDrawer->VideoTexture(*frame), nullptr);
  EXPECT_EQ(fDrawer->VideoTexture(*frame)->Path(), TVideoPath::Yuv);
  EXPECT_EQ(fDrawer->VideoTexture(*frame)->Planes().size(), 3u);

  // Without pixel shaders the same frame is converted to a picture first.
  fDrawer->SetShaderLevel(0);
  DrawVideoAt(*frame, WholeFrame(*frame), 10, 10);
  ExpectQuadrants(4);
  EXPECT_EQ(fDrawer->VideoTexture(*frame)->Path(), TVideoPath::Picture);
  EXPECT_EQ(fDrawer->VideoTexture(*frame)->Planes().size(), 1u);
}

TEST_F(VideoDrawer, OpacityAndSourceRectangleAreHonoured) {
  auto frame = Quadrants();
  TVideoDrawParams params = WholeFrame(*frame);
  params.opacity = 50;
  DrawVideoAt(*frame, params, 10, 10, 1, 0xFF0000FF);
  // White at half opacity over blue.
  ExpectColor(Pixel(58, 50), 0xFF8080FF, 5, "half white over blue");

  // Only the green quadrant, placed at its own coordinates.
  params = WholeFrame(*frame);
  params.source = {32, 0, 64, 24};
  DrawVideoAt(*frame, params, 10, 10);
  ExpectColor(Pixel(58, 22), 0xFF00FF00, 4, "green kept");
  ExpectColor(Pixel(26, 22), 0xFF000000, 0, "red cut away");
}

TEST_F(VideoDrawer, ANewFrameInTheSameImageIsUploadedOnceAndShown) {
  auto frame = MakeYuvFrame(32, 32, [](int, int) { return kRedYuv; });
  DrawVideoAt(*frame, WholeFrame(*frame), 0, 0);
  DrawVideoAt(*frame, WholeFrame(*frame), 0, 0);
  EXPECT_EQ(fDrawer->VideoTexture(*frame)->Uploads(), 1);
  ExpectColor(Pixel(16, 16), 0xFFFF0000, 4, "first frame");

  for (uint8_t* row : frame->PlaneRows(TYUVPlane::Y)) std::fill(row, row + 32, kBlueYuv.y);
  for (uint8_t* row : frame->PlaneRows(TYUVPlane::U)) std::fill(row, row + 16, kBlueYuv.u);
  for (uint8_t* row : frame->PlaneRows(TYUVPlane::V)) std::fill(row, row + 16, kBlueYuv.v);
  frame->Done();
  DrawVideoAt(*frame, WholeFrame(*frame), 0, 0);
  EXPECT_EQ(fDrawer->VideoTexture(*frame)->Uploads(), 2);
  ExpectColor(Pixel(16, 16), 0xFF0000FF, 4, "second frame");
}

TEST_F(VideoDrawer, StaleFramesAreNotDrawn) {
  auto frame = MakeYuvFrame(32, 32, [](int, int) { return kWhiteYuv; });
  frame->SetStale(true);
  DrawVideoAt(*frame, WholeFrame(*frame), 0, 0);
  EXPECT_EQ(Pixel(16, 16), 0xFF000000u);
  EXPECT_EQ(fDrawer->VideoTexture(*frame), nullptr);
}

TEST_F(VideoDrawer, OddSizedFramesKeepTheirEdgeColourWhenScaledUp) {
  // 33 x 17: the luminance and chroma textures are padded with the last
  // column and row, so filtering at the edge does not pull in black.
  auto frame = MakeYuvFrame(33, 17, [](int, int) { return kWhiteYuv; });
  DrawVideoAt(*frame, WholeFrame(*frame), 0, 0, 4);
  ExpectColor(Pixel(131, 67), 0xFFFFFFFF, 6, "bottom-right corner inside");
  ExpectColor(Pixel(131, 10), 0xFFFFFFFF, 6, "right edge");
  ExpectColor(Pixel(10, 67), 0xFFFFFFFF, 6, "bottom edge");
  EXPECT_EQ(Pixel(133, 69), 0xFF000000u);
  EXPECT_EQ(PaddedPlaneExtent(33), 34);
  EXPECT_EQ(PaddedPlaneExtent(64), 64);
  EXPECT_EQ(PaddedPlaneExtent(17), 18);
}

TEST_F(VideoDrawer, EachFieldModeKeepsItsOwnLinesAndTheyDifferByOne) {
  // Even lines white, odd lines black: the even field is all white, the
  // odd field all black, and undeinterlaced the lines alternate.
  auto frame = MakeYuvFrame(64, 64, [](int, int y) { return y % 2 == 0 ? kWhiteYuv : kBlackYuv; });
  TVideoDrawParams params = WholeFrame(*frame);
  DrawVideoAt(*frame, params, 0, 0);
  EXPECT_GT(Red(20, 20), 240u);
  EXPECT_LT(Red(20, 21), 15u);

  params.deinterlace = 1;
  DrawVideoAt(*frame, params, 0, 0);
  for (int y = 10; y < 50; ++y) EXPECT_GT(Red(20, y), 240u) << "even field, line " << y;

  params.deinterlace = 2;
  DrawVideoAt(*frame, params, 0, 0);
  for (int y = 10; y < 50; ++y) EXPECT_LT(Red(20, y), 15u) << "odd field, line " << y;

  // A frame moving down by one line each field: the odd field shows the
  // edge one line lower than the even one.
  auto edge = MakeYuvFrame(64, 64, [](int, int y) {
    const bool odd = y % 2 == 1;
    return y < (odd ? 31 : 30) ? kWhiteYuv : kBlackYuv;
  });
  auto lastWhiteLine = [&](uint8_t mode) {
    TVideoDrawParams p = WholeFrame(*edge);
    p.deinterlace = mode;
    DrawVideoAt(*edge, p, 0, 0);
    int last = -1;
    for (int y = 0; y < 64; ++y) {
      if (Red(20, y) > 128) last = y;
    }
    return last;
  };
  EXPECT_EQ(lastWhiteLine(2), lastWhiteLine(1) + 1);
}

TEST_F(VideoDrawer, AGreenKeyMakesGreenTransparentAndLeavesOtherColours) {
  // Left half green, right half a colour whose chroma differences from
  // green cancel out (U higher by as much as V is lower): not the key.
  const TYuv cancelling{145, 54 - 40, 34 + 40};
  auto frame = MakeYuvFrame(64, 32, [&](int x, int) { return x < 32 ? kGreenYuv : cancelling; });
  TVideoDrawParams params = WholeFrame(*frame);
  params.keyChromaU = kGreenYuv.u / 255.0f;
  params.keyChromaV = kGreenYuv.v / 255.0f;
  params.chromaKeyThreshold = 0.1f;
  DrawVideoAt(*frame, params, 0, 0, 1, 0xFFFF0000);
  ExpectColor(Pixel(10, 16), 0xFFFF0000, 2, "green keyed out over red");
  EXPECT_NE(Pixel(50, 16), 0xFFFF0000u) << "a colour other than the key stays";
  EXPECT_LT(Red(50, 16), 250u);

  // Without a threshold nothing is keyed.
  params.chromaKeyThreshold = 0;
  DrawVideoAt(*frame, params, 0, 0, 1, 0xFFFF0000);
  ExpectColor(Pixel(10, 16), 0xFF00FF00, 5, "green unkeyed");
}

TEST_F(VideoDrawer, ColourisingMovesTowardTheTintedLuminance) {
  auto frame = MakeYuvFrame(32, 32, [](int, int) { return TYuv{126, 128, 128}; });  // mid grey
  TVideoDrawParams params = WholeFrame(*frame);
  params.tintColor = {0, 0, 255, 0};  // red
  params.colorizeDegree = 1;
  DrawVideoAt(*frame, params, 0, 0);
  // 2 x 0.5 x red: full red, no green or blue.
  ExpectColor(Pixel(16, 16), 0xFFFF0000, 8, "colourised");
  params.colorizeDegree = 0;
  DrawVideoAt(*frame, params, 0, 0);
  ExpectColor(Pixel(16, 16), 0xFF808080, 4, "plain grey");
}

TEST_F(VideoDrawer, ALuminanceFrameIsAMaskThatCanBeInverted) {
  auto white = MakeLumaFrame(32, 32, 235);
  auto black = MakeLumaFrame(32, 32, 16);
  TVideoDrawParams params = WholeFrame(*white);
  DrawVideoAt(*white, params, 0, 0, 1, 0xFFFF0000);
  ExpectColor(Pixel(16, 16), 0xFFFFFFFF, 2, "white mask opaque white");
  DrawVideoAt(*black, params, 0, 0, 1, 0xFFFF0000);
  ExpectColor(Pixel(16, 16), 0xFFFF0000, 2, "black mask transparent");
  params.invert = 1;
  DrawVideoAt(*white, params, 0, 0, 1, 0xFFFF0000);
  ExpectColor(Pixel(16, 16), 0xFFFF0000, 2, "inverted white transparent");
  EXPECT_EQ(fDrawer->VideoTexture(*white)->Path(), TVideoPath::Mask);
}

TEST_F(VideoDrawer, PictureFramesDrawAsTheyAreWhateverTheTint) {
  auto frame = MakeRef<TYUVImage>(16, 16, TYUVLayout::Rgba);
  for (uint8_t* row : frame->PlaneRows(TYUVPlane::Rgba)) {
    for (int x = 0; x < 16; ++x) {
      row[4 * x] = 0x20, row[4 * x + 1] = 0x80, row[4 * x + 2] = 0xC0, row[4 * x + 3] = 0xFF;
    }
  }
  frame->SetStale(false);
  frame->Done();
  TVideoDrawParams params = WholeFrame(*frame);
  params.tintColor = {0, 0, 0, 0};
  DrawVideoAt(*frame, params, 0, 0);
  ExpectColor(Pixel(8, 8), 0xFFC08020, 1, "rgba");
}

}  // namespace
}  // namespace zel
