// The video-style panel: where the bar and the exit button sit, the
// actions of its events (a seek among them), and its skin's folder rule.
#include <gtest/gtest.h>

#include "../log_capture.h"
#include "nav_test_support.h"
#include "player/video_nav_panel.h"
#include "player/video_nav_skin.h"

namespace zel {
namespace {

// BgLeft and BgRight become the back picture's caps of 3 and 4. The handle and strip pictures are
// read from the Trackbar and Buttons sections.
const std::string kSkinText =
    "[Common]\nVideoStyle=1\nflnm_back=back.png\nBgLeft=3\nBgRight=4\n"
    "[Pixel positions]\nBarSize=100,40\nBtnSize=30,30\nDigitSize=8,12\nTrackHeight=6\nVolumeControlLength=60\n"
    "LeftSpace=5\nButtonsTrackSpace=10\nTrackDigitsSpace=4\nDigitsSoundBtnSpace=4\nSoundBtnTrackSpace=4\n"
    "RightSpace=5\n[Trackbar]\nflnm_Polzun=handle.png\nflnm_Line=line.png\n[Buttons]\nflnm_Normal=strip.png\n";
constexpr int64_t kLength = 300'000;
const TRect kArea{0, 0, 1280, 720};

// The textures are registered under the folder as a prefix, so the folder must end in a delimiter
// for the names to match.
std::optional<TVideoNavSkin> Skin(TStringView folder) {
  TIniStorage document;
  nav_testing::ParseSkin(document, kSkinText);
  nav_testing::TTextures textures;
  const std::string prefix = StringToUtf8(folder);
  textures.Add(prefix + "handle.png", TNavPicture(10, 12));
  textures.Add(prefix + "strip.png", TNavPicture(210, 30));
  return ReadVideoNavSkin(document, folder, textures.Loader());
}

// The one action of an event.
TZelActionInfo First(const std::vector<TZelActionInfo>& actions) {
  EXPECT_EQ(actions.size(), 1u);
  return actions.empty() ? TZelActionInfo{} : actions[0];
}

TNavPanelOptions Options(bool videoExit = true, bool useVideoScale = false) {
  TNavPanelOptions o;
  o.buttons = {u"forward"};
  o.videoExit = videoExit;
  o.useVideoScale = useVideoScale;
  return o;
}

// The handle size, 10 x 12, comes from handle.png's picture, not from the text. Only the first
// strip is named, so the second stays empty. An empty folder is accepted.
TEST(VideoNavSkin, ReadsSizesAndPictures) {
  const auto skin = Skin(u"skins/video/");
  ASSERT_TRUE(skin);
  EXPECT_EQ(skin->metrics.handle, (TSize{10, 12}));
  EXPECT_EQ(skin->metrics.bar, (TSize{100, 40}));
  EXPECT_EQ(skin->backLeft, 3);
  EXPECT_EQ(skin->backRight, 4);
  EXPECT_EQ(skin->strips[0].width, 210);
  EXPECT_TRUE(skin->strips[1].Empty());
  EXPECT_TRUE(Skin(u""));
}

// A folder without a final delimiter fails with exactly one logged line. Backslashes count as
// delimiters, just as slashes do.
TEST(VideoNavSkin, AFolderWithoutADelimiterIsRefused) {
  testing_support::TLogCapture log;
  EXPECT_FALSE(Skin(u"skins/video"));
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("Path delimiter nof found!"), std::string::npos);
  EXPECT_TRUE(Skin(u"skins\\video\\"));
}

class VideoNavPanel : public ::testing::Test {
 protected:
  // The panel starts at volume 0.7 and scale 1. Its volume callback stores the last value in
  // fVolume.
  VideoNavPanel() : fPanel(Options(), kArea, Skin(u"")->metrics, kLength, 0.7, 1, [this](double v) { fVolume = v; }) {}

  double fVolume = -1;
  TVideoNavPanel fPanel;
};

// The bar spans the full width with its metric height of 40 at the bottom of the area. The exit
// button is a 40 x 40 square in the top-right corner, and it is empty when videoExit is off.
TEST_F(VideoNavPanel, TheBarSitsOnTheBottomAndTheExitButtonTopRight) {
  EXPECT_EQ(fPanel.BarRect(), TRect::FromSize(0, 720 - 40, 1280, 40));
  EXPECT_EQ(fPanel.ExitRect(), TRect::FromSize(1280 - 40, 0, 40, 40));
  TVideoNavPanel noExit(Options(false), kArea, Skin(u"")->metrics, kLength, 0.7, 1, {});
  EXPECT_TRUE(noExit.ExitRect().IsEmpty());
}

// With useVideoScale the bar is 72 high instead of 40, and it stays anchored to the area's bottom
// edge.
TEST_F(VideoNavPanel, TheViewScaleSizesTheBarWhenAsked) {
  TVideoNavPanel scaled(Options(true, true), kArea, Skin(u"")->metrics, kLength, 0.7, 1, {});
  EXPECT_EQ(scaled.BarRect().Height(), 72);
  EXPECT_EQ(scaled.BarRect().Bottom, 720);
}

// A release at x1 seeks to the full length, 300 000 ms. The seek goes out as the number of a Seek
// action.
TEST_F(VideoNavPanel, ASeekOnTheTrackIsTheSeekAction) {
  const TVideoNavLayout& l = fPanel.Bar().Layout();
  const int32_t y = fPanel.BarRect().Top + l.height / 2;
  const auto actions = fPanel.Pointer(TNavPointerEvent::Release, l.x1, y, true);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0], (TZelActionInfo{TActionKind::Seek, static_cast<int32_t>(kLength), {}}));
  EXPECT_TRUE(fPanel.OverPanel());
}

// The press on the handle pauses the show. The release gives the seek first and then the resume,
// so the show resumes at the new time.
TEST_F(VideoNavPanel, TheEndOfADragSeeksAndThenResumes) {
  const TVideoNavLayout& l = fPanel.Bar().Layout();
  const int32_t y = fPanel.BarRect().Top + l.height / 2;
  fPanel.SetTime(0, true);
  const auto press = fPanel.Pointer(TNavPointerEvent::Press, l.TimeHandle(0, kLength), y, true);
  ASSERT_EQ(press.size(), 1u);
  EXPECT_EQ(press[0], (TZelActionInfo{TActionKind::SetPaused, 1, {}}));
  const auto release = fPanel.Pointer(TNavPointerEvent::Release, l.x1, y, true);
  ASSERT_EQ(release.size(), 2u);
  EXPECT_EQ(release[0], (TZelActionInfo{TActionKind::Seek, static_cast<int32_t>(kLength), {}}));
  EXPECT_EQ(release[1], (TZelActionInfo{TActionKind::SetPaused, 0, {}}));
}

// The forward button acts on the press. Its release only reports PanelTaken, so the event is not
// passed on to the slides. Pressing the sound button mutes from 0.7 to 0 through the callback.
TEST_F(VideoNavPanel, ButtonsGiveTheirActionsOnThePress) {
  const TVideoNavLayout& l = fPanel.Bar().Layout();
  const int32_t y = fPanel.BarRect().Top + l.height / 2;
  EXPECT_EQ(First(fPanel.Pointer(TNavPointerEvent::Press, l.ButtonLeft(1) + 1, y, true)).kind, TActionKind::NextSlide);
  EXPECT_EQ(First(fPanel.Pointer(TNavPointerEvent::Release, l.ButtonLeft(1) + 1, y, true)).kind,
            TActionKind::PanelTaken);
  EXPECT_EQ(First(fPanel.Pointer(TNavPointerEvent::Press, l.playLeft + 1, y, true)).kind, TActionKind::Pause);
  fPanel.Pointer(TNavPointerEvent::Press, l.soundLeft + 1, y, true);
  EXPECT_EQ(fVolume, 0);
}

// ExitCell is relative to the exit rectangle, so the two offsets add. The point 600,100 is neither
// on the exit button nor on the bottom bar, so it yields nothing and OverPanel turns false.
TEST_F(VideoNavPanel, AboveTheMiddleOnlyTheExitButtonCounts) {
  const TRect exit = fPanel.ExitRect();
  const TRect cell = fPanel.Bar().Layout().ExitCell();
  EXPECT_EQ(
      First(fPanel.Pointer(TNavPointerEvent::Press, exit.Left + cell.Left + 1, exit.Top + cell.Top + 1, true)).kind,
      TActionKind::Exit);
  EXPECT_TRUE(fPanel.Pointer(TNavPointerEvent::Press, 600, 100, true).empty());
  EXPECT_FALSE(fPanel.OverPanel());
}

}  // namespace
}  // namespace zel
