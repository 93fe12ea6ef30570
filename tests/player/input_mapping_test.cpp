// The input mapping: key bindings, mouse actions, screen-saver exits, the
// mouse-move detector and the translation of SDL's keys, modifiers and
// buttons.
#include <gtest/gtest.h>

#include <SDL.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/clock.h"
#include "ini/ini_document.h"
#include "platform/key_names.h"
#include "platform/sdl/sdl_keys.h"
#include "player/input_mapping.h"
#include "player/mouse_move_detector.h"
#include "show/show_project_support.h"

namespace zel {
namespace {

using show_testing::ParseProject;
using Kind = TInputActionKind;
namespace mod = input_modifier;
namespace vk = virtual_key;

// Shorthand for the press event, which is also KeyKind's default type.
constexpr auto kPress = TKeyEvent::Pressed;

// A mapping made from the given lines of the main section; it keeps its
// document alive.
struct TMappingOfShow {
  // Members are destroyed in reverse order, so the mapping goes before the document it was built
  // from.
  std::unique_ptr<TIniFile> document;
  std::unique_ptr<TInputMappingClass> mapping;

  // The given lines get a "[main]" header before parsing, so callers pass only keys such as
  // "opt_ssaver=1\n".
  explicit TMappingOfShow(const std::string& mainLines) : document(ParseProject("[main]\n" + mainLines)) {
    const TIniSection* main = document->FindSection(u"main");
    EXPECT_NE(main, nullptr);
    mapping = std::make_unique<TInputMappingClass>(*main);
  }
  // Lets tests call the mapping's own methods, as in show->KeyAction(...).
  TInputMappingClass* operator->() const { return mapping.get(); }
  // KeyKind and MouseKind keep only the action's kind and drop its number. Tests that need the
  // number call KeyAction or LookUpMouse directly.
  Kind KeyKind(uint32_t modifiers, int32_t key, TKeyEvent type = kPress, bool repeat = false) const {
    return mapping->KeyAction(modifiers, key, type, repeat).kind;
  }
  Kind MouseKind(uint32_t modifiers, int32_t x, int32_t y, TMouseEvent type, TMouseButton button) const {
    return mapping->LookUpMouse(modifiers, x, y, type, button).kind;
  }
};

// ---------------------------------------------------------------------------
// Keys

TEST(InputMappingKeys, StandardBindingsOfADefaultShow) {
  // An empty main section gives the default bindings.
  const TMappingOfShow show("");
  const std::map<int32_t, Kind> expected = {
      // clang-format off
      {vk::kEscape, Kind::Exit},        {vk::kSpace, Kind::Pause},           {vk::kPause, Kind::Pause},
      {vk::kMediaPlayPause, Kind::Pause}, {vk::kMediaStop, Kind::Stop},        {vk::kLeft, Kind::PrevSlide},
      {vk::kPageUp, Kind::PrevSlide},   {vk::kBrowserBack, Kind::PrevSlide}, {vk::kMediaPrevTrack, Kind::PrevSlide},
      {vk::kRight, Kind::NextSlide},    {vk::kPageDown, Kind::NextSlide},    {vk::kBrowserForward, Kind::NextSlide},
      {vk::kMediaNextTrack, Kind::NextSlide}, {vk::kHome, Kind::GoToSlide},  {vk::kEnd, Kind::GoToSlide},
      // clang-format on
      {vk::kF1, Kind::Help},
  };
  // Every code below kKeyCount is checked, not just the sixteen expected ones. A stray binding on
  // any other key fails here, with its code in the message.
  for (int32_t key = 0; key < TInputMappingClass::kKeyCount; ++key) {
    const auto found = expected.find(key);
    const Kind want = found == expected.end() ? Kind::None : found->second;
    EXPECT_EQ(show.KeyKind(0, key), want) << "key " << key;
  }
  // Home carries slide number 0.
  EXPECT_EQ(show->KeyAction(0, vk::kHome, kPress).number, 0);
  EXPECT_TRUE(show->NavigationKeys());
  EXPECT_FALSE(show->ScreenSaver());
}

TEST(InputMappingKeys, ShiftAltOrCtrlBlockTheStandardKeysButTheWindowsKeyDoesNot) {
  const TMappingOfShow show("");
  EXPECT_EQ(show.KeyKind(mod::kShift, vk::kRight), Kind::None);
  EXPECT_EQ(show.KeyKind(mod::kAlt, vk::kLeft), Kind::None);
  EXPECT_EQ(show.KeyKind(mod::kCtrl, vk::kEscape), Kind::None);
  // The Windows bit is set, yet Right still advances, so that bit is not among the ones the
  // standard bindings compare.
  EXPECT_EQ(show.KeyKind(mod::kWindows, vk::kRight), Kind::NextSlide);
  // Mouse buttons held do not count either.
  EXPECT_EQ(show.KeyKind(mod::kLeftButton, vk::kRight), Kind::NextSlide);
}

// Ctrl must be set and Shift and Alt clear. Plain P has no binding at all.
TEST(InputMappingKeys, CtrlPPausesOnlyWithCtrlAlone) {
  const TMappingOfShow show("");
  EXPECT_EQ(show.KeyKind(mod::kCtrl, vk::kP), Kind::Pause);
  EXPECT_EQ(show.KeyKind(mod::kCtrl | mod::kShift, vk::kP), Kind::None);
  EXPECT_EQ(show.KeyKind(mod::kCtrl | mod::kAlt, vk::kP), Kind::None);
  EXPECT_EQ(show.KeyKind(0, vk::kP), Kind::None);
  EXPECT_EQ(show.KeyKind(mod::kCtrl | mod::kWindows, vk::kP), Kind::Pause);
}

// Only fresh presses of codes in the table act. A release, a repeat or an out-of-range code gives
// None.
TEST(InputMappingKeys, ReleasesRepeatsAndCodesOutOfRangeGiveNothing) {
  const TMappingOfShow show("");
  EXPECT_EQ(show.KeyKind(0, vk::kRight, TKeyEvent::Released), Kind::None);
  EXPECT_EQ(show.KeyKind(0, vk::kRight, kPress, true), Kind::None);
  // On a repeat, LookUpKey returns no binding at all rather than a binding whose action is None.
  EXPECT_EQ(show->LookUpKey(0, vk::kEscape, kPress, true), nullptr);
  EXPECT_EQ(show.KeyKind(0, 256), Kind::None);
  // kRight + 256 has the same low byte as kRight, yet it gives None, so codes are not folded into
  // the table's range.
  EXPECT_EQ(show.KeyKind(0, vk::kRight + 256), Kind::None);
  EXPECT_EQ(show.KeyKind(0, -1), Kind::None);
  // A code past the table has no chain, rather than one read beyond it.
  EXPECT_EQ(show->Chain(256), nullptr);
}

// With mask Shift|Alt|Ctrl and value Ctrl, masking Ctrl+Windows leaves Ctrl and matches. Masking
// Ctrl+Shift leaves Ctrl|Shift and does not. This agrees with the Ctrl+P test.
TEST(InputMappingKeys, TheBindingCarriesItsMaskValueAndType) {
  const TMappingOfShow show("");
  const TKeyMap* ctrlP = show->LookUpKey(mod::kCtrl, vk::kP, kPress);
  ASSERT_NE(ctrlP, nullptr);
  EXPECT_EQ(ctrlP->Mask(), mod::kShift | mod::kAlt | mod::kCtrl);
  EXPECT_EQ(ctrlP->Value(), mod::kCtrl);
  EXPECT_EQ(ctrlP->EventType(), kPress);
  // P has a single binding: Next() ends the chain, and Chain(kP) returns that same binding as its
  // head.
  EXPECT_EQ(ctrlP->Next(), nullptr);
  EXPECT_EQ(show->Chain(vk::kP), ctrlP);
}

// The End key's slide number is read from opt_slidescount.
TEST(InputMappingKeys, EndGoesToTheSlideCountOption) {
  EXPECT_EQ(TMappingOfShow("opt_slidescount=7\n")->KeyAction(0, vk::kEnd, kPress),
            (TInputAction{Kind::GoToSlide, 7, {}}));
  // Without the option the number is 0, which lands on the first slide;
  // such a project has no slides in its order anyway.
  EXPECT_EQ(TMappingOfShow("")->KeyAction(0, vk::kEnd, kPress), (TInputAction{Kind::GoToSlide, 0, {}}));
}

// opt_lockf1=1 removes only F1's Help. The value 0 leaves Help bound.
TEST(InputMappingKeys, LockedF1IsIgnored) {
  const TMappingOfShow locked("opt_lockf1=1\n");
  EXPECT_EQ(locked.KeyKind(0, vk::kF1), Kind::None);
  EXPECT_EQ(locked.KeyKind(0, vk::kEscape), Kind::Exit);
  EXPECT_EQ(locked.KeyKind(0, vk::kRight), Kind::NextSlide);
  EXPECT_EQ(TMappingOfShow("opt_lockf1=0\n").KeyKind(0, vk::kF1), Kind::Help);
}

// opt_synchpermitcontrol=0 drops every navigation binding, Ctrl+P included. Escape and F1 keep
// theirs.
TEST(InputMappingKeys, WithoutNavigationKeysOnlyEscapeAndF1Remain) {
  const TMappingOfShow show("opt_synchpermitcontrol=0\n");
  EXPECT_FALSE(show->NavigationKeys());
  for (const int32_t key : {vk::kSpace, vk::kPause, vk::kLeft, vk::kRight, vk::kPageUp, vk::kPageDown, vk::kHome,
                            vk::kEnd, vk::kMediaStop, vk::kMediaPlayPause, vk::kBrowserForward}) {
    EXPECT_EQ(show.KeyKind(0, key), Kind::None) << "key " << key;
  }
  EXPECT_EQ(show.KeyKind(mod::kCtrl, vk::kP), Kind::None);
  EXPECT_EQ(show.KeyKind(0, vk::kEscape), Kind::Exit);
  EXPECT_EQ(show.KeyKind(0, vk::kF1), Kind::Help);
}

// With navigation keys on, EndsWait is false for every code in the table's range. With them off,
// it is true for exactly the seven keys in the set.
TEST(InputMappingKeys, WaitEndingKeysWorkOnlyWithoutNavigationKeys) {
  const std::set<int32_t> ending = {vk::kPause,          vk::kSpace,          vk::kPageDown,      vk::kRight,
                                    vk::kBrowserForward, vk::kMediaNextTrack, vk::kMediaPlayPause};
  const TMappingOfShow off("opt_synchpermitcontrol=0\n");
  const TMappingOfShow on("");
  for (int32_t key = 0; key < TInputMappingClass::kKeyCount; ++key) {
    EXPECT_EQ(off->EndsWait(key), ending.count(key) == 1) << "key " << key;
    EXPECT_FALSE(on->EndsWait(key)) << "key " << key;
  }
  // A repeat never ends a wait, even on Right.
  EXPECT_FALSE(off->EndsWait(vk::kRight, true));
}

// With opt_ssaver=1, any key event exits, whatever its modifiers, type or repeat flag. Code 300
// lies outside the table yet exits, unlike an out-of-range code in a normal show.
TEST(InputMappingKeys, ScreenSaverExitsOnEveryKeyEvent) {
  const TMappingOfShow show("opt_ssaver=1\n");
  EXPECT_TRUE(show->ScreenSaver());
  EXPECT_EQ(show.KeyKind(0, 0x41), Kind::Exit);
  EXPECT_EQ(show.KeyKind(mod::kShift, vk::kRight), Kind::Exit);
  EXPECT_EQ(show.KeyKind(0, 0x41, TKeyEvent::Released), Kind::Exit);
  EXPECT_EQ(show.KeyKind(0, 300), Kind::Exit);
  EXPECT_EQ(show.KeyKind(0, 0x41, kPress, true), Kind::Exit);
}

// ---------------------------------------------------------------------------
// Mouse

TEST(InputMappingMouse, OptionNamesAreComparedExactly) {
  // The option text is compared exactly, case and punctuation included. So "next slide" and "Prev
  // slide" (no period) give None, as does an empty text.
  EXPECT_EQ(MouseOptionAction(u"Exit").kind, Kind::Exit);
  EXPECT_EQ(MouseOptionAction(u"Next slide").kind, Kind::NextSlide);
  EXPECT_EQ(MouseOptionAction(u"Prev. slide").kind, Kind::PrevSlide);
  EXPECT_EQ(MouseOptionAction(u"Help").kind, Kind::Help);
  EXPECT_EQ(MouseOptionAction(u"Pause").kind, Kind::Pause);
  // "Go to first" becomes GoToSlide with number 0.
  EXPECT_EQ(MouseOptionAction(u"Go to first"), (TInputAction{Kind::GoToSlide, 0, {}}));
  EXPECT_EQ(MouseOptionAction(u"next slide").kind, Kind::None);
  EXPECT_EQ(MouseOptionAction(u"Prev slide").kind, Kind::None);
  EXPECT_EQ(MouseOptionAction(u"").kind, Kind::None);
}

// The press passes kLeftButton in its modifiers, as the SDL translation does for a press. Only the
// left button's release triggers the option.
TEST(InputMappingMouse, LeftButtonActsOnReleaseOnly) {
  const TMappingOfShow show("opt_leftmouse=Next slide\n");
  EXPECT_EQ(show.MouseKind(mod::kLeftButton, 10, 10, TMouseEvent::Press, TMouseButton::Left), Kind::None);
  EXPECT_EQ(show.MouseKind(0, 10, 10, TMouseEvent::Release, TMouseButton::Left), Kind::NextSlide);
  EXPECT_EQ(show.MouseKind(0, 10, 10, TMouseEvent::DoubleClick, TMouseButton::Left), Kind::None);
  EXPECT_EQ(show.MouseKind(0, 10, 10, TMouseEvent::Release, TMouseButton::Right), Kind::None);
  EXPECT_EQ(show.MouseKind(0, 10, 10, TMouseEvent::Move, TMouseButton::None), Kind::None);
}

// The double-click option answers the left button only. An option left out gives None through its
// accessor.
TEST(InputMappingMouse, RightButtonAndDoubleClickHaveTheirOwnOptions) {
  const TMappingOfShow show("opt_rightmouse=Prev. slide\nopt_dblclick=Go to first\n");
  EXPECT_EQ(show.MouseKind(0, 0, 0, TMouseEvent::Release, TMouseButton::Right), Kind::PrevSlide);
  EXPECT_EQ(show.MouseKind(mod::kRightButton, 0, 0, TMouseEvent::Press, TMouseButton::Right), Kind::None);
  EXPECT_EQ(show.MouseKind(0, 0, 0, TMouseEvent::DoubleClick, TMouseButton::Left), Kind::GoToSlide);
  EXPECT_EQ(show.MouseKind(0, 0, 0, TMouseEvent::DoubleClick, TMouseButton::Right), Kind::None);
  EXPECT_EQ(show.MouseKind(0, 0, 0, TMouseEvent::Release, TMouseButton::Left), Kind::None);
  EXPECT_EQ(show.MouseKind(0, 0, 0, TMouseEvent::Release, TMouseButton::Middle), Kind::None);
  EXPECT_EQ(show->RightMouseAction().kind, Kind::PrevSlide);
  EXPECT_EQ(show->DoubleClickAction().kind, Kind::GoToSlide);
  EXPECT_EQ(show->LeftMouseAction().kind, Kind::None);
}

TEST(InputMappingMouse, ScreenSaverExitsOnClicksHeldKeysAndMovement) {
  const TMappingOfShow show("opt_ssaver=1\nopt_leftmouse=Pause\n");
  ASSERT_NE(show->MoveDetector(), nullptr);
  // In a screen saver, Exit replaces the configured Pause for a left press. A move with Shift held
  // exits at once.
  EXPECT_EQ(show.MouseKind(mod::kLeftButton, 100, 100, TMouseEvent::Press, TMouseButton::Left), Kind::Exit);
  EXPECT_EQ(show.MouseKind(mod::kShift, 100, 100, TMouseEvent::Move, TMouseButton::None), Kind::Exit);

  // With nothing held, movement exits only once the detector records it as a movement.
  const TMappingOfShow moving("opt_ssaver=1\n");
  // The first event only records where the pointer is.
  EXPECT_EQ(moving.MouseKind(0, 500, 500, TMouseEvent::Move, TMouseButton::None), Kind::None);
  // 503,502 is 3 + 2 = 5 pixels from 500,500, which is not more than five. 503,503 is 6, so it
  // exits.
  EXPECT_EQ(moving.MouseKind(0, 503, 502, TMouseEvent::Move, TMouseButton::None), Kind::None);
  EXPECT_EQ(moving.MouseKind(0, 503, 503, TMouseEvent::Move, TMouseButton::None), Kind::Exit);
}

// opt_exitonmove=1 builds the detector without making the show a screen saver.
TEST(InputMappingMouse, ExitOnMoveWorksOutsideScreenSavers) {
  const TMappingOfShow show("opt_exitonmove=1\nopt_leftmouse=Next slide\n");
  ASSERT_NE(show->MoveDetector(), nullptr);
  EXPECT_FALSE(show->ScreenSaver());
  // Held buttons alone do not end such a show.
  EXPECT_EQ(show.MouseKind(mod::kLeftButton, 10, 10, TMouseEvent::Press, TMouseButton::Left), Kind::None);
  EXPECT_EQ(show.MouseKind(0, 12, 12, TMouseEvent::Release, TMouseButton::Left), Kind::NextSlide);
  // The move to 20,12 is more than five pixels from both earlier points, so it exits.
  EXPECT_EQ(show.MouseKind(0, 20, 12, TMouseEvent::Move, TMouseButton::None), Kind::Exit);
}

// Without opt_ssaver or opt_exitonmove there is no detector, and a move of any size gives None.
TEST(InputMappingMouse, WithoutDetectorMovementMeansNothing) {
  const TMappingOfShow show("");
  EXPECT_EQ(show->MoveDetector(), nullptr);
  EXPECT_EQ(show.MouseKind(0, 0, 0, TMouseEvent::Move, TMouseButton::None), Kind::None);
  EXPECT_EQ(show.MouseKind(0, 900, 900, TMouseEvent::Move, TMouseButton::None), Kind::None);
}

// ---------------------------------------------------------------------------
// Mouse-move detector

TEST(MouseMoveDetector, RecordsMovementsOfMoreThanFivePixels) {
  // The argument is the idle interval in the clock's units. The first Record only sets the start
  // point and returns false.
  TMouseMoveDetector detector(1000);
  EXPECT_FALSE(detector.Record(100, 100));
  EXPECT_EQ(detector.RecordedCount(), 1);
  // Distance is the sum of the axis differences: |2| + |-3| = 5, not more than five.
  EXPECT_FALSE(detector.Record(102, 97));  // 2 + 3
  // Distances count from the last recorded position, not the last seen one.
  EXPECT_FALSE(detector.Record(104, 100));
  // 106,100 is 6 from the recorded 100,100, though only 2 from the last seen 104,100. It is
  // recorded, and the count becomes 2.
  EXPECT_TRUE(detector.Record(106, 100));
  EXPECT_EQ(detector.RecordedCount(), 2);
  EXPECT_EQ(detector.LastX(), 106);
  EXPECT_EQ(detector.LastY(), 100);
  // Going back to 100,100 is 6 from 106,100, so it counts too.
  EXPECT_TRUE(detector.Record(100, 100));
}

// Idle turns true only once strictly more than the interval has passed since construction: 1000
// ticks is not enough, 1001 is.
TEST(MouseMoveDetector, ReportsIdleAfterTheInterval) {
  TVirtualClock clock(5000);
  TClockOverride use(clock);
  TMouseMoveDetector detector(1000);
  EXPECT_FALSE(detector.Idle());
  clock.Advance(1000);
  EXPECT_FALSE(detector.Idle());
  clock.Advance(1);
  EXPECT_TRUE(detector.Idle());
  detector.Record(0, 0);
  // A 50-pixel move then restarts the idle time.
  EXPECT_TRUE(detector.Idle());  // the first position is no movement
  detector.Record(50, 0);
  EXPECT_FALSE(detector.Idle());
}

// SetIdle(true) forces idle, and reading Idle does not clear it. SetIdle(false) restarts the
// interval from now, so idle comes back after 1001 more ticks.
TEST(MouseMoveDetector, SetIdleForcesOrRestartsTheIdleTime) {
  TVirtualClock clock(0);
  TClockOverride use(clock);
  TMouseMoveDetector detector(1000);
  detector.SetIdle(true);
  EXPECT_TRUE(detector.Idle());
  EXPECT_TRUE(detector.Idle());
  clock.Advance(5000);
  detector.SetIdle(false);
  EXPECT_FALSE(detector.Idle());
  clock.Advance(1000);
  EXPECT_FALSE(detector.Idle());
  clock.Advance(1);
  EXPECT_TRUE(detector.Idle());
  // A movement ends a forced idle.
  detector.SetIdle(true);
  // This first Record only sets the start. The 10-pixel move after it is the movement that ends
  // the forced idle.
  detector.Record(0, 0);
  detector.Record(10, 0);
  EXPECT_FALSE(detector.Idle());
}

// ---------------------------------------------------------------------------
// SDL translation

// Every key the table should know, by SDL's name for it, with its
// virtual-key code.
std::vector<std::pair<std::string, int32_t>> ExpectedKeys() {
  std::vector<std::pair<std::string, int32_t>> keys;
  // Letters, digits, keypad digits and F keys sit at fixed offsets from a base. For example, "F1"
  // gets 0x6F + 1 = 0x70 and "Keypad 3" gets 0x63.
  for (int i = 0; i < 26; ++i) keys.emplace_back(std::string(1, static_cast<char>('A' + i)), 0x41 + i);
  for (int i = 0; i < 10; ++i) keys.emplace_back(std::string(1, static_cast<char>('0' + i)), 0x30 + i);
  for (int i = 0; i < 10; ++i) keys.emplace_back("Keypad " + std::to_string(i), 0x60 + i);
  for (int i = 1; i <= 24; ++i) keys.emplace_back("F" + std::to_string(i), 0x6F + i);
  // Left and right Shift, Ctrl and Alt share one code each, and Keypad Enter shares Return's. Left
  // and Right GUI differ.
  const std::vector<std::pair<std::string, int32_t>> named = {
      // clang-format off
      {"Backspace", 0x08},   {"Tab", 0x09},          {"Clear", 0x0C},        {"Return", 0x0D},
      {"Keypad Enter", 0x0D}, {"Pause", 0x13},       {"Escape", 0x1B},       {"Space", 0x20},
      {"PageUp", 0x21},      {"PageDown", 0x22},     {"End", 0x23},          {"Home", 0x24},
      {"Left", 0x25},        {"Up", 0x26},           {"Right", 0x27},        {"Down", 0x28},
      {"Select", 0x29},      {"Execute", 0x2B},      {"PrintScreen", 0x2C},  {"Insert", 0x2D},
      {"Delete", 0x2E},      {"Help", 0x2F},         {"Left Shift", 0x10},   {"Right Shift", 0x10},
      {"Left Ctrl", 0x11},   {"Right Ctrl", 0x11},   {"Left Alt", 0x12},     {"Right Alt", 0x12},
      {"CapsLock", 0x14},    {"Left GUI", 0x5B},     {"Right GUI", 0x5C},    {"Application", 0x5D},
      {"Sleep", 0x5F},       {"Numlock", 0x90},      {"ScrollLock", 0x91},   {"Keypad *", 0x6A},
      {"Keypad +", 0x6B},    {"Keypad -", 0x6D},     {"Keypad .", 0x6E},     {"Keypad /", 0x6F},
      {"AC Back", 0xA6},     {"AC Forward", 0xA7},   {"AC Refresh", 0xA8},   {"AC Stop", 0xA9},
      {"AC Search", 0xAA},   {"AC Bookmarks", 0xAB}, {"AC Home", 0xAC},      {"AudioMute", 0xAD},
      {"VolumeDown", 0xAE},  {"VolumeUp", 0xAF},     {"AudioNext", 0xB0},    {"AudioPrev", 0xB1},
      {"AudioStop", 0xB2},   {"AudioPlay", 0xB3},    {"Mail", 0xB4},         {"MediaSelect", 0xB5},
      {";", 0xBA},           {"=", 0xBB},            {",", 0xBC},            {"-", 0xBD},
      {".", 0xBE},           {"/", 0xBF},            {"`", 0xC0},            {"[", 0xDB},
      {"\\", 0xDC},          {"]", 0xDD},            {"'", 0xDE},
      // clang-format on
  };
  keys.insert(keys.end(), named.begin(), named.end());
  return keys;
}

// Each expected name must be known to SDL and give its code both by name and by SDL keycode.
TEST(SdlKeyTranslation, EveryTableEntryHasItsVirtualKey) {
  std::set<int32_t> expectedSdlKeys;
  for (const auto& [name, virtualKey] : ExpectedKeys()) {
    const SDL_Keycode sdlKey = SDL_GetKeyFromName(name.c_str());
    ASSERT_NE(sdlKey, SDLK_UNKNOWN) << name;
    // insert reports false when that SDL key is already in the set, which catches two names for
    // one key.
    EXPECT_TRUE(expectedSdlKeys.insert(sdlKey).second) << name << " named twice";
    EXPECT_EQ(VirtualKeyFromKeyName(name), virtualKey) << name;
    EXPECT_EQ(VirtualKeyFromSdl(sdlKey), virtualKey) << name;
  }
  // Nothing in the table goes untested, and no SDL key appears twice.
  std::set<int32_t> tableKeys;
  for (const TSdlKeyEntry& entry : SdlKeyTable()) {
    EXPECT_TRUE(tableKeys.insert(entry.sdlKey).second) << SDL_GetKeyName(entry.sdlKey) << " twice";
  }
  // Equal sets mean the table holds exactly the tested keys, with none extra.
  EXPECT_EQ(tableKeys, expectedSdlKeys);
}

// Name lookup ignores case. An unknown name, an empty one, or a key SDL knows but the table lacks
// all give nullopt.
TEST(SdlKeyTranslation, NamesAreCaseInsensitiveAndUnknownNamesGiveNothing) {
  EXPECT_EQ(VirtualKeyFromKeyName("a"), 0x41);
  EXPECT_EQ(VirtualKeyFromKeyName("pagedown"), 0x22);
  EXPECT_EQ(VirtualKeyFromKeyName("NoSuchKey"), std::nullopt);
  EXPECT_EQ(VirtualKeyFromKeyName(""), std::nullopt);
  // SDL knows the key, but it has no virtual-key code here.
  EXPECT_EQ(VirtualKeyFromKeyName("Calculator"), std::nullopt);
}

// Caps, Num, Scroll and Mode never reach the modifier bits. So a lock key left on does not change
// any binding, as the two mapping checks below show.
TEST(SdlKeyTranslation, LockKeysNeverCountAsModifiers) {
  EXPECT_EQ(ModifiersFromSdl(KMOD_CAPS, 0), 0u);
  EXPECT_EQ(ModifiersFromSdl(KMOD_NUM, 0), 0u);
  EXPECT_EQ(ModifiersFromSdl(KMOD_CAPS | KMOD_NUM | KMOD_SCROLL | KMOD_MODE, 0), 0u);
  EXPECT_EQ(ModifiersFromSdl(KMOD_LCTRL | KMOD_CAPS | KMOD_NUM, 0), mod::kCtrl);
  // With Caps Lock on, Right still advances and Ctrl+P still pauses.
  const TMappingOfShow show("");
  EXPECT_EQ(show.KeyKind(ModifiersFromSdl(KMOD_CAPS | KMOD_NUM, 0), vk::kRight), Kind::NextSlide);
  EXPECT_EQ(show.KeyKind(ModifiersFromSdl(KMOD_RCTRL | KMOD_CAPS, 0), vk::kP), Kind::Pause);
}

// Left and right variants fold into one bit. Of SDL's button mask, only left, right and middle map
// to bits, and X1 maps to neither a bit nor a button.
TEST(SdlKeyTranslation, ModifierAndButtonBits) {
  EXPECT_EQ(ModifiersFromSdl(KMOD_LSHIFT, 0), mod::kShift);
  EXPECT_EQ(ModifiersFromSdl(KMOD_RSHIFT, 0), mod::kShift);
  EXPECT_EQ(ModifiersFromSdl(KMOD_RALT, 0), mod::kAlt);
  EXPECT_EQ(ModifiersFromSdl(KMOD_LGUI, 0), mod::kWindows);
  EXPECT_EQ(ModifiersFromSdl(KMOD_RCTRL | KMOD_LALT, 0), mod::kCtrl | mod::kAlt);
  EXPECT_EQ(ModifiersFromSdl(0, SDL_BUTTON_LMASK), mod::kLeftButton);
  EXPECT_EQ(ModifiersFromSdl(0, SDL_BUTTON_RMASK), mod::kRightButton);
  EXPECT_EQ(ModifiersFromSdl(0, SDL_BUTTON_MMASK), mod::kMiddleButton);
  EXPECT_EQ(ModifiersFromSdl(0, SDL_BUTTON_X1MASK), 0u);
  EXPECT_EQ(MouseButtonFromSdl(SDL_BUTTON_LEFT), TMouseButton::Left);
  EXPECT_EQ(MouseButtonFromSdl(SDL_BUTTON_RIGHT), TMouseButton::Right);
  EXPECT_EQ(MouseButtonFromSdl(SDL_BUTTON_MIDDLE), TMouseButton::Middle);
  EXPECT_EQ(MouseButtonFromSdl(SDL_BUTTON_X1), TMouseButton::None);
}

// Builds a keyboard event with only type, key, modifiers and repeat set; every other field is
// zero.
SDL_KeyboardEvent KeyEvent(uint32_t type, SDL_Keycode key, uint16_t mod, uint8_t repeat) {
  SDL_KeyboardEvent event{};
  event.type = type;
  event.keysym.sym = key;
  event.keysym.mod = mod;
  event.repeat = repeat;
  return event;
}

TEST(SdlKeyTranslation, KeyEventsAndRepeats) {
  // The repeat flag 1 carries through as repeat, and Caps is dropped from the modifiers.
  const auto held = KeyInputFromSdl(KeyEvent(SDL_KEYDOWN, SDLK_RIGHT, KMOD_CAPS, 1));
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->virtualKey, vk::kRight);
  EXPECT_EQ(held->modifiers, 0u);
  EXPECT_EQ(held->type, TKeyEvent::Pressed);
  EXPECT_TRUE(held->repeat);
  const TMappingOfShow show("");
  // Holding the key advances once, not once per repeat.
  EXPECT_EQ(show.KeyKind(held->modifiers, held->virtualKey, held->type, held->repeat), Kind::None);
  const auto first = KeyInputFromSdl(KeyEvent(SDL_KEYDOWN, SDLK_RIGHT, KMOD_NONE, 0));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(show.KeyKind(first->modifiers, first->virtualKey, first->type, first->repeat), Kind::NextSlide);

  const auto released = KeyInputFromSdl(KeyEvent(SDL_KEYUP, SDLK_p, KMOD_LCTRL, 0));
  ASSERT_TRUE(released.has_value());
  EXPECT_EQ(released->type, TKeyEvent::Released);
  EXPECT_EQ(released->modifiers, mod::kCtrl);
  // A key missing from the table gives no input at all.
  EXPECT_FALSE(KeyInputFromSdl(KeyEvent(SDL_KEYDOWN, SDLK_CALCULATOR, 0, 0)).has_value());
}

// A fixed position of 40,30 lets the tests check that coordinates pass through.
SDL_MouseButtonEvent ButtonEvent(uint32_t type, uint8_t button, uint8_t clicks) {
  SDL_MouseButtonEvent event{};
  event.type = type;
  event.button = button;
  event.clicks = clicks;
  event.x = 40;
  event.y = 30;
  return event;
}

TEST(SdlKeyTranslation, MouseButtonEvents) {
  // A press holds its own button even when SDL's mask lags behind.
  const auto press = MouseInputsFromSdl(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1), KMOD_SHIFT, 0);
  ASSERT_EQ(press.size(), 1u);
  EXPECT_EQ(press[0].type, TMouseEvent::Press);
  EXPECT_EQ(press[0].button, TMouseButton::Left);
  EXPECT_EQ(press[0].modifiers, mod::kLeftButton | mod::kShift);
  EXPECT_EQ(press[0].x, 40);
  EXPECT_EQ(press[0].y, 30);
  // A release no longer holds it.
  const auto release =
      MouseInputsFromSdl(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1), 0, SDL_BUTTON_RMASK | SDL_BUTTON_LMASK);
  ASSERT_EQ(release.size(), 1u);
  EXPECT_EQ(release[0].type, TMouseEvent::Release);
  EXPECT_EQ(release[0].button, TMouseButton::Right);
  EXPECT_EQ(release[0].modifiers, mod::kLeftButton);
  // The second click comes as a press and then a double click.
  const auto second = MouseInputsFromSdl(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2), 0, SDL_BUTTON_LMASK);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].type, TMouseEvent::Press);
  EXPECT_EQ(second[1].type, TMouseEvent::DoubleClick);
  EXPECT_EQ(second[1].button, TMouseButton::Left);
  EXPECT_EQ(MouseInputsFromSdl(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3), 0, 0).size(), 1u);
  EXPECT_EQ(MouseInputsFromSdl(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 2), 0, 0).size(), 1u);
}

// Motion takes its held buttons from the event's own state and drops NumLock. Negative coordinates
// pass through unchanged.
TEST(SdlKeyTranslation, MouseMotionCarriesHeldButtons) {
  SDL_MouseMotionEvent event{};
  event.type = SDL_MOUSEMOTION;
  event.state = SDL_BUTTON_MMASK;
  event.x = -3;
  event.y = 7;
  const TMouseInput input = MouseInputFromSdl(event, KMOD_NUM | KMOD_LALT);
  EXPECT_EQ(input.type, TMouseEvent::Move);
  EXPECT_EQ(input.button, TMouseButton::None);
  EXPECT_EQ(input.modifiers, mod::kMiddleButton | mod::kAlt);
  EXPECT_EQ(input.x, -3);
  EXPECT_EQ(input.y, 7);
}

}  // namespace
}  // namespace zel
