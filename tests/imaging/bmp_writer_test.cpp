// The BMP writer's layout (headers, bottom-up rows, padding, the alpha
// byte) and the shrink that fits a picture within a side limit.
#include <gtest/gtest.h>

#include "imaging/bmp_decoder.h"
#include "imaging/bmp_writer.h"
#include "imaging/fit_shrink.h"

namespace zel {
namespace {

uint32_t Read32(const std::vector<uint8_t>& bytes, size_t at) {
  // The top byte is widened to uint32_t before the shift by 24, because a uint8_t promotes to int
  // and 0xFF << 24 does not fit in an int.
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

std::unique_ptr<TBitmap> Pattern(int width, int height, TCommonPixelFormat* format) {
  auto bitmap = std::make_unique<TDirectBitmap>(width, height, format);
  // Every pixel gets its own colour and an alpha between 128 and 255, so a lost or misplaced alpha
  // or row shows up.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      bitmap->Fill(TRect::FromSize(x, y, 1, 1),
                   MakeColor((x * 41) & 0xFF, (y * 67) & 0xFF, (x + 3 * y) & 0xFF, 255 - ((x * 9 + y) & 0x7F)));
  return bitmap;
}

TEST(BmpWriter, AnOpaquePictureIs24BitWithPaddedBottomUpRows) {
  const auto picture = Pattern(7, 5, FormatR8G8B8());
  const std::vector<uint8_t> bytes = EncodeBmp(*picture);
  const size_t stride = 24;  // 7 x 3 bytes, padded to 4
  ASSERT_EQ(bytes.size(), 54 + stride * 5);
  // Offset 2 holds the total file size and offset 28 the bits per pixel; here the size is 54 + 24
  // * 5 = 174.
  EXPECT_EQ(Read32(bytes, 2), bytes.size());
  EXPECT_EQ(bytes[28], 24);
  // The first row stored is the bottom one.
  const TColor bottomLeft = picture->PixelColor(0, 4);
  // Pixels are stored blue, green, red.
  EXPECT_EQ(bytes[54], BlueOf(bottomLeft));
  EXPECT_EQ(bytes[56], RedOf(bottomLeft));
  const auto decoded = DecodeBmp(bytes);
  ASSERT_NE(decoded, nullptr);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) ASSERT_EQ(decoded->PixelColor(x, y), picture->PixelColor(x, y)) << x << "," << y;
}

TEST(BmpWriter, APictureWithAlphaKeepsItInA32BitFile) {
  const auto picture = Pattern(3, 2, FormatA8R8G8B8());
  const std::vector<uint8_t> bytes = EncodeBmp(*picture);
  ASSERT_EQ(bytes.size(), 54u + 12u * 2u);
  EXPECT_EQ(bytes[28], 32);
  for (int x = 0; x < 3; ++x) {
    const TColor c = picture->PixelColor(x, 1);
    // Rows of 12 bytes need no padding, and the bottom row (y 1) comes first; each stored 32-bit
    // word equals the TColor value, alpha included.
    EXPECT_EQ(Read32(bytes, 54 + 4 * static_cast<size_t>(x)), c);
  }
}

TEST(FitShrink, AveragesTheCoveredPixelsAndKeepsAFittingSize) {
  EXPECT_EQ(FittedSize({100, 50}, 100), (TSize{100, 50}));
  // 50 x 400 scales by 100 / 400 to 12.5 x 100, stored as 12, while the 1-wide picture would fall
  // below one column and stays at 1.
  EXPECT_EQ(FittedSize({50, 400}, 100), (TSize{12, 100}));
  EXPECT_EQ(FittedSize({1, 400}, 100), (TSize{1, 100}));
  TDirectBitmap source(4, 2, FormatA8R8G8B8());
  source.Fill({0, 0, 2, 2}, MakeColor(200, 0, 0));
  source.Fill({2, 0, 4, 2}, MakeColor(0, 0, 100));
  // A transparent pixel lends no colour, only its share of the coverage.
  source.Fill({3, 1, 4, 2}, MakeColor(0, 255, 0, 0));
  const auto shrunk = ShrinkToFit(source, 2);
  ASSERT_EQ(shrunk->Width(), 2);
  ASSERT_EQ(shrunk->Height(), 1);
  EXPECT_EQ(shrunk->PixelColor(0, 0), MakeColor(200, 0, 0));
  // The right 2 x 2 block holds three opaque pixels of blue 100 and one transparent pixel, so the
  // colour stays blue 100 and the alpha is 3 x 255 / 4 = 191.
  EXPECT_EQ(shrunk->PixelColor(1, 0), MakeColor(0, 0, 100, 191));
}

}  // namespace
}  // namespace zel
