// Painting the video bar: nine-patches, bilinear stretching, and which
// strip cell each button shows.
#include <gtest/gtest.h>

#include "nav_test_support.h"
#include "player/video_nav_painter.h"

namespace zel {
namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

// Columns 0 to 2 are red, 3 to 6 green and 7 to 9 blue, so caps of 3 on each side leave green as
// the stretched middle.
TNavPicture ThreeParts() {
  TNavPicture p(10, 2);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 10; ++x) p.At(x, y) = x < 3 ? kRed : x < 7 ? kGreen : kBlue;
  return p;
}

// On 30 pixels the caps keep their 3 pixels each, and the green middle fills 3 to 26 on every row.
TEST(VideoNavPainter, NinePatchKeepsItsCaps) {
  TNavPicture target(30, 4);
  DrawNinePatch(target, ThreeParts(), 3, 3, target.Bounds());
  EXPECT_EQ(target.At(0, 0), kRed);
  EXPECT_EQ(target.At(2, 3), kRed);
  EXPECT_EQ(target.At(3, 0), kGreen);
  EXPECT_EQ(target.At(26, 2), kGreen);
  EXPECT_EQ(target.At(27, 0), kBlue);
  EXPECT_EQ(target.At(29, 3), kBlue);
}

// A target of 4 is narrower than the two caps together (6). The width is split in half, giving 2
// red and 2 blue, and no middle is drawn.
TEST(VideoNavPainter, ANarrowNinePatchSplitsAtItsMiddle) {
  TNavPicture target(4, 2);
  DrawNinePatch(target, ThreeParts(), 3, 3, target.Bounds());
  EXPECT_EQ(target.At(0, 0), kRed);
  EXPECT_EQ(target.At(1, 0), kRed);
  EXPECT_EQ(target.At(2, 0), kBlue);
  EXPECT_EQ(target.At(3, 0), kBlue);
}

// The two end pixels keep the source colours exactly. Between them the blue channel rises: pixel 3
// is darker than pixel 4, which is neither black nor white.
TEST(VideoNavPainter, StretchingFiltersBetweenPixels) {
  TNavPicture source(2, 1, 0xFF000000);
  source.At(1, 0) = 0xFFFFFFFF;
  TNavPicture target(8, 1);
  StretchPicture(target, source, source.Bounds(), target.Bounds());
  EXPECT_EQ(target.At(0, 0), 0xFF000000u);
  EXPECT_EQ(target.At(7, 0), 0xFFFFFFFFu);
  const uint32_t middle = target.At(4, 0) & 0xFF;
  EXPECT_GT(middle, 0u);
  EXPECT_LT(middle, 255u);
  EXPECT_LT(target.At(3, 0) & 0xFF, middle);
}

// The strip is 70 wide in 10-wide cells, the button size, so it holds seven cells that each have
// their own colour.
class VideoNavPaint : public ::testing::Test {
 protected:
  VideoNavPaint() {
    skin.metrics.bar = {100, 40};
    skin.metrics.button = {10, 10};
    skin.metrics.digit = {4, 6};
    skin.metrics.handle = {4, 4};
    skin.metrics.trackHeight = 4;
    skin.metrics.volumeLength = 40;
    skin.handle = TNavPicture(4, 4, 0xFFFFFFFF);
    // Cell i of the strip is coloured i + 1.
    skin.strips[0] = TNavPicture(70, 10);
    for (int32_t x = 0; x < 70; ++x)
      for (int32_t y = 0; y < 10; ++y) skin.strips[0].At(x, y) = CellColour(x / 10);
  }
  // Only the low byte varies: cell 0 gives 0xFF000010 and cell 6 gives 0xFF000070.
  static uint32_t CellColour(int32_t cell) { return 0xFF000000 | static_cast<uint32_t>(cell + 1) * 0x10; }
  // The sample point is 5 pixels into a cell at y = 20, half the 40-pixel bar, which lands inside
  // a 10 x 10 button.
  uint32_t At(const TNavPicture& p, int32_t left) { return p.At(left + 5, 20); }

  TVideoNavSkin skin;
};

// While playing, the play cell shows the Pause picture, and with a volume of 0.5 the sound cell
// shows SoundOn. Pausing and muting swap these to Play and SoundOff. The exit picture is a square
// of the bar's height with the Exit cell at its centre.
TEST_F(VideoNavPaint, ButtonsShowTheirCells) {
  TVideoNavBar bar(skin.metrics, {}, true);
  bar.SetWidth(600);
  bar.SetScale(1);
  bar.SetButtons({u"forward"}, 300'000);
  bar.SetVolume(0.5);
  bar.Tick(0, true);
  const TVideoNavLayout& l = bar.Layout();
  ASSERT_FALSE(l.disabled);
  TNavPicture picture = PaintVideoNavBar(skin, bar);
  EXPECT_EQ(picture.width, 600);
  EXPECT_EQ(At(picture, l.playLeft), CellColour(static_cast<int32_t>(TVideoNavCell::Pause)));
  EXPECT_EQ(At(picture, l.ButtonLeft(1)), CellColour(static_cast<int32_t>(TVideoNavCell::Forward)));
  EXPECT_EQ(At(picture, l.soundLeft), CellColour(static_cast<int32_t>(TVideoNavCell::SoundOn)));
  bar.Tick(0, false);
  bar.SetVolume(0);
  picture = PaintVideoNavBar(skin, bar);
  EXPECT_EQ(At(picture, l.playLeft), CellColour(static_cast<int32_t>(TVideoNavCell::Play)));
  EXPECT_EQ(At(picture, l.soundLeft), CellColour(static_cast<int32_t>(TVideoNavCell::SoundOff)));
  // The handle is drawn at its place on the track.
  EXPECT_EQ(picture.At(l.TimeHandle(0, 300'000), 20), 0xFFFFFFFFu);
  const TNavPicture exit = PaintVideoNavExit(skin, bar);
  ASSERT_EQ(exit.width, l.height);
  EXPECT_EQ(exit.At(l.height / 2, l.height / 2), CellColour(static_cast<int32_t>(TVideoNavCell::Exit)));
}

// Glyph i is coloured i + 1. Glyphs 0 to 9 are the digits, 10 is the colon and 11 is the 18-wide
// separator. At half size the ten glyphs take 3 pixels each and the separator 9, so the text is 39
// wide. It starts at (300 - 39) / 2 = 130 and is drawn 6 high from y = 17.
TEST_F(VideoNavPaint, TheTimeDisplayIsCentredInItsRoom) {
  // Glyphs 6 x 12, the separator 18 x 12, each its own colour; the digit
  // height is 6, so they are drawn at half size.
  TVideoNavGlyphs glyphs;
  for (size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = TNavPicture(i == 11 ? 18 : 6, 12, 0xFF000000 | (i + 1));
  TVideoNavLayout l;
  l.height = 40;
  l.digitH = 6;
  l.displayLeft = 100;
  l.displayRight = 200;
  TNavPicture picture(300, 40);
  DrawTimeDisplay(picture, l, u"01:05 / 05:00", glyphs);
  // Ten glyphs of 3 and one of 9: 39 wide, from (100 + 200 - 39) / 2.
  const int32_t left = (100 + 200 - 39) / 2, y = (40 - 6) / 2;
  EXPECT_EQ(picture.At(left - 1, y + 1), 0u);
  EXPECT_EQ(picture.At(left, y), 0xFF000001u);          // "0"
  EXPECT_EQ(picture.At(left + 3, y + 5), 0xFF000002u);  // "1"
  EXPECT_EQ(picture.At(left + 6, y), 0xFF00000Bu);      // ":"
  EXPECT_EQ(picture.At(left + 15, y), 0xFF00000Cu);     // " / "
  EXPECT_EQ(picture.At(left + 38, y), 0xFF000001u);     // the last "0"
  EXPECT_EQ(picture.At(left + 39, y), 0u);
  EXPECT_EQ(picture.At(left, y + 6), 0u);
}

}  // namespace
}  // namespace zel
