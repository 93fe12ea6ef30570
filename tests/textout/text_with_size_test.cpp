/*
 * Tests pictures named "TextWithSize:width:height:text". The bitmap has the given size, a 4-pixel
 * grey (170) frame around a darker (100) inside, and light text centred in a band. The text is
 * everything after the second size; a missing, zero, negative, non-numeric or huge size, or
 * another prefix, gives no store.
 */
#include <gtest/gtest.h>

#include "imaging/pixel_format.h"
#include "textout/text_with_size.h"

namespace zel {
namespace {

TEST(TextWithSize, AGreyFrameADarkerInsideAndTheTextCentred) {
  auto store = MakeTextWithSizePicture(u"TextWithSize:400:200:Video");
  ASSERT_TRUE(store);
  // Mip level 0 is asked for in A8R8G8B8 so that PixelColor can be compared with MakeColor values.
  TBitmap* bitmap = store->GetMipLevel(0, PixelFormat("A8R8G8B8"));
  ASSERT_EQ(bitmap->Width(), 400);
  ASSERT_EQ(bitmap->Height(), 200);
  EXPECT_EQ(bitmap->PixelColor(0, 0), MakeColor(170, 170, 170));
  EXPECT_EQ(bitmap->PixelColor(3, 3), MakeColor(170, 170, 170));  // inside the 4-pixel frame
  EXPECT_EQ(bitmap->PixelColor(4, 4), MakeColor(100, 100, 100));
  EXPECT_EQ(bitmap->PixelColor(395, 195), MakeColor(100, 100, 100));
  // The text: light pixels only in the middle band of at most 20 % of the height.
  int light = 0;
  int top = 200, bottom = -1, left = 400, right = -1;
  // Rows and columns 4 to 195 and 4 to 395 skip the grey frame, so a red above 135 can only be
  // text on the 100 inside.
  for (int y = 4; y < 196; ++y) {
    for (int x = 4; x < 396; ++x) {
      if (RedOf(bitmap->PixelColor(x, y)) > 135) {
        ++light;
        top = std::min(top, y), bottom = std::max(bottom, y);
        left = std::min(left, x), right = std::max(right, x);
      }
    }
  }
  EXPECT_GT(light, 200);
  // 20 % of 200 is 40; a band that tall covers 41 rows counting both ends.
  EXPECT_LE(bottom - top + 1, 41);
  // 361 is 90 % of 400 plus one.
  EXPECT_LE(right - left + 1, 361);
  EXPECT_NEAR((top + bottom) / 2.0, 100, 12);
  EXPECT_NEAR((left + right) / 2.0, 200, 12);
}

TEST(TextWithSize, TextWithColonsAndAnEmptyText) {
  // Everything after the height, colons included, is the text.
  EXPECT_TRUE(MakeTextWithSizePicture(u"TextWithSize:100:50:a:b:c"));
  auto empty = MakeTextWithSizePicture(u"TextWithSize:10:10:");
  ASSERT_TRUE(empty);
  // An empty text still makes a picture, and its middle shows the plain inside colour.
  EXPECT_EQ(empty->GetMipLevel(0, PixelFormat("A8R8G8B8"))->PixelColor(5, 5), MakeColor(100, 100, 100));
}

TEST(TextWithSize, BadNamesGiveNoPicture) {
  for (const char16_t* name :
       {u"TextWithSize:", u"TextWithSize:100", u"TextWithSize:100:50", u"TextWithSize:0:50:x", u"TextWithSize:-5:50:x",
        u"TextWithSize:a:50:x", u"TextWithSize:100000:100000:x", u"Text: Arial"}) {
    EXPECT_FALSE(MakeTextWithSizePicture(name)) << StringToUtf8(name);
  }
}

}  // namespace
}  // namespace zel
