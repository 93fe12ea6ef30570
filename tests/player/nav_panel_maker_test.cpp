// A show's navigation panel made from the files of its package: the skin
// and its textures found through the file accessor, a malformed or missing
// skin leaving the show without a panel (said in the log), and the video
// bar's time display drawn from glyphs of the text producer.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "imaging/bitmap.h"
#include "imaging/image_lib_store.h"
#include "imaging/pixel_format.h"
#include "log_capture.h"
#include "memory_file_source.h"
#include "package/file_accessor.h"
#include "player/nav_panel_maker.h"

namespace zel {
namespace {

// The bitmap is encoded as PNG and its bytes are returned as a string. That is the form
// TMemoryFileSource holds file contents in.
std::string Png(int width, int height, TColor color) {
  TDirectBitmap bitmap(width, height, FormatA8R8G8B8());
  bitmap.Fill(TRect::FromSize(0, 0, width, height), color);
  TMemoryStream stream;
  SavePng(bitmap, stream);
  const auto bytes = stream.Bytes();
  return std::string(bytes.begin(), bytes.end());
}

// This is a one-cell skin with two buttons whose textures are named relative to the skin's own
// directory.
const std::string kStandardSkin =
    "[Common]\nColsCount=1\nRowsCount=1\n[CellWithObjects]\nCell=0,0\nLeftOffset=2\nTopOffset=1\n"
    "RightOffset=2\nBottomOffset=1\n[Cell(0:0)]\nBounds=0,0,4,10\nflnm_Texture=frame.png\n"
    "[ACTION-forward]\nBgTextureNormalBounds=0,0,8,8\nflnm_BgTextureNormal=bg.png\nflnm_BtnTextureNormal=face.png\n"
    "[ACTION-backward]\nBgTextureNormalBounds=0,0,8,8\nflnm_BgTextureNormal=bg.png\n"
    "flnm_BtnTextureNormal=face.png\n[Objects]\nCount=2\n[Object1]\nSpace=1\n[Object2]\n";

// This skin takes the video style, with sizes given in [Pixel positions]. All of its textures sit
// in the package root.
const std::string kVideoSkin =
    "[Common]\nVideoStyle=1\nflnm_back=back.png\n[Pixel positions]\nBarSize=100,40\nBtnSize=30,30\n"
    "DigitSize=8,12\nTrackHeight=6\nVolumeControlLength=60\nLeftSpace=5\nButtonsTrackSpace=10\n"
    "TrackDigitsSpace=4\nDigitsSoundBtnSpace=4\nSoundBtnTrackSpace=4\nRightSpace=5\n[Trackbar]\n"
    "flnm_Line=line.png\nflnm_Polzun=handle.png\n[Buttons]\nflnm_Normal=strip.png\nflnm_Hover=strip.png\n"
    "flnm_Click=strip.png\n";

class NavPanelMaker : public ::testing::Test {
 protected:
  // Each call serves the given files through a fresh accessor over a 1280 x 720 area. With glyphs
  // false, the panel is made without glyphs for its time display.
  std::unique_ptr<TShowNavPanel> Make(std::map<TString, std::string> files, const TNavPanelOptions& options,
                                      bool glyphs = true) {
    fAccessor = std::make_unique<TFileAccessor>(MakeRef<testing_support::TMemoryFileSource>(std::move(files)));
    TNavPanelSetting setting;
    setting.area = {0, 0, 1280, 720};
    setting.length = 4'500'000;
    setting.glyphs = glyphs;
    return MakeShowNavPanel(*fAccessor, options, std::move(setting));
  }
  // The textures sit under skin/, beside skin/bar.ini, where the maker looks for them.
  static std::map<TString, std::string> StandardFiles(const std::string& skin) {
    return {{u"skin/bar.ini", skin},
            {u"skin/frame.png", Png(4, 10, 0xFF28285A)},
            {u"skin/bg.png", Png(8, 8, 0xFF3C3C3C)},
            {u"skin/face.png", Png(4, 4, 0xFFFAC800)}};
  }
  static TNavPanelOptions Options(const char16_t* skin) {
    TNavPanelOptions options;
    options.skin = skin;
    options.buttons = {u"backward", u"forward"};
    options.placeCode = 4;  // Right-Bottom
    return options;
  }

  std::unique_ptr<TFileAccessor> fAccessor;
};

TEST_F(NavPanelMaker, AStandardSkinFromThePackageGivesAWorkingBar) {
  // A standard skin must give a TStandardShowNavPanel. The cast would yield null for any other
  // panel type.
  auto panel = Make(StandardFiles(kStandardSkin), Options(u"skin/bar.ini"));
  auto* standard = dynamic_cast<TStandardShowNavPanel*>(panel.get());
  ASSERT_NE(standard, nullptr);
  const TNavBar& bar = standard->Panel().Bar();
  ASSERT_EQ(bar.ButtonCount(), 2);
  // 72 pixels high (10 % of 720) in the right-bottom corner.
  const TRect rect = standard->Panel().BarRect();
  EXPECT_EQ(rect.Height(), 72);
  EXPECT_EQ(rect.Right, 1280);
  EXPECT_EQ(rect.Bottom, 720);
  // The textures were found beside the skin: the forward face shows.
  const TRect forward = bar.ButtonRect(1);
  const int32_t fx = forward.Left + forward.Width() / 2, fy = forward.Top + forward.Height() / 2;
  EXPECT_EQ(bar.Picture().At(fx, fy), 0xFFFAC800u);
  // The button's centre is mapped from bar pixels to screen pixels by the ratio of BarRect's size
  // to the picture's size.
  const int32_t x = rect.Left + fx * rect.Width() / bar.Picture().width;
  const int32_t y = rect.Top + fy * rect.Height() / bar.Picture().height;
  // The press is taken by the panel, and the release over forward gives NextSlide.
  EXPECT_EQ(panel->Pointer(TNavPointerEvent::Press, x, y, true).front().kind, TActionKind::PanelTaken);
  EXPECT_EQ(panel->Pointer(TNavPointerEvent::Release, x, y, true).front().kind, TActionKind::NextSlide);
  // A standard bar gives a single picture.
  EXPECT_EQ(panel->Pictures().size(), 1u);
}

// A skin that fails to parse and a skin path absent from the files each give no panel. Each writes
// one log line of its own.
TEST_F(NavPanelMaker, AMalformedOrMissingSkinLeavesTheShowWithoutAPanel) {
  testing_support::TLogCapture log;
  std::string skin = kStandardSkin;
  // The 8 is the length of "Cell=0,0", so three values replace exactly that field.
  skin.replace(skin.find("Cell=0,0"), 8, "Cell=1,2,3");
  EXPECT_EQ(Make(StandardFiles(skin), Options(u"skin/bar.ini")), nullptr);
  EXPECT_EQ(log.Containing("Incorrect number of parameters in field \"Cell\""), 1);
  EXPECT_EQ(Make(StandardFiles(kStandardSkin), Options(u"skin/other.ini")), nullptr);
  EXPECT_EQ(log.Containing("navigation panel: no skin"), 1);
}

TEST_F(NavPanelMaker, TheVideoBarShowsItsTimeInGlyphsOfTheTextProducer) {
  // Glyph 10 is narrower than glyph 0 and glyph 11 wider than 10, so the producer must give glyphs
  // of their own widths, not fixed-width cells.
  const TVideoNavGlyphs glyphs = MakeVideoNavGlyphs();
  for (const TNavPicture& glyph : glyphs) ASSERT_FALSE(glyph.Empty());
  EXPECT_LT(glyphs[10].width, glyphs[0].width);   // ":" is narrower than "0"
  EXPECT_GT(glyphs[11].width, glyphs[10].width);  // " / " is wider than ":"

  const std::map<TString, std::string> files = {{u"bar.ini", kVideoSkin},
                                                {u"back.png", Png(20, 40, 0xFF202020)},
                                                {u"line.png", Png(10, 6, 0xFF808080)},
                                                {u"handle.png", Png(10, 10, 0xFFFFFFFF)},
                                                {u"strip.png", Png(210, 30, 0xFF4060A0)}};
  auto withTime = Make(files, Options(u"bar.ini"));
  // The two panels share every file and differ only in glyphs, so any pixel difference comes from
  // the time display.
  auto withoutTime = Make(files, Options(u"bar.ini"), false);
  ASSERT_NE(dynamic_cast<TVideoShowNavPanel*>(withTime.get()), nullptr);
  withTime->Tick(3'723'000, true);
  withoutTime->Tick(3'723'000, true);
  const auto a = withTime->Pictures(), b = withoutTime->Pictures();
  ASSERT_EQ(a.size(), 2u);  // the bar and the exit button
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(a[0].rect, b[0].rect);
  // Only the display differs: white glyph pixels where the other has none.
  int whiter = 0;
  // This counts pixels that differ between the two bars and whose low (blue) byte is above 0xC0.
  // More than 20 means glyphs were actually drawn.
  for (size_t i = 0; i < a[0].picture->pixels.size(); ++i)
    whiter += a[0].picture->pixels[i] != b[0].picture->pixels[i] && (a[0].picture->pixels[i] & 0xFF) > 0xC0;
  EXPECT_GT(whiter, 20);
}

}  // namespace
}  // namespace zel
