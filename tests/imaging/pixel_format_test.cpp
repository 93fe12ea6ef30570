/*
 * Tests the pixel-format registry, the format converters and the packed 32-bit colour helpers. A
 * name such as "A8R8G8B8" lists its channels from the high bits of a little-endian word downwards,
 * so the last letter comes first in memory. The width, byte size, packing and alpha of a format
 * all follow from its letters, and a lowercase letter marks a premultiplied channel. Formats are
 * shared objects looked up by name, and converters are kept per source and target pair. Convert
 * pushes one pixel through a converter, so each expectation reads as bytes in memory order.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/obj.h"
#include "imaging/color.h"
#include "imaging/pixel_converter.h"
#include "imaging/pixel_format.h"

namespace zel {
namespace {

// Converts one pixel given as little-endian bytes.
std::vector<uint8_t> Convert(const char* from, const char* to, std::vector<uint8_t> source) {
  // Both names must be valid, because PixelFormat raises on an unknown name. The output starts
  // filled with 0xEE, so any byte the converter leaves unwritten shows up in the comparison.
  TCommonPixelFormat* f = PixelFormat(std::string_view(from));
  TCommonPixelFormat* t = PixelFormat(std::string_view(to));
  std::vector<uint8_t> out(static_cast<size_t>(t->BytesPerPixel()), 0xEE);
  GetConverter(f, t)->ConvertRun(out.data(), source.data(), 1);
  return out;
}

// The bit count is the sum of the digits, for example 8 + 8 + 8 + 8 = 32. A format is expected to
// be packed only where a channel is narrower than a byte, such as 5 + 6 + 5 bits sharing two
// bytes.
TEST(PixelFormatNames, DerivedPropertiesFollowTheLayout) {
  struct {
    const char* name;
    int bits, bytes;
    bool packed, alpha;
  } cases[] = {{"Y8", 8, 1, false, true},        {"A8", 8, 1, false, true},        {"R8G8B8", 24, 3, false, false},
               {"B8G8R8", 24, 3, false, false},  {"A8R8G8B8", 32, 4, false, true}, {"A8B8G8R8", 32, 4, false, true},
               {"A8r8g8b8", 32, 4, false, true}, {"A8b8g8r8", 32, 4, false, true}, {"X8B8G8R8", 32, 4, false, false},
               {"B5G6R5", 16, 2, true, false},   {"B5G5R5X1", 16, 2, true, false}, {"R5G6B5", 16, 2, true, false},
               {"X1R5G5B5", 16, 2, true, false}, {"R3G3B2", 8, 1, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCommonPixelFormat* format = PixelFormat(std::string_view(c.name));
    EXPECT_EQ(format->BitsPerPixel(), c.bits);
    EXPECT_EQ(format->BytesPerPixel(), c.bytes);
    EXPECT_EQ(format->BitPacked(), c.packed);
    EXPECT_EQ(format->HasAlpha(), c.alpha);
    EXPECT_EQ(format->NameUtf8(), c.name);
  }
}

// EXPECT_EQ compares pointers here. The registry gives one object per name, whether the name
// arrives as UTF-8 or UTF-16, while the same letters in another order are a different format.
TEST(PixelFormatNames, EqualNamesGiveTheSameObject) {
  EXPECT_EQ(PixelFormat(std::string_view("A8R8G8B8")), FormatA8R8G8B8());
  EXPECT_EQ(PixelFormat(TStringView(u"R8G8B8")), PixelFormat(std::string_view("R8G8B8")));
  EXPECT_NE(FormatR8G8B8(), FormatB8G8R8());
}

TEST(PixelFormatNames, InvalidNamesAreRefused) {
  for (const char16_t* name : {u"", u"Q8", u"R", u"R0G8", u"8R8", u"R8G8B8Z1", u"A100"})
    EXPECT_EQ(TCommonPixelFormat::Find(name), nullptr) << StringToUtf8(name);
  // Install returns the hook it replaced. The no-op hook keeps the expected failure from being
  // reported, and putting the old hook back leaves later tests unchanged.
  auto previous = gAssertionHook.Install([](const std::string&) {});
  EXPECT_THROW(PixelFormat(std::string_view("Nonsense")), EAssertionFailed);
  gAssertionHook.Install(previous);
}

// The channels follow the letter order, so index 1 is the lowercase r: it is marked premultiplied,
// yet its key is the upper-case letter.
TEST(PixelFormatNames, PremultipliedLettersAreMarked) {
  const auto& channels = FormatA8r8g8b8()->Channels();
  ASSERT_EQ(channels.size(), 4u);
  EXPECT_FALSE(channels[0].Premultiplied);
  EXPECT_TRUE(channels[1].Premultiplied);
  EXPECT_EQ(channels[1].Key(), u'R');
}

TEST(PixelConverters, R5G6B5WhiteWidensByShifting) {
  // 0xFFFF holds 31 in each 5-bit field and 63 in green. Shifting alone gives 31 << 3 = 0xF8 and
  // 63 << 2 = 0xFC, so white lands slightly below 0xFF.
  EXPECT_EQ(Convert("R5G6B5", "R8G8B8", {0xFF, 0xFF}), (std::vector<uint8_t>{0xF8, 0xFC, 0xF8}));
  // Pure red (bits 11-15) lands in the red byte, the last in memory.
  EXPECT_EQ(Convert("R5G6B5", "R8G8B8", {0x00, 0xF8}), (std::vector<uint8_t>{0, 0, 0xF8}));
}

TEST(PixelConverters, X1R5G5B5ChannelsLandInTheirBytes) {
  // red 31, green 1, blue 2
  const uint16_t v = (31 << 10) | (1 << 5) | 2;
  // Trace: blue 2 << 3 = 16, green 1 << 3 = 8 and red 31 << 3 = 248, written blue first.
  EXPECT_EQ(Convert("X1R5G5B5", "R8G8B8", {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}),
            (std::vector<uint8_t>{16, 8, 248}));
}

TEST(PixelConverters, BitConverterWidensWithOnesAndKeepsZero) {
  // "B5G6R5" keeps blue in the low bits, as BMP files and Fill do.
  const uint16_t v = (31 << 11) | (0 << 5) | 1;  // red 31, green 0, blue 1
  // Each non-zero field is shifted up and its freed low bits are set to ones. Blue 1 becomes 8 + 7
  // = 15 and red 31 becomes 248 + 7 = 255, while green 0 stays 0 rather than becoming 3. The
  // source has no alpha, so alpha gets 255.
  const auto out = Convert("B5G6R5", "A8R8G8B8", {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
  EXPECT_EQ(out, (std::vector<uint8_t>{15, 0, 255, 255}));  // blue, green, red, alpha filled with its maximum
}

TEST(PixelConverters, BitConverterNarrowsByDroppingLowBits) {
  // The source bytes are blue, green, red and alpha in memory. Each colour keeps its top five bits
  // (0x80 >> 3 = 16), with blue going to bits 0-4, and alpha 0x12 has no field to go to.
  const auto out = Convert("A8R8G8B8", "B5G5R5X1", {0x0F, 0x80, 0xFF, 0x12});
  const uint16_t v = static_cast<uint16_t>(out[0] | (out[1] << 8));
  EXPECT_EQ(v & 0x1F, 0x0F >> 3);
  EXPECT_EQ((v >> 5) & 0x1F, 0x80 >> 3);
  EXPECT_EQ((v >> 10) & 0x1F, 0xFF >> 3);
  EXPECT_EQ(v >> 15, 0);  // the unused bit stays clear
}

TEST(PixelConverters, ByteConverterFillsMissingChannels) {
  // No alpha in the source: alpha 255. No colour in an "A8" source: zero.
  EXPECT_EQ(Convert("X8B8G8R8", "A8R8G8B8", {1, 2, 3, 4}), (std::vector<uint8_t>{3, 2, 1, 255}));
  EXPECT_EQ(Convert("A8", "A8R8G8B8", {0x42}), (std::vector<uint8_t>{0, 0, 0, 0x42}));
  // B8G8R8 holds red first in memory.
  EXPECT_EQ(Convert("B8G8R8", "R8G8B8", {10, 20, 30}), (std::vector<uint8_t>{30, 20, 10}));
}

TEST(PixelConverters, GreyBecomesThreeEqualBytes) {
  // Y8 and A8 sources both copy their one byte into all three colour bytes, unlike the A8 to
  // A8R8G8B8 case above.
  EXPECT_EQ(Convert("Y8", "R8G8B8", {0x5A}), (std::vector<uint8_t>{0x5A, 0x5A, 0x5A}));
  EXPECT_EQ(Convert("A8", "B8G8R8", {0x07}), (std::vector<uint8_t>{7, 7, 7}));
  // A grey packed into 16 bits reads back as the same grey.
  const auto packed = Convert("Y8", "B5G6R5", {0xFF});
  // 0xFF packs to 31/63/31, and the widening fills the low bits with ones, so the round trip lands
  // on 0xFF.
  EXPECT_EQ(Convert("B5G6R5", "R8G8B8", packed), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
}

TEST(PixelConverters, RgbAndRgbaConvertBothWays) {
  EXPECT_EQ(Convert("R8G8B8", "A8R8G8B8", {1, 2, 3}), (std::vector<uint8_t>{1, 2, 3, 255}));
  EXPECT_EQ(Convert("R8G8B8", "A8r8g8b8", {1, 2, 3}), (std::vector<uint8_t>{1, 2, 3, 255}));
  EXPECT_EQ(Convert("A8R8G8B8", "R8G8B8", {1, 2, 3, 4}), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(Convert("A8B8G8R8", "B8G8R8", {1, 2, 3, 4}), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(PixelConverters, PremultiplyingConverter) {
  // Half alpha turns 0xFF into 0x7F, which is 255 × 128 / 256 truncated. Alpha 0 clears every
  // colour byte, and alpha 0xFF leaves the colour bytes as they were.
  EXPECT_EQ(Convert("A8R8G8B8", "A8r8g8b8", {0xFF, 0xFF, 0xFF, 0x80}), (std::vector<uint8_t>{0x7F, 0x7F, 0x7F, 0x80}));
  EXPECT_EQ(Convert("A8R8G8B8", "A8r8g8b8", {0x56, 0x34, 0x12, 0x00}), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(Convert("A8R8G8B8", "A8r8g8b8", {0x56, 0x34, 0x12, 0xFF}), (std::vector<uint8_t>{0x56, 0x34, 0x12, 0xFF}));
}

TEST(PixelConverters, OneConverterPerPairIsKept) {
  const TConvertOperator* first = GetConverter(PixelFormat(std::string_view("R3G3B2")), FormatA8R8G8B8());
  EXPECT_EQ(GetConverter(PixelFormat(std::string_view("R3G3B2")), FormatA8R8G8B8()), first);
  EXPECT_EQ(first->Source()->NameUtf8(), "R3G3B2");
}

TEST(PixelConverters, RunsConvertEveryPixel) {
  // The cast wraps i * 7, so the 300 source bytes vary. The output holds one uint32_t per pixel
  // for ConvertRow32.
  std::vector<uint8_t> source(3 * 100), out(4 * 100);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7);
  GetConverter(FormatR8G8B8(), FormatA8R8G8B8())
      ->ConvertRow32(reinterpret_cast<uint32_t*>(out.data()), source.data(), 100);
  for (size_t i = 0; i < 100; ++i) {
    EXPECT_EQ(out[i * 4], source[i * 3]);
    EXPECT_EQ(out[i * 4 + 2], source[i * 3 + 2]);
    EXPECT_EQ(out[i * 4 + 3], 255);
  }
}

TEST(ColorHelpers, MakeAndTakeApart) {
  // MakeColor takes red, green, blue and alpha and puts alpha in the top byte and blue in the low
  // byte. SwapRB exchanges red and blue and also clears alpha.
  EXPECT_EQ(MakeColor(0x12, 0x34, 0x56, 0x78), 0x78123456u);
  EXPECT_EQ(SetAlpha(0x11223344, 0xAB), 0xAB223344u);
  EXPECT_EQ(NoAlpha(0xFF123456), 0x00123456u);
  EXPECT_EQ(SwapRB(0xFF123456), 0x00563412u);
  EXPECT_TRUE(SameRGB(0x00123456, 0xFF123456));
  EXPECT_FALSE(SameRGB(0x00123456, 0x00123457));
}

TEST(ColorHelpers, AverageAndMix) {
  // Each channel is averaged with truncation: alpha is (255 + 1) / 2 = 128 and each colour is (0 +
  // 255) / 2 = 127. MixColor weights run from 0 to 256, and a weight of 128 gives 127.5, truncated
  // to 0x7F.
  EXPECT_EQ(AverageColor(0xFF000000, 0x01FFFFFF), 0x807F7F7Fu);
  EXPECT_EQ(MixColor(0x00000000, 0xFFFFFFFF, 0), 0x00000000u);
  EXPECT_EQ(MixColor(0x00000000, 0xFFFFFFFF, 256), 0xFFFFFFFFu);
  EXPECT_EQ(MixColor(0x00000000, 0xFFFFFFFF, 128), 0x7F7F7F7Fu);
  // Toward a darker colour the division truncates toward zero: 255 - 127.
  EXPECT_EQ(MixColor(0x000000FF, 0x00000000, 128), 0x00000080u);
}

TEST(ColorHelpers, BlendOverCases) {
  // The destination comes first and the colour drawn over it second. Half red over opaque black
  // gives red 0x7F, with alpha staying at 0xFF.
  EXPECT_EQ(BlendOver(0xFF000000, 0x80FF0000), 0xFF7F0000u);
  EXPECT_EQ(BlendOver(0x12345678, 0x00FFFFFF), 0x12345678u);  // transparent colour
  EXPECT_EQ(BlendOver(0x12345678, 0xFFABCDEF), 0xFFABCDEFu);  // opaque colour
  EXPECT_EQ(BlendOver(0x00345678, 0x40ABCDEF), 0x40ABCDEFu);  // onto nothing
  // A darker half-transparent colour onto opaque white pulls it down.
  EXPECT_EQ(BlendOver(0xFFFFFFFF, 0x80000000), 0xFF7F7F7Fu);
  // Half over half: alpha 128 + 128 - 64 = 192; the colour keeps its hue.
  const TColor mixed = BlendOver(0x80FF0000, 0x800000FF);
  EXPECT_EQ(AlphaOf(mixed), 192u);
  EXPECT_GT(BlueOf(mixed), 0u);
  EXPECT_GT(RedOf(mixed), 0u);
  EXPECT_EQ(GreenOf(mixed), 0u);
}

TEST(ColorHelpers, PremultiplyRowLeavesOpaquePixels) {
  // Half alpha turns 0xFF into 0x7F, alpha 0 zeroes the whole pixel, and alpha 0xFF leaves the
  // pixel untouched.
  std::vector<uint32_t> row = {0x80FFFFFF, 0x00123456, 0xFF123456};
  PremultiplyRow(row);
  EXPECT_EQ(row[0], 0x807F7F7Fu);
  EXPECT_EQ(row[1], 0x00000000u);
  EXPECT_EQ(row[2], 0xFF123456u);
}

}  // namespace
}  // namespace zel
