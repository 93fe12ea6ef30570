// Frame indexes of show times, the video images' planes and the copies of
// decoded pictures into them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "log_capture.h"
#include "video/frame_copy.h"
#include "video/video_params.h"
#include "video/yuv_image.h"

namespace zel {
namespace {

TEST(VideoTimes, IndexesOfTimes) {
  // 100 frames at 25 a second: 5 s is past the end.
  EXPECT_EQ(FrameIndexAtTime(5000, 25, 100, false), 99);
  // Looped, 5000 ms is 125 frames, and 125 mod 100 = 25.
  EXPECT_EQ(FrameIndexAtTime(5000, 25, 100, true), 25);
  // 4000 ms is exactly frame 100, which wraps to 0.
  EXPECT_EQ(FrameIndexAtTime(4000, 25, 100, true), 0);
  // 3970 ms is 99.25 frames, rounded down to 99.
  EXPECT_EQ(FrameIndexAtTime(3970, 25, 100, true), 99);
  // 19 ms is 0.475 of a frame and 21 ms is 0.525, so times round to the nearest index.
  EXPECT_EQ(FrameIndexAtTime(19, 25, 100, false), 0);
  EXPECT_EQ(FrameIndexAtTime(21, 25, 100, false), 1);
  // Negative times and NaN give frame 0, and a huge time gives the last frame.
  EXPECT_EQ(FrameIndexAtTime(-500, 25, 100, true), 0);
  EXPECT_EQ(FrameIndexAtTime(NAN, 25, 100, true), 0);
  EXPECT_EQ(FrameIndexAtTime(1e300, 25, 100, false), 99);
  // Without a count nothing is cut.
  EXPECT_EQ(FrameIndexAtTime(8000, 25, 0, true), 200);
  // At 29.97 frames a second, each frame's window maps back to its index at its middle and 0.01 ms
  // inside either edge, so FrameWindow and FrameIndexAtTime agree on the boundaries.
  for (int32_t index = 0; index < 300; ++index) {
    const auto [from, to] = FrameWindow(index, 30000.0 / 1001);
    EXPECT_EQ(FrameIndexAtTime((from + to) / 2, 30000.0 / 1001, 1000, false), index);
    EXPECT_EQ(FrameIndexAtTime(from + 0.01, 30000.0 / 1001, 1000, false), index);
    EXPECT_EQ(FrameIndexAtTime(to - 0.01, 30000.0 / 1001, 1000, false), index);
  }
}

TEST(VideoTimes, RatesAndCodecNames) {
  // The first rate is used when positive, else the second, else 25; NaN and negative rates count
  // as unset.
  EXPECT_EQ(PlayingFrameRate(25, 50), 25);
  EXPECT_EQ(PlayingFrameRate(0, 50), 50);
  EXPECT_EQ(PlayingFrameRate(0, 0), 25);
  EXPECT_EQ(PlayingFrameRate(NAN, -1), 25);
  EXPECT_EQ(VideoCodecName(TVideoCodec::Mpeg2Video), "MPEG2");
  EXPECT_EQ(VideoCodecName(TVideoCodec::Mpeg4), "MPEG4");
  EXPECT_EQ(VideoCodecName(TVideoCodec::H264), "H264");
  EXPECT_EQ(VideoCodecName(TVideoCodec::Xvid), "XVID");
  // A codec without its own name is reported as OTHER.
  EXPECT_EQ(VideoCodecName(TVideoCodec::Mpeg1Video), "OTHER");
}

TEST(VideoImage, PlanesOfEachLayout) {
  auto yuvShared = MakeRef<TYUVImage>(7, 5, TYUVLayout::Yuv);
  TYUVImage& yuv = *yuvShared;
  // In a 7 by 5 picture the chroma planes take half the rows and columns rounded up: 3 rows of 4
  // bytes.
  EXPECT_EQ(yuv.PlaneRows(TYUVPlane::Y).size(), 5u);
  EXPECT_EQ(yuv.PlaneRows(TYUVPlane::U).size(), 3u);
  EXPECT_EQ(yuv.PlaneRowBytes(TYUVPlane::V), 4);
  // Planes that do not belong to the layout have no rows.
  EXPECT_TRUE(yuv.PlaneRows(TYUVPlane::Rgba).empty());
  EXPECT_TRUE(yuv.PlaneRows(TYUVPlane::Grey).empty());
  auto rgbaShared = MakeRef<TYUVImage>(7, 5, TYUVLayout::Rgba);
  TYUVImage& rgba = *rgbaShared;
  EXPECT_EQ(rgba.PlaneRows(TYUVPlane::Rgba).size(), 5u);
  // RGBA rows hold 4 bytes a pixel, 7 × 4 = 28; Grey16 rows hold 2, 7 × 2 = 14.
  EXPECT_EQ(rgba.PlaneRowBytes(TYUVPlane::Rgba), 28);
  EXPECT_TRUE(rgba.PlaneRows(TYUVPlane::Y).empty());
  auto greyShared = MakeRef<TYUVImage>(7, 5, TYUVLayout::Grey16);
  TYUVImage& grey = *greyShared;
  EXPECT_EQ(grey.PlaneRowBytes(TYUVPlane::Grey), 14);
  // The Luma layout has only the Y plane.
  EXPECT_TRUE(MakeRef<TYUVImage>(3, 3, TYUVLayout::Luma)->PlaneRows(TYUVPlane::U).empty());
}

TEST(VideoImage, LostContentTurnsStaleAndTellsItsOwner) {
  auto imageShared = MakeRef<TYUVImage>(4, 4, TYUVLayout::Luma);
  TYUVImage& image = *imageShared;
  // A new image starts stale until it is filled.
  EXPECT_TRUE(image.Stale());
  image.SetStale(false);
  int told = 0;
  // ContentLost calls the handler with the image itself, already stale.
  image.SetContentLostHandler([&](TYUVImage& lost) {
    EXPECT_EQ(&lost, &image);
    EXPECT_TRUE(lost.Stale());
    ++told;
  });
  image.ContentLost();
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(image.Stale());
}

// A planar 4:2:0 picture in memory, each sample telling where it is.
struct TTestPicture {
  TTestPicture(int width, int height) : buffer(TMediaPixelFormat::Yuv420P) {
    // Chroma sizes round up, so an odd picture keeps its last chroma column and row.
    const int chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
    // Strides are wider than the rows, by 3 bytes for luma and 5 for chroma, so the copies are
    // tested to follow the stride rather than the width.
    planes[0].assign(static_cast<size_t>(width + 3) * height, 0);
    for (int p = 1; p < 3; ++p) planes[p].assign(static_cast<size_t>(chromaWidth + 5) * chromaHeight, 0);
    const int strides[3] = {width + 3, chromaWidth + 5, chromaWidth + 5};
    for (int p = 0; p < 3; ++p) {
      buffer.Planes[p] = planes[p].data();
      buffer.Strides[p] = strides[p];
      const int rows = p == 0 ? height : chromaHeight, columns = p == 0 ? width : chromaWidth;
      for (int y = 0; y < rows; ++y) {
        // The padding bytes stay 0 while each sample is set from its plane and place.
        for (int x = 0; x < columns; ++x) planes[p][static_cast<size_t>(y * strides[p] + x)] = Sample(p, x, y);
      }
    }
    buffer.Width = width;
    buffer.Height = height;
  }
  // Plane p adds 80 × p, each row 9 and each column 1, plus 1 so no sample is 0. For the sizes
  // used here the largest is 160 + 18 + 3 + 1 = 182, within a byte.
  static uint8_t Sample(int plane, int x, int y) { return static_cast<uint8_t>(plane * 80 + y * 9 + x + 1); }

  std::vector<uint8_t> planes[3];
  TMediaFrameBuffer buffer;
};

class TCountingImage : public TYUVImage {
 public:
  using TYUVImage::TYUVImage;
  // Records, in order, each plane the copy reports as filled.
  void PlaneFilled(TYUVPlane plane) override { filled.push_back(plane); }
  std::vector<TYUVPlane> filled;
};

TEST(FrameCopy, YuvCopiesEveryRowOfAnOddPicture) {
  TTestPicture picture(7, 5);
  auto counting = MakeRef<TCountingImage>(7, 5, TYUVLayout::Yuv);
  TCountingImage& image = *counting;
  // Whatever was there before must not survive.
  for (uint8_t* row : image.PlaneRows(TYUVPlane::U)) std::memset(row, 0xEE, 4);
  ASSERT_TRUE(CopyYuv(picture.buffer, image));
  // CopyYuv reports Y, U and V, in that order and once each.
  EXPECT_EQ(image.filled, (std::vector<TYUVPlane>{TYUVPlane::Y, TYUVPlane::U, TYUVPlane::V}));
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) ASSERT_EQ(image.PlaneRows(TYUVPlane::Y)[y][x], TTestPicture::Sample(0, x, y));
  }
  for (int p = 1; p < 3; ++p) {
    const auto rows = image.PlaneRows(static_cast<TYUVPlane>(p));
    for (int y = 0; y < 3; ++y) {
      // The chroma checked is 4 by 3, which includes the rounded-up last column and row.
      for (int x = 0; x < 4; ++x) ASSERT_EQ(rows[y][x], TTestPicture::Sample(p, x, y)) << p << " " << x << "," << y;
    }
  }
}

TEST(FrameCopy, LumaAndGrey) {
  TTestPicture picture(6, 4);
  auto lumaShared = MakeRef<TYUVImage>(6, 4, TYUVLayout::Luma);
  TYUVImage& luma = *lumaShared;
  ASSERT_TRUE(CopyLuma(picture.buffer, luma));
  // Checks the last sample of the last row, so the whole 6 by 4 plane was copied.
  EXPECT_EQ(luma.PlaneRows(TYUVPlane::Y)[3][5], TTestPicture::Sample(0, 5, 3));

  const TGreyTable table = MakeGreyTable();
  // Black and white of full range are video range 16 and 235 as 5-6-5.
  const auto grey565 = [](int e) { return static_cast<uint16_t>((e / 8) * 2048 + (e / 4) * 32 + e / 8); };
  EXPECT_EQ(table[0], grey565(16));
  EXPECT_EQ(table[255], grey565(235));
  // Full range is scaled by 219/255 ≈ 0.8588 and moved up by 16; 128 gives 109.93 + 16 = 125.93,
  // truncated to 125.
  EXPECT_EQ(table[128], grey565(static_cast<int>(128 * 0.8588235294117647 + 16)));
  auto greyShared = MakeRef<TYUVImage>(6, 4, TYUVLayout::Grey16);
  TYUVImage& grey = *greyShared;
  ASSERT_TRUE(CopyGrey(picture.buffer, table, grey));
  uint16_t value = 0;
  // Reads the 16-bit value of column 4 in row 2, at 2 bytes a pixel; memcpy reads it without
  // assuming alignment.
  std::memcpy(&value, grey.PlaneRows(TYUVPlane::Grey)[2] + 2 * 4, 2);
  EXPECT_EQ(value, table[TTestPicture::Sample(0, 4, 2)]);
}

TEST(FrameCopy, MissingPlanesAreLoggedAndFail) {
  testing_support::TLogCapture log;
  // A buffer whose plane pointers were never set.
  TMediaFrameBuffer nothing(TMediaPixelFormat::Yuv420P);
  auto yuv = MakeRef<TYUVImage>(4, 4, TYUVLayout::Yuv);
  auto luma = MakeRef<TYUVImage>(4, 4, TYUVLayout::Luma);
  auto rgba = MakeRef<TYUVImage>(4, 4, TYUVLayout::Rgba);
  EXPECT_FALSE(CopyYuv(nothing, *yuv));
  EXPECT_FALSE(CopyLuma(nothing, *luma));
  EXPECT_FALSE(CopyRgba(nothing, *rgba));
  // An image without the plane is as bad as a picture without it.
  TTestPicture picture(4, 4);
  // A Luma image has no U or V plane, so CopyYuv fails on it too; that is the second "YUV data not
  // found".
  EXPECT_FALSE(CopyYuv(picture.buffer, *luma));
  EXPECT_EQ(log.Count("YUV data not found"), 2);
  EXPECT_EQ(log.Count("Y data not found"), 1);
  EXPECT_EQ(log.Count("RGBA data not found"), 1);
}

}  // namespace
}  // namespace zel
