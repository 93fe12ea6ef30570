// The video bar: its layout and time display, the handles, the sound
// button, buttons that fire on the press, and seeking by the track.
#include <gtest/gtest.h>

#include "nav_test_support.h"
#include "player/nav_actions.h"
#include "player/video_nav_bar.h"

namespace zel {
namespace {

// These pixel sizes set every layout number that the tests below check by hand.
const std::string kMetricsText =
    "[Pixel positions]\nBarSize=100,40\nBtnSize=30,30\nDigitSize=8,12\nTrackHeight=6\nVolumeControlLength=60\n"
    "LeftSpace=5\nButtonsTrackSpace=10\nTrackDigitsSpace=4\nDigitsSoundBtnSpace=4\nSoundBtnTrackSpace=4\n"
    "RightSpace=5\n";
// The handle size is passed to ReadVideoNavMetrics separately from the skin text.
constexpr TSize kHandle{10, 10};
constexpr int64_t kFiveMinutes = 300'000;

// Parses the text as a skin document and reads the bar metrics from it.
TVideoNavMetrics Metrics(const std::string& text = kMetricsText) {
  TIniStorage document;
  nav_testing::ParseSkin(document, text);
  return ReadVideoNavMetrics(document, kHandle);
}

class VideoNavBar : public ::testing::Test {
 protected:
  // The three callbacks record, in order, the fired button indices, the seek times and the
  // volumes. Of the three names, Buttons() later keeps only backward and forward. Tick(0, true)
  // starts the bar at time 0 and playing.
  VideoNavBar()
      : fBar(Metrics(),
             {[this](int32_t b) { fFired.push_back(b); }, [this](int64_t t) { fSeeks.push_back(t); },
              [this](double v) { fVolumes.push_back(v); }},
             true) {
    fBar.SetWidth(800);
    fBar.SetScale(1);
    fBar.SetButtons({u"backward", u"zoom", u"forward"}, kFiveMinutes);
    fBar.Tick(0, true);
  }

  int32_t Middle() const { return fBar.Layout().height / 2; }
  // The last argument, false, keeps exit mode off; the exit test below passes true.
  void Press(int32_t x, int32_t y) { fBar.Pointer(TNavPointerEvent::Press, x, y, true, false); }
  void Move(int32_t x, int32_t y) { fBar.Pointer(TNavPointerEvent::Move, x, y, true, false); }
  void Release(int32_t x, int32_t y) { fBar.Pointer(TNavPointerEvent::Release, x, y, true, false); }

  std::vector<int32_t> fFired;
  std::vector<int64_t> fSeeks;
  std::vector<double> fVolumes;
  TVideoNavBar fBar;
};

// The hours format depends on the show's length, not on the current time. 3 723 000 ms is 1 h 2
// min 3 s, and 65 999 ms truncates to 01:05. Because kNavHoursFrom - 1 still prints 59:59, the
// switch comes at the full hour.
TEST(VideoNavTime, HoursAreShownFromAnHourOfShow) {
  EXPECT_EQ(VideoNavTimeText(3'723'000, 4'500'000), u"01:02:03 / 01:15:00");
  EXPECT_EQ(VideoNavTimeText(65'999, kFiveMinutes), u"01:05 / 05:00");
  EXPECT_EQ(VideoNavTimeText(0, kNavHoursFrom - 1), u"00:00 / 59:59");
  EXPECT_EQ(VideoNavTimeText(0, kNavHoursFrom), u"00:00:00 / 01:00:00");
}

// The play cell plus two buttons make three 30-pixel cells, so x0 = 105. xd = 697 is where the
// time display ends. The display is 12 digit widths, so x1 = 601; after SetButtons with a
// 75-minute length it grows to 18 digit widths. The sound button starts 4 pixels after xd, and the
// volume track fills 735 to 795.
TEST_F(VideoNavBar, PartsLieAlongTheBar) {
  const TVideoNavLayout& l = fBar.Layout();
  ASSERT_FALSE(l.disabled);
  EXPECT_EQ(fBar.Buttons(), (std::vector<TString>{u"backward", u"forward"}));
  EXPECT_EQ(l.height, 40);
  EXPECT_EQ(l.x0, 5 + 3 * 30 + 10);
  const int32_t xd = 800 - 5 - 60 - 4 - 30 - 4;
  EXPECT_EQ(l.x1, xd - 12 * 8);
  EXPECT_EQ(l.soundLeft, xd + 4);
  EXPECT_EQ(l.xv0, 800 - 5 - 60);
  EXPECT_EQ(l.xv1, 800 - 5);
  fBar.SetButtons(fBar.Buttons(), 75 * 60'000);
  EXPECT_EQ(fBar.Layout().x1, xd - 18 * 8);
}

// The handle's centre runs from x0 + handleW / 2 to x1 - handleW / 2. Negative times and a zero
// length both sit at the start. An exact multiple of the length sits at the end, while any other
// time past the end goes round modulo the length.
TEST_F(VideoNavBar, TheHandleFollowsTheTimeAndGoesRoundPastTheEnd) {
  const TVideoNavLayout& l = fBar.Layout();
  const int32_t start = l.x0 + l.handleW / 2, end = l.x1 - l.handleW / 2;
  EXPECT_EQ(l.TimeHandle(0, kFiveMinutes), start);
  EXPECT_EQ(l.TimeHandle(-5, kFiveMinutes), start);
  EXPECT_EQ(l.TimeHandle(1000, 0), start);
  EXPECT_EQ(l.TimeHandle(kFiveMinutes, kFiveMinutes), end);
  EXPECT_EQ(l.TimeHandle(2 * kFiveMinutes, kFiveMinutes), end);
  EXPECT_EQ(l.TimeHandle(kFiveMinutes + 1000, kFiveMinutes), l.TimeHandle(1000, kFiveMinutes));
  // Far past the end costs one division, not a loop.
  EXPECT_EQ(l.TimeHandle(kFiveMinutes * 1'000'000'000LL + 1000, kFiveMinutes), l.TimeHandle(1000, kFiveMinutes));
  EXPECT_GT(l.TimeHandle(1000, kFiveMinutes), start);
}

// When the volume track is shorter than its handle, the handle stays centred at xv0 + handleW / 2
// for every volume, and VolumeAt refuses the position.
TEST(VideoNavVolume, ATrackShorterThanItsHandleKeepsTheHandleStill) {
  TVideoNavLayout l = LayoutVideoNav(Metrics(), 1, 800, 0, kFiveMinutes);
  l.xv1 = l.xv0 + l.handleW - 2;
  EXPECT_EQ(l.VolumeHandle(0.5), l.xv0 + l.handleW / 2);
  EXPECT_EQ(l.VolumeHandle(1), l.xv0 + l.handleW / 2);
  EXPECT_FALSE(l.VolumeAt(l.xv1, 0));
}

// SetVolume itself is not reported to the callback; only the button's mute to 0 and its restore to
// 0.7 are.
TEST_F(VideoNavBar, TheSoundButtonMutesAndRestores) {
  fBar.SetVolume(0.7);
  const int32_t x = fBar.Layout().soundLeft + 1;
  Press(x, Middle());
  Release(x, Middle());
  EXPECT_EQ(fBar.Volume(), 0);
  Press(x, Middle());
  Release(x, Middle());
  EXPECT_DOUBLE_EQ(fBar.Volume(), 0.7);
  EXPECT_EQ(fVolumes, (std::vector<double>{0, 0.7}));
}

// ButtonLeft(0) is the play cell, so cell 2 is forward. Forward is reported as index 1 in
// Buttons(). It fires on the press only, and the release adds nothing.
TEST_F(VideoNavBar, ButtonsFireOnThePress) {
  const int32_t forward = fBar.Layout().ButtonLeft(2) + 1;
  Press(forward, Middle());
  EXPECT_EQ(fFired, std::vector<int32_t>{1});
  EXPECT_EQ(fBar.ButtonLook(1), TNavLook::Pressed);
  Release(forward, Middle());
  EXPECT_EQ(fFired, std::vector<int32_t>{1});
  EXPECT_EQ(VideoNavButtonAction(fFired[0], fBar.Buttons()).kind, TActionKind::NextSlide);
  Press(fBar.Layout().playLeft, Middle());
  EXPECT_EQ(fFired.back(), TVideoNavBar::kPlayPause);
  EXPECT_TRUE(fBar.Paused());
  EXPECT_EQ(VideoNavButtonAction(TVideoNavBar::kPlayPause, {}).kind, TActionKind::Pause);
}

TEST_F(VideoNavBar, TheExitButtonFiresInExitMode) {
  const TRect cell = fBar.Layout().ExitCell();
  fBar.Pointer(TNavPointerEvent::Press, cell.Left + 1, cell.Top + 1, true, true);
  EXPECT_EQ(fFired, std::vector<int32_t>{TVideoNavBar::kExit});
  EXPECT_EQ(VideoNavButtonAction(TVideoNavBar::kExit, {}).kind, TActionKind::Exit);
}

// Pressing 2 pixels right of the handle's centre asks the show to hold. That grab offset is kept,
// so moving the pointer by 100 moves the centre by 100. The centre's 100 pixels out of a track of
// x1 - x0 - handleW pixels become that share of the length. A move beyond x1 seeks nothing.
TEST_F(VideoNavBar, DraggingTheHandlePausesSeeksAndResumes) {
  const TVideoNavLayout& l = fBar.Layout();
  const int32_t handle = l.TimeHandle(0, kFiveMinutes);
  Press(handle + 2, Middle());
  EXPECT_EQ(fFired, std::vector<int32_t>{TVideoNavBar::kHoldForDrag});
  Move(handle + 102, Middle());
  Move(l.x1 + 50, Middle());  // off the track: no seek
  ASSERT_EQ(fSeeks.size(), 1u);
  // The grab offset is kept: the handle's centre moved by 100 pixels.
  EXPECT_EQ(fSeeks[0], kFiveMinutes * 100 / (l.x1 - l.x0 - l.handleW));
  fBar.Tick(0, false);  // ticks do not move a dragged handle
  EXPECT_EQ(fBar.Time(), fSeeks[0]);
  Release(handle + 202, Middle());
  EXPECT_EQ(fSeeks.size(), 2u);
  EXPECT_GT(fSeeks[1], fSeeks[0]);
  EXPECT_EQ(fFired, (std::vector<int32_t>{TVideoNavBar::kHoldForDrag, TVideoNavBar::kResumeAfterDrag}));
  EXPECT_FALSE(fBar.Paused());
  EXPECT_EQ(VideoNavButtonAction(TVideoNavBar::kHoldForDrag, {}), (TZelActionInfo{TActionKind::SetPaused, 1, {}}));
  EXPECT_EQ(VideoNavButtonAction(TVideoNavBar::kResumeAfterDrag, {}), (TZelActionInfo{TActionKind::SetPaused, 0, {}}));
  const TZelActionInfo seek = NavSeekAction(fSeeks[1]);
  EXPECT_EQ(seek.kind, TActionKind::Seek);
  // The seek kind's numeric value is pinned at 19.
  EXPECT_EQ(static_cast<int>(seek.kind), 19);
  EXPECT_EQ(seek.number, fSeeks[1]);
}

// A release with no drag still seeks. x1 maps to the full length, but y = 0 is outside the track
// band.
TEST_F(VideoNavBar, AReleaseOnTheTrackSeeksThere) {
  const TVideoNavLayout& l = fBar.Layout();
  Release(l.x1, Middle());
  ASSERT_EQ(fSeeks.size(), 1u);
  EXPECT_EQ(fSeeks[0], kFiveMinutes);
  Release(l.x1, 0);  // above the track band
  EXPECT_EQ(fSeeks.size(), 1u);
}

// The redraw mask has one bit per TVideoNavGroup. 400 ms changes neither the shown second nor the
// handle's pixel. 1000 ms changes the track group only, and switching to paused changes the play
// button only.
TEST_F(VideoNavBar, TicksRedrawOnlyWhatChanged) {
  fBar.TakeRedrawn();
  fBar.Tick(400, true);
  EXPECT_EQ(fBar.TakeRedrawn(), 0u);  // same second, handle within a pixel
  fBar.Tick(1000, true);
  EXPECT_EQ(fBar.TakeRedrawn(), 1u << static_cast<uint32_t>(TVideoNavGroup::Track));
  fBar.Tick(1000, false);
  EXPECT_EQ(fBar.TakeRedrawn(), 1u << static_cast<uint32_t>(TVideoNavGroup::PlayPause));
}

// At scale 1 and width 330 the track is far under 100 pixels, so FitVideoNav lowers the scale
// below 1 until the track passes 100.
TEST(VideoNavScale, TheScaleHalvesUntilTheTrackIsLongEnough) {
  const TVideoNavMetrics m = Metrics();
  // At scale 1 the track of a 400-pixel bar is too short.
  const TVideoNavLayout full = LayoutVideoNav(m, 1, 330, 2, kFiveMinutes);
  ASSERT_LE(full.x1 - full.x0 - full.handleW, 100);
  const TVideoNavLayout fitted = FitVideoNav(m, 1, 330, 2, kFiveMinutes);
  EXPECT_FALSE(fitted.disabled);
  EXPECT_LT(fitted.scale, 1);
  EXPECT_GT(fitted.x1 - fitted.x0 - fitted.handleW, 100);
}

// The 300 pixels of unscaled spaces leave at most 100 of the 400 for the parts, so no scale makes
// the track longer than 100. FitVideoNav gives up and disables the bar, even from a scale at which
// the layout itself is enabled.
TEST(VideoNavScale, SpacesThatLeaveNoRoomDisableTheBar) {
  TVideoNavMetrics m = Metrics();
  m.leftSpace = 150;  // the spaces are never scaled
  m.rightSpace = 150;
  EXPECT_TRUE(FitVideoNav(m, 1, 400, 2, kFiveMinutes).disabled);
  // Small enough to start, but however small the parts get, the spaces
  // leave less than 100 pixels: the halving has to give up.
  ASSERT_FALSE(LayoutVideoNav(m, 0.1, 400, 2, kFiveMinutes).disabled);
  EXPECT_TRUE(FitVideoNav(m, 0.1, 400, 2, kFiveMinutes).disabled);
}

// A height no screen can hold and a zero height both disable the bar.
TEST(VideoNavScale, ABarTooHighForAnyScreenIsDisabled) {
  TVideoNavMetrics m = Metrics();
  m.bar.Height = 900'000'000;
  EXPECT_TRUE(FitVideoNav(m, 1, 800, 2, kFiveMinutes).disabled);
  m.bar.Height = 0;
  EXPECT_TRUE(FitVideoNav(m, 1, 800, 2, kFiveMinutes).disabled);
}

}  // namespace
}  // namespace zel
