// The navigation panel: its options, where the bar sits, the actions of
// pointer events over it, and the hiding fade on the virtual clock.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "nav_test_support.h"
#include "player/nav_panel.h"

namespace zel {
namespace {

// opt_fcp=1 is prepended because without it ReadNavPanelOptions gives nothing. On failure the test
// is marked as failed and default options are returned.
TNavPanelOptions Options(const std::string& mainKeys) {
  TIniStorage document;
  nav_testing::ParseSkin(document, "[main]\nopt_fcp=1\n" + mainKeys);
  auto options = ReadNavPanelOptions(*document.FindSection(u"main"));
  EXPECT_TRUE(options.has_value());
  return options.value_or(TNavPanelOptions{});
}

// With opt_fcp=0, no options are read, even when other panel keys are present.
TEST(NavOptions, OnlyReadWhenTheShowAsksForAPanel) {
  TIniStorage document;
  nav_testing::ParseSkin(document, "[main]\nopt_fcp=0\nopt_nav_inifile=skin.ini\nopt_cp=Top\n");
  EXPECT_FALSE(ReadNavPanelOptions(*document.FindSection(u"main")));
}

TEST(NavOptions, Defaults) {
  const TNavPanelOptions o = Options("");
  // An unknown or missing placement is the same code as Center.
  EXPECT_EQ(o.placeCode, NavPlaceCode(u"Center"));
  EXPECT_EQ(o.offset, 0);
  EXPECT_EQ(o.viewScale, 10);
  EXPECT_EQ(o.fadeInMs, 500);
  EXPECT_EQ(o.hideFadeOutMs, 1000);
  EXPECT_TRUE(o.videoExit);
  EXPECT_TRUE(o.windowBottom);
  EXPECT_FALSE(o.hide);
  EXPECT_TRUE(o.buttons.empty());
}

// Placement names ignore case. A button count of 900 reads only the buttons actually given. "zoom"
// is kept at this stage, since only the bar drops names without an action.
TEST(NavOptions, PlacesButtonsAndNumbers) {
  const TNavPanelOptions o = Options(
      "opt_cp=right-BOTTOM\nopt_nav_offset=5\nopt_nav_viewscale=20\nopt_newnavbuttons_count=900\n"
      "opt_newnavbutton1=forward\nopt_newnavbutton2=zoom\nopt_nav_videoexit=0\nopt_nav_wndbottom=0\n");
  EXPECT_EQ(o.placeCode, 4);
  EXPECT_EQ(o.offset, 5);
  EXPECT_EQ(o.viewScale, 20);
  EXPECT_EQ(o.buttons, (std::vector<TString>{u"forward", u"zoom"}));
  EXPECT_FALSE(o.videoExit);
  EXPECT_FALSE(o.windowBottom);
  EXPECT_EQ(NavPlaceCode(u"Nowhere"), NavPlaceCode(u"Center"));
  EXPECT_EQ(NavPlaceCode(u"left-top"), 0);
}

// The height is 10 % of the area's 720, which is 72. The width keeps the picture's 200:50 ratio,
// giving 288, and the bar sits flush with the area's right and bottom.
TEST(NavPlacement, RightBottomPutsTheBarInThatCorner) {
  const TRect area{0, 0, 1280, 720};
  const TRect rect = NavBarRect(Options("opt_cp=Right-Bottom\n"), area, {200, 50});
  EXPECT_EQ(rect.Height(), 72);
  EXPECT_EQ(rect.Width(), 72 * 200 / 50);
  EXPECT_EQ(rect.Right, 1280);
  EXPECT_EQ(rect.Bottom, 720);
}

// An offset of 10 moves the bar in by 10 % of 640 and of 360.
TEST(NavPlacement, TheOffsetMovesTheBarInward) {
  const TRect area{0, 0, 1280, 720};
  const TRect rect = NavBarRect(Options("opt_cp=Right-Bottom\nopt_nav_offset=10\n"), area, {200, 50});
  // Ten percent of the half width and half height.
  EXPECT_EQ(rect.Right, 1280 - 64);
  EXPECT_EQ(rect.Bottom, 720 - 36);
}

// The area starts at x 100, so centring is measured from its left edge. It centres vertically too.
// A view scale of 0 or below still gives at least 1 x 1.
TEST(NavPlacement, CentredByDefaultAndNeverBelowOnePixel) {
  const TRect area{100, 0, 1380, 720};
  const TRect centred = NavBarRect(Options(""), area, {100, 100});
  EXPECT_EQ(centred.Left - area.Left, area.Right - centred.Right);
  EXPECT_EQ(centred.Top, area.Bottom - centred.Bottom);
  const TRect tiny = NavBarRect(Options("opt_nav_viewscale=0\n"), area, {100, 100});
  EXPECT_EQ(tiny.Height(), 1);
  EXPECT_EQ(tiny.Width(), 1);
  EXPECT_EQ(NavBarRect(Options("opt_nav_viewscale=-3\n"), area, {100, 100}).Height(), 1);
}

// The video bar keeps its own size: x = (1000 - 800) / 2 = 100 and y = 600 - 40 = 560.
TEST(NavPlacement, TheVideoBarSitsOnTheAreasBottomCentre) {
  const TRect rect = NavVideoBarRect({0, 0, 1000, 600}, {800, 40});
  EXPECT_EQ(rect, TRect::FromSize(100, 560, 800, 40));
}

// A bar of one 10 x 10 "forward" button after a 10-pixel margin: 20 x 10.
std::unique_ptr<TNavBar> SmallBar() {
  TIniStorage document;
  nav_testing::ParseSkin(document,
                         "[Common]\nColsCount=1\nRowsCount=1\n[CellWithObjects]\nCell=0,0\nLeftOffset=10\n"
                         "[ACTION-forward]\nflnm_BgTextureNormal=bg.png\n[Objects]\nCount=1\n");
  nav_testing::TTextures textures;
  textures.Add("bg.png", TNavPicture(10, 10, 0xFF808080));
  // The textures are named without a directory, so the prefix is empty. No Bounds are given, so
  // the whole 10 x 10 bg.png is used.
  auto skin = ReadNavSkin(document, u"", textures.Loader());
  EXPECT_TRUE(skin.has_value());
  auto bar = std::make_unique<TNavBar>(std::move(*skin), false, 0);
  bar->SetButtons({u"forward"});
  return bar;
}

class NavPanel : public ::testing::Test {
 protected:
  // fClock is declared before fOverride, so it is built first. The override then makes the panel
  // read the virtual clock, which starts at 10000.
  NavPanel() : fClock(10000), fOverride(fClock) {}

  std::unique_ptr<TNavPanel> Panel(const std::string& keys) {
    return std::make_unique<TNavPanel>(Options("opt_cp=Right-Bottom\n" + keys), TRect{0, 0, 1280, 720}, SmallBar());
  }
  // The clock is set to 10000 + ms before Tick, so fades are measured from the fixture's start.
  // Opacity is a percentage from 0 to 100.
  double OpacityAt(TNavPanel& panel, uint64_t ms) {
    fClock.Set(10000 + ms);
    panel.Tick();
    return panel.Opacity();
  }

  TVirtualClock fClock;
  TClockOverride fOverride;
};

TEST_F(NavPanel, PointerEventsGiveActions) {
  auto panel = Panel("");
  const TRect rect = panel->BarRect();
  // The 20 x 10 bar is scaled to a height of 72, so its width is 144, and it sits in the
  // right-bottom corner.
  ASSERT_EQ(rect, TRect::FromSize(1280 - 144, 720 - 72, 144, 72));
  // The button starts 10 bar pixels in, which is 72 screen pixels. Adding 10 more lands inside it.
  const int32_t buttonX = rect.Left + 72 + 10, y = rect.Top + 10;
  EXPECT_EQ(panel->Pointer(TNavPointerEvent::Press, buttonX, y, true).kind, TActionKind::PanelTaken);
  EXPECT_EQ(panel->Pointer(TNavPointerEvent::Release, buttonX, y, true).kind, TActionKind::NextSlide);
  EXPECT_TRUE(panel->OverPanel());
  // The margin is the panel's, but no button.
  EXPECT_EQ(panel->Pointer(TNavPointerEvent::Press, rect.Left + 5, y, true).kind, TActionKind::PanelTaken);
  EXPECT_TRUE(panel->Pointer(TNavPointerEvent::Release, rect.Left - 1, y, true).Empty());
  EXPECT_FALSE(panel->OverPanel());
}

TEST_F(NavPanel, WithoutHidingThePanelStays) {
  auto panel = Panel("opt_nav_hideinterval=1\n");
  // Without opt_hidenavbar, the interval is ignored.
  EXPECT_EQ(OpacityAt(*panel, 60'000), 100);
}

TEST_F(NavPanel, FadesOutAfterTheIntervalAndBackOnAMovement) {
  auto panel = Panel("opt_hidenavbar=1\nopt_nav_hideinterval=3\n");
  panel->Pointer(TNavPointerEvent::Move, 100, 100, false);
  // The movement at clock 10000 starts the 3 s interval. Then the default 1000 ms fade-out gives
  // 50 halfway through and 0 at 4000.
  EXPECT_EQ(OpacityAt(*panel, 3000), 100);
  EXPECT_NEAR(OpacityAt(*panel, 3500), 50, 0.5);
  EXPECT_EQ(OpacityAt(*panel, 4000), 0);
  fClock.Set(15000);
  // A move counts as jitter when |dx| + |dy| is at most 5. A jitter move leaves the reference
  // point at (100, 100), so the next move, from (103, 102) to (104, 102), is six pixels from it.
  panel->Pointer(TNavPointerEvent::Move, 103, 102, false);  // five pixels: jitter
  EXPECT_EQ(OpacityAt(*panel, 5000), 0);
  panel->Pointer(TNavPointerEvent::Move, 104, 102, false);  // six pixels
  EXPECT_EQ(OpacityAt(*panel, 5000), 0);
  // The default 500 ms fade-in starts at the six-pixel move at 15000, giving 50 after 250 ms.
  EXPECT_NEAR(OpacityAt(*panel, 5250), 50, 0.5);
  EXPECT_EQ(OpacityAt(*panel, 5500), 100);
}

// When a fade-out halfway down is reversed, the fade-in starts from 50 and needs only half its 500
// ms.
TEST_F(NavPanel, AReversedFadeContinuesFromWhereItWas) {
  auto panel = Panel("opt_hidenavbar=1\nopt_nav_hideinterval=3\n");
  panel->Pointer(TNavPointerEvent::Move, 100, 100, false);
  EXPECT_NEAR(OpacityAt(*panel, 3500), 50, 0.5);
  panel->Pointer(TNavPointerEvent::Move, 120, 100, false);
  EXPECT_NEAR(OpacityAt(*panel, 3500), 50, 0.5);
  // Half of the half-second fade in is left.
  EXPECT_EQ(OpacityAt(*panel, 3750), 100);
}

TEST_F(NavPanel, AnEndlessIntervalNeverHides) {
  // In 32 bits of milliseconds this interval would be 704 ms.
  auto panel = Panel("opt_hidenavbar=1\nopt_nav_hideinterval=4294968\n");
  // Even 100,000,000 ms later the panel is still fully shown.
  EXPECT_EQ(OpacityAt(*panel, 100'000'000), 100);
}

// With a zero-length fade, the panel is still shown at exactly the interval and gone one
// millisecond after it.
TEST_F(NavPanel, AFadeOfNoLengthIsInstant) {
  auto panel = Panel("opt_hidenavbar=1\nopt_nav_hideinterval=1\nopt_nav_hidefadeout=0\n");
  EXPECT_EQ(OpacityAt(*panel, 1000), 100);
  EXPECT_EQ(OpacityAt(*panel, 1001), 0);
}

// The first move while hidden only sets the reference point. The second move, 100 pixels away at
// 10100, starts the fade-in, which completes 500 ms later at 600.
TEST_F(NavPanel, HiddenOnStartupUntilTheFirstMovement) {
  auto panel = Panel("opt_hidenavbar=1\nopt_nav_hideonstartup=1\nopt_nav_hideinterval=3\n");
  EXPECT_EQ(panel->Opacity(), 0);
  panel->Pointer(TNavPointerEvent::Move, 100, 100, false);
  EXPECT_EQ(OpacityAt(*panel, 100), 0);
  panel->Pointer(TNavPointerEvent::Move, 200, 100, false);
  EXPECT_EQ(OpacityAt(*panel, 100), 0);
  EXPECT_EQ(OpacityAt(*panel, 600), 100);
}

// With the pointer resting over the bar, the hide interval never takes effect.
TEST_F(NavPanel, ThePointerOverThePanelKeepsItShown) {
  auto panel = Panel("opt_hidenavbar=1\nopt_nav_hideinterval=3\n");
  const TRect rect = panel->BarRect();
  panel->Pointer(TNavPointerEvent::Move, rect.Left + 1, rect.Top + 1, false);
  EXPECT_EQ(OpacityAt(*panel, 5000), 100);
  EXPECT_EQ(OpacityAt(*panel, 9000), 100);
}

}  // namespace
}  // namespace zel
