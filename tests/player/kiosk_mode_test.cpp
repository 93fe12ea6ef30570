// Kiosk play: the switch, the options a show is played with, the input
// mapping without the player's Escape, and no program started unless
// "--allow-programs" says so.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ini/ini_document.h"
#include "player/input_mapping.h"
#include "player/kiosk_mode.h"
#include "player/program_policy.h"
#include "show/show_project_support.h"
#include "show/zel_source.h"

namespace zel {
namespace {

using show_testing::ParseProject;

// The switch is removed wherever it stands and the other arguments keep their order; a second call
// finds nothing left and returns false.
TEST(KioskMode, TheSwitchIsTakenOutOfTheArguments) {
  std::vector<std::string> arguments{"-filename", "a.zel", "--kiosk", "-display", "2"};
  EXPECT_TRUE(TakeKioskSwitch(arguments));
  EXPECT_EQ(arguments, (std::vector<std::string>{"-filename", "a.zel", "-display", "2"}));
  EXPECT_FALSE(TakeKioskSwitch(arguments));
}

TEST(KioskMode, AWindowedShowThatStopsPlaysFullScreenOverAndOverWithoutACursor) {
  std::unique_ptr<TIniFile> project = ParseProject(
      "[Main]\nopt_slidescount=2\nopt_synchpos1=1000\nopt_synchpos2=2000\nopt_scr_full=0\nopt_repeat=close\n"
      "opt_hidecursor=0\nopt_pausewheninactive=1\nopt_scr_caption=Hall\n[Slide1]\n[Slide2]\n");
  // Kiosk options overwrite only the keys that matter here: full screen and hidden cursor are
  // forced to 1 even though the show set them to 0.
  ApplyKioskOptions(*project);
  // The section was written as "[Main]" and is found as "main", so the lookup here does not depend
  // on case.
  const TIniSection& main = *project->FindSection(u"main");
  EXPECT_EQ(main.ReadInteger(u"opt_scr_full", 0), 1);
  EXPECT_EQ(main.ReadInteger(u"opt_hidecursor", 0), 1);
  // What the show's own options say otherwise stays.
  EXPECT_EQ(main.ReadString(u"opt_scr_caption", u""), u"Hall");
  // The repeat and pause rules are read back through the source rather than from the section:
  // "close" has become Repeat and the inactive pause is off.
  TZelSource source(nullptr, false, project.release(), true, u"zelplayer");
  EXPECT_EQ(source.RepeatMode(), TRepeatMode::Repeat);
  EXPECT_FALSE(source.PauseWhenInactive());
}

TEST(KioskMode, EscapeIsNotThePlayersWayOutButTheShowsKeysStay) {
  std::unique_ptr<TIniFile> project = ParseProject("[main]\nopt_slidescount=3\nopt_leftmouse=Exit\n");
  const TIniSection& main = *project->FindSection(u"main");
  const TInputMappingClass player(main);
  // With false the mapping leaves out only the player's Escape binding. The show's own button
  // actions and the standard arrow keys are kept.
  const TInputMappingClass kiosk(main, false);
  EXPECT_EQ(player.KeyAction(0, virtual_key::kEscape, TKeyEvent::Pressed).kind, TActionKind::Exit);
  EXPECT_TRUE(kiosk.KeyAction(0, virtual_key::kEscape, TKeyEvent::Pressed).Empty());
  EXPECT_EQ(kiosk.KeyAction(0, virtual_key::kRight, TKeyEvent::Pressed).kind, TActionKind::NextSlide);
  EXPECT_EQ(kiosk.LeftMouseAction().kind, TActionKind::Exit);
}

TEST(KioskMode, NothingStartsWithoutAllowProgramsAndNobodyIsAsked) {
  // With no policy given and a kiosk (last argument true), the choice is Deny without asking, and
  // its reason names the kiosk.
  const TProgramPolicyChoice plain = ChooseProgramPolicy(std::nullopt, false, false, true);
  EXPECT_EQ(plain.policy, TProgramPolicy::Deny);
  EXPECT_NE(plain.reason.find("kiosk"), std::string::npos);
  // A policy given explicitly, as "--allow-programs" would, wins over the kiosk default.
  EXPECT_EQ(ChooseProgramPolicy(TProgramPolicy::Allow, false, false, true).policy, TProgramPolicy::Allow);
  // Outside a kiosk the viewer is still asked.
  EXPECT_EQ(ChooseProgramPolicy(std::nullopt, false, false, false).policy, TProgramPolicy::Ask);
}

}  // namespace
}  // namespace zel
