// The standard navigation bar: its skin read from made-up documents, the
// layout of cells and buttons, the looks, and which button fires.
#include <gtest/gtest.h>

#include "../log_capture.h"
#include "nav_test_support.h"
#include "player/nav_actions.h"
#include "player/nav_bar.h"

namespace zel {
namespace {

using nav_testing::Argb;

// The three cell colours differ, so one pixel read from the bar tells whose texture was tiled
// there.
constexpr uint32_t kLeftCell = 0xFFFF0000, kMiddleCell = 0xFF00FF00, kRightCell = 0xFF0000FF;
constexpr uint32_t kBgNormal = 0xFF202020, kBgHover = 0xFF404040, kBgPressed = 0xFF606060;
constexpr uint32_t kForwardFace = 0xFFC8641E;  // 200, 100, 30
// The play face differs from back.png's face, so the pause test can tell which face is drawn.
constexpr uint32_t kPlayFace = 0xFF10F010;

// Three cells in a row, the middle one holding the buttons; buttons have
// 8 x 8 backgrounds (normal, hover, pressed side by side) and 4 x 4 faces.
const std::string kSkinText =
    "[Common]\nColsCount=3\nRowsCount=1\n"
    "[CellWithObjects]\nCell=1,0\nLeftOffset=2\nTopOffset=1\nRightOffset=3\nBottomOffset=1\n"
    "[Cell(0:0)]\nBounds=0,0,4,10\nflnm_Texture=left.png\n"
    "[Cell(1:0)]\nBounds=0,0,2,10\nflnm_Texture=middle.png\n"
    "[Cell(2:0)]\nBounds=0,0,4,10\nflnm_Texture=right.png\n"
    "[ACTION-forward]\nActionType=forward\n"
    "BgTextureNormalBounds=0,0,8,8\nBgTextureHoverBounds=8,0,16,8\nBgTexturePressedBounds=16,0,24,8\n"
    "flnm_BgTextureNormal=bg.png\nflnm_BtnTextureNormal=forward.png\n"
    "[ACTION-backward]\nBgTextureNormalBounds=0,0,8,8\nflnm_BgTextureNormal=bg.png\nflnm_BtnTextureNormal=back.png\n"
    "[ACTION-pause]\nBgTextureNormalBounds=0,0,8,8\nflnm_BgTextureNormal=bg.png\nflnm_BtnTextureNormal=back.png\n"
    "flnm_BtnTextureNormalPlay=play.png\n"
    "[Objects]\nCount=3\n"
    "[Object1]\nSpace=1\nShiftPressed=1\nGrayNormal=1\n[Object2]\nSpace=2\n[Object3]\n";

// The fixture keeps in-memory textures under "skin/" names. Skin passes that same prefix to
// ReadNavSkin, so the skin's flnm_ file names resolve to these pictures.
class NavBar : public ::testing::Test {
 protected:
  // Each file named in kSkinText gets a plain picture of the size its Bounds expect.
  NavBar() {
    fTextures.Add("skin/left.png", TNavPicture(4, 10, kLeftCell));
    fTextures.Add("skin/middle.png", TNavPicture(2, 10, kMiddleCell));
    fTextures.Add("skin/right.png", TNavPicture(4, 10, kRightCell));
    TNavPicture bg(24, 8, kBgNormal);
    // This overwrites columns 8..23 of the normal-coloured picture: 8..15 become hover and 16..23
    // pressed, leaving 0..7 normal.
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 8; x < 24; ++x) bg.At(x, y) = x < 16 ? kBgHover : kBgPressed;
    fTextures.Add("skin/bg.png", bg);
    fTextures.Add("skin/forward.png", TNavPicture(4, 4, kForwardFace));
    fTextures.Add("skin/back.png", TNavPicture(4, 4, 0xFF0000FF));
    fTextures.Add("skin/play.png", TNavPicture(4, 4, kPlayFace));
  }

  // An empty result means the reader rejected the text. NavSkinFaults expects that, together with
  // exactly one log line.
  std::optional<TNavSkin> Skin(const std::string& text) {
    TIniStorage document;
    nav_testing::ParseSkin(document, text);
    return ReadNavSkin(document, u"skin/", fTextures.Loader());
  }

  // Every bar here comes from kSkinText. The button names decide which slots are filled and so the
  // bar's size, which is why SetButtons runs before any test reads the picture.
  TNavBar Bar(const std::vector<TString>& names, bool showBackground = true, int32_t hue = 0) {
    auto skin = Skin(kSkinText);
    EXPECT_TRUE(skin.has_value());
    TNavBar bar(std::move(*skin), showBackground, hue);
    bar.SetButtons(names);
    return bar;
  }

  nav_testing::TTextures fTextures;
};

// Names are matched regardless of case and reported in lower case. "zoom" has no ACTION section in
// the skin, so it is dropped and the count is 1.
TEST_F(NavBar, OnlyNamesTheSkinHasBecomeButtons) {
  TNavBar bar = Bar({u"Forward", u"zoom"});
  ASSERT_EQ(bar.ButtonCount(), 1);
  EXPECT_EQ(bar.ButtonName(0), u"forward");
}

TEST_F(NavBar, TheButtonCellGrowsToHoldTheSlots) {
  // backward takes Object1 (Space 1) and forward takes Object2 (Space 2). Object3 stays unused.
  TNavBar bar = Bar({u"backward", u"forward"});
  // Offsets 2 + 3, slots 8 + 1 and 8 + 2: 24 wide between cells of 4.
  EXPECT_EQ(bar.Picture().width, 4 + 2 + 3 + 9 + 10 + 4);
  // The top and bottom offsets of 1 around the 8-high slot give 10, the same height as the cells.
  EXPECT_EQ(bar.Picture().height, 1 + 1 + 8);
  // The first slot starts after the 4-wide left cell and the left offset of 2. The second starts 8
  // + 1 pixels later, the first slot plus Object1's Space.
  EXPECT_EQ(bar.ButtonRect(0), TRect::FromSize(4 + 2, 1, 8, 8));
  EXPECT_EQ(bar.ButtonRect(1), TRect::FromSize(4 + 2 + 9, 1, 8, 8));
  // The cells are tiled over their areas, the right one after the grown cell.
  EXPECT_EQ(bar.Picture().At(0, 0), kLeftCell);
  // Column 4 is the first column of the middle cell's area, and row 9 is its last row.
  EXPECT_EQ(bar.Picture().At(4, 9), kMiddleCell);
  EXPECT_EQ(bar.Picture().At(bar.Picture().width - 1, 5), kRightCell);
}

TEST_F(NavBar, WithoutTheBackgroundOnlyButtonsAreDrawn) {
  TNavBar bar = Bar({u"forward"}, false);
  // Without the background, cell pixels stay 0. The first slot still draws its normal background
  // at its top-left, (6, 1).
  EXPECT_EQ(bar.Picture().At(0, 0), 0u);
  EXPECT_EQ(bar.Picture().At(6, 1), kBgNormal);
}

// A press on backward released over forward fires nothing. A press and release both on forward
// fires "forward", and Right - 1 and Bottom - 1 still count as inside the button.
TEST_F(NavBar, AButtonFiresOnReleaseOverTheButtonItWasPressedOn) {
  TNavBar bar = Bar({u"backward", u"forward"});
  const TRect back = bar.ButtonRect(0), forward = bar.ButtonRect(1);
  // Pointer gives an optional button name. The name is present only on the release that completes
  // a press on the same button.
  EXPECT_FALSE(bar.Pointer(TNavPointerEvent::Press, back.Left + 1, back.Top + 1, true));
  EXPECT_FALSE(bar.Pointer(TNavPointerEvent::Move, forward.Left + 1, forward.Top + 1, true));
  EXPECT_FALSE(bar.Pointer(TNavPointerEvent::Release, forward.Left + 1, forward.Top + 1, true));
  EXPECT_FALSE(bar.Pointer(TNavPointerEvent::Press, forward.Left + 1, forward.Top + 1, true));
  const auto fired = bar.Pointer(TNavPointerEvent::Release, forward.Right - 1, forward.Bottom - 1, true);
  ASSERT_TRUE(fired);
  EXPECT_EQ(*fired, u"forward");
}

// Hover shows only while no button is held. During a drag that began on backward, backward drops
// its pressed look once the pointer leaves it, and forward does not hover.
TEST_F(NavBar, LooksFollowThePointer) {
  TNavBar bar = Bar({u"backward", u"forward"});
  const TRect back = bar.ButtonRect(0), forward = bar.ButtonRect(1);
  bar.Pointer(TNavPointerEvent::Move, forward.Left, forward.Top, false);
  EXPECT_EQ(bar.ButtonLook(1), TNavLook::Hover);
  // The hover look takes bg.png's hover strip, x 8..15, for the slot.
  EXPECT_EQ(bar.Picture().At(forward.Left, forward.Top), kBgHover);
  bar.Pointer(TNavPointerEvent::Press, back.Left, back.Top, true);
  EXPECT_EQ(bar.ButtonLook(0), TNavLook::Pressed);
  EXPECT_EQ(bar.ButtonLook(1), TNavLook::Normal);
  bar.Pointer(TNavPointerEvent::Move, forward.Left, forward.Top, true);
  EXPECT_EQ(bar.ButtonLook(0), TNavLook::Normal);
  EXPECT_EQ(bar.ButtonLook(1), TNavLook::Normal);
  bar.Pointer(TNavPointerEvent::Move, -5, -5, false);
  EXPECT_EQ(bar.ButtonLook(0), TNavLook::Normal);
}

// A press that starts outside the bar owns no button. Dragging onto forward therefore neither
// presses it nor fires it on release.
TEST_F(NavBar, ADragFromOutsideTheBarIsIgnored) {
  TNavBar bar = Bar({u"forward"});
  const TRect forward = bar.ButtonRect(0);
  bar.Pointer(TNavPointerEvent::Press, -10, -10, true);
  bar.Pointer(TNavPointerEvent::Move, forward.Left, forward.Top, true);
  EXPECT_EQ(bar.ButtonLook(0), TNavLook::Normal);
  EXPECT_FALSE(bar.Pointer(TNavPointerEvent::Release, forward.Left, forward.Top, true));
}

// forward takes Object1, which sets GrayNormal and ShiftPressed. The grey is the mean of the three
// colour channels: (200 + 100 + 30) / 3 = 110.
TEST_F(NavBar, NormalFacesTurnGreyAndPressedFacesShift) {
  TNavBar bar = Bar({u"forward"});
  const TRect r = bar.ButtonRect(0);
  const uint32_t mean = (((kForwardFace >> 16) & 0xFF) + ((kForwardFace >> 8) & 0xFF) + (kForwardFace & 0xFF)) / 3;
  // The 4 x 4 face sits centred in the 8 x 8 slot.
  EXPECT_EQ(bar.Picture().At(r.Left + 2, r.Top + 2), Argb(255, mean, mean, mean));
  // A one-pixel inset lies outside the face, which starts two pixels in, so the background shows
  // there.
  EXPECT_EQ(bar.Picture().At(r.Left + 1, r.Top + 1), kBgNormal);
  bar.Pointer(TNavPointerEvent::Press, r.Left + 2, r.Top + 2, true);
  // Pressed: not grey, moved right and down by one pixel.
  EXPECT_EQ(bar.Picture().At(r.Left + 2, r.Top + 2), kBgPressed);
  EXPECT_EQ(bar.Picture().At(r.Left + 3, r.Top + 3), kForwardFace);
  // The shifted 4-pixel face spans 3..6, so both of its corners are checked.
  EXPECT_EQ(bar.Picture().At(r.Left + 6, r.Top + 6), kForwardFace);
}

// pause takes Object2, which has neither GrayNormal nor ShiftPressed, so its 4 x 4 face covers
// 2..5 of the slot unchanged. At first the back.png face is drawn. After SetPlaying(false) the
// play face is drawn, and the picture's version changes with the redraw.
TEST_F(NavBar, ThePauseButtonShowsItsPlayFaceWhileTheShowDoesNotPlay) {
  TNavBar bar = Bar({u"backward", u"pause"});
  const TRect r = bar.ButtonRect(1);
  EXPECT_NE(bar.Picture().At(r.Left + 3, r.Top + 3), kPlayFace);
  const uint32_t version = bar.PictureVersion();
  bar.SetPlaying(false);
  EXPECT_EQ(bar.Picture().At(r.Left + 3, r.Top + 3), kPlayFace);
  EXPECT_NE(bar.PictureVersion(), version);
}

// Both bars are built from the same skin, so only the hue differs. The alpha byte is checked
// separately because the rotation must leave it at 0xFF.
TEST_F(NavBar, HueRotationTurnsTheWholePicture) {
  TNavBar plain = Bar({u"forward"});
  TNavBar turned = Bar({u"forward"}, true, 120);
  const uint32_t red = plain.Picture().At(0, 0), after = turned.Picture().At(0, 0);
  EXPECT_EQ(red, kLeftCell);
  // 120 degrees is 85 of 256 steps: red becomes (nearly) green.
  EXPECT_GT((after >> 8) & 0xFF, 200u);
  EXPECT_LT((after >> 16) & 0xFF, 20u);
  EXPECT_EQ(after >> 24, 0xFFu);
}

// Degrees are scaled by 256 / 360 and truncated, then taken modulo 256. So 450 gives the same
// result as 90, and -90 gives 192, the same as 270.
TEST(NavHue, StepsAreTruncatedAndWrapAround) {
  EXPECT_EQ(HueSteps(90), 64);
  EXPECT_EQ(HueSteps(1), 0);      // 0.71 steps
  EXPECT_EQ(HueSteps(359), 255);  // 255.29 steps
  EXPECT_EQ(HueSteps(360), 0);
  EXPECT_EQ(HueSteps(450), 64);
  EXPECT_EQ(HueSteps(-90), 192);
}

// Bounds 2,-5,100,100 on the 4 x 10 left.png are cut to x 2..4 and y 0..10, which leaves 2 x 10.
TEST_F(NavBar, BoundsOutsideTheTextureAreClipped) {
  auto skin = Skin("[Common]\nColsCount=1\nRowsCount=1\n[Cell(0:0)]\nBounds=2,-5,100,100\nflnm_Texture=left.png\n");
  ASSERT_TRUE(skin);
  EXPECT_EQ(skin->Cell(0, 0).width, 2);
  EXPECT_EQ(skin->Cell(0, 0).height, 10);
}

// Columns and rows are each limited to kMaxCells, and the object count to kMaxSlots. The slot
// vector is sized to the capped count.
TEST_F(NavBar, CountsAreCapped) {
  auto skin = Skin("[Common]\nColsCount=1000\nRowsCount=70\n[Objects]\nCount=100000\n");
  ASSERT_TRUE(skin);
  EXPECT_EQ(skin->columns, TNavSkin::kMaxCells);
  EXPECT_EQ(skin->rows, TNavSkin::kMaxCells);
  EXPECT_EQ(skin->slots.size(), static_cast<size_t>(TNavSkin::kMaxSlots));
}

// Offsets this large are accepted by the skin reader. The bar, however, leaves its picture empty
// and answers no pointer event.
TEST_F(NavBar, ABarTooLargeForAnyScreenIsNotMade) {
  auto skin = Skin(
      "[Common]\nColsCount=1\nRowsCount=1\n[CellWithObjects]\nCell=0,0\nLeftOffset=900000000\n"
      "TopOffset=900000000\n");
  ASSERT_TRUE(skin);
  TNavBar bar(std::move(*skin), true, 0);
  EXPECT_TRUE(bar.Picture().Empty());
  EXPECT_FALSE(bar.Pointer(TNavPointerEvent::Press, 0, 0, true));
}

// Each case pairs a malformed skin text with a fragment that the single log line must contain.
struct TMalformed {
  std::string text;
  std::string message;
};

// The suite derives from NavBar to reuse Skin and the fixture's textures.
class NavSkinFaults : public NavBar, public ::testing::WithParamInterface<TMalformed> {};

TEST_P(NavSkinFaults, AreLoggedAndGiveNoSkin) {
  testing_support::TLogCapture log;
  EXPECT_FALSE(Skin(GetParam().text));
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(GetParam().message), std::string::npos) << lines[0];
}

// Three values for Cell and a non-numeric Cell give the same message. The Bounds message also
// names the section, and button bounds have their own message.
INSTANTIATE_TEST_SUITE_P(
    Skins, NavSkinFaults,
    ::testing::Values(
        TMalformed{"[Common]\nColsCount=3\nRowsCount=1\n[CellWithObjects]\nCell=1,0,2\n",
                   "Incorrect number of parameters in field \"Cell\""},
        TMalformed{"[Common]\nColsCount=3\nRowsCount=1\n[CellWithObjects]\nCell=x\n",
                   "Incorrect number of parameters in field \"Cell\""},
        TMalformed{"[Common]\nColsCount=3\nRowsCount=2\n[Cell(2:1)]\nBounds=0,0,4\n",
                   "Incorrect number of parameters in field \"Bounds\" in [Cell(2:1)]"},
        TMalformed{"[ACTION-help]\nBtnTextureHoverBounds=0,0,8\n",
                   "Bounds should contains 4 values. For example: BtnTextureNormalBounds=0,0,20,20. But ZEL found "
                   "only 3 values."}));

TEST(NavActions, ButtonsGiveTheirActions) {
  // HOME maps to going to slide 1 with no further data. The comparison covers the whole
  // TZelActionInfo.
  EXPECT_EQ(NavButtonAction(u"HOME"), (TZelActionInfo{TActionKind::GoToSlide, 1, {}}));
  EXPECT_EQ(NavButtonAction(u"backward").kind, TActionKind::PrevSlide);
  EXPECT_EQ(NavButtonAction(u"forward").kind, TActionKind::NextSlide);
  EXPECT_EQ(NavButtonAction(u"pause").kind, TActionKind::Pause);
  EXPECT_EQ(NavButtonAction(u"print").kind, TActionKind::Print);
  EXPECT_EQ(NavButtonAction(u"help").kind, TActionKind::Help);
  EXPECT_EQ(NavButtonAction(u"exit").kind, TActionKind::Exit);
  // A name with no action gives an empty TZelActionInfo rather than an error.
  EXPECT_TRUE(NavButtonAction(u"zoom").Empty());
}

// With no name, an event over the panel still yields PanelTaken. An event elsewhere yields
// nothing, and a name always yields its own action.
TEST(NavActions, AnEventOverThePanelWithoutAnActionIsTaken) {
  EXPECT_EQ(NavEventResult(std::nullopt, true).kind, TActionKind::PanelTaken);
  // The numeric value of PanelTaken is fixed at 20, so renumbering TActionKind fails here.
  EXPECT_EQ(static_cast<int>(TActionKind::PanelTaken), 20);
  EXPECT_TRUE(NavEventResult(std::nullopt, false).Empty());
  EXPECT_EQ(NavEventResult(TString(u"forward"), true).kind, TActionKind::NextSlide);
}

}  // namespace
}  // namespace zel
