// The main window on SDL's offscreen driver: opening the show of the
// command line, keys, wheel and mouse turned into navigation, the actions
// that start programs or other shows, the program run on exit and the run
// stack that leads back to an earlier show; the viewer's consent for what
// a show starts.
//
// The shows play for real (window, render device and engine thread) under
// a virtual clock that never moves unless the test moves it: the show's
// time stands still, so the viewer's position changes only through the
// window's own seeks and the engine messages a test hands it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "app/command_line.h"
#include "core/clock.h"
#include "launch_test_support.h"
#include "log_capture.h"
#include "package/package_test_support.h"
#include "platform/sdl/sdl_window.h"
#include "platform/session_bus.h"
#include "player/actions.h"
#include "player/consent_dialog.h"
#include "player/engine_data.h"
#include "player/engine_messages.h"
#include "player/input_mapping.h"
#include "player/main_form.h"
#include "player/media_session.h"
#include "player/process_starter.h"
#include "player/program_consent.h"
#include "render/engine_3d.h"
#include "render/gl_required.h"
#include "show/action_info.h"

namespace zel {
namespace {

using testing_support::Bytes;
using testing_support::MakePackage;
using testing_support::TLogCapture;
using testing_support::TTempFolder;
using testing_support::WriteFileBytes;

// The GL engine lives as long as the process would keep it; free it once
// every test of this file has run.
class TFreeGlAtEnd : public ::testing::Environment {
 public:
  void TearDown() override { Free3DEngine(); }
};
[[maybe_unused]] ::testing::Environment* const kFreeGl = ::testing::AddGlobalTestEnvironment(new TFreeGlAtEnd);

constexpr const char* kCaption = "Slideshow Error";
constexpr const char* kVersion = "9.5";
const std::string kProhibited = "Command line contains prohibited command and will not be performed.";

// What the form's starter was given, kept by the test (the form owns the
// starter).
struct TStartLog {
  std::vector<TLaunchTarget> targets;
  // Asked at every start: whether the window was closing then.
  std::function<bool()> closing;
  std::vector<bool> closingAtStart;
};

class TFakeStarter : public TProcessStarter {
 public:
  explicit TFakeStarter(TStartLog& log) : fLog(log) {}
  TLaunchResult Start(const TLaunchTarget& target) override {
    fLog.targets.push_back(target);
    fLog.closingAtStart.push_back(fLog.closing && fLog.closing());
    return TLaunchResult::Started;
  }

 private:
  TStartLog& fLog;
};

// A show of three slides of 5 s without transitions in a small window: the
// second slide starts at 5,000, the third ("Intro") at 10,000, the show
// ends at 15,000. The extra lines go into the main section.
std::string Project(const std::string& mainLines = "", const std::string& version = kVersion) {
  std::string text = "[Main]\r\nZelVersion=" + version + "\r\nopt_slidescount=3\r\n";
  text += "opt_synchpos1=5000\r\nopt_synchpos2=10000\r\nopt_synchpos3=15000\r\n";
  text += "opt_scr_full=0\r\nopt_scr_width=320\r\nopt_scr_height=240\r\nopt_pausewheninactive=0\r\n";
  text += mainLines;
  text += "[Slide1]\r\n[Slide2]\r\n[Slide3]\r\nslideid=Intro\r\n";
  return text;
}

// Where "next slide" lands from the show's start, and the slides'
// targets (a millisecond in, since the slides have no transition).
constexpr int32_t kSecondSlide = 5001;
constexpr int32_t kThirdSlide = 10001;

// A report as the engine sends it after taking every request so far (its
// open number is not older than any seek's).
TZelEventData PositionMessage(int32_t position, int32_t length, bool ended = false) {
  return TZelEventData(TViewerMessage::Position,
                       {std::numeric_limits<int32_t>::max(), position, length, ended ? 1 : 0});
}

TKeyInput Key(int32_t virtualKey, uint32_t modifiers = 0, bool repeat = false) {
  return TKeyInput{virtualKey, modifiers, TKeyEvent::Pressed, repeat};
}

TMouseInput LeftRelease() { return TMouseInput{0, 40, 40, TMouseEvent::Release, TMouseButton::Left}; }

class MainForm : public ::testing::Test {
 protected:
  static constexpr uint64_t kStartMs = 50000;

  void SetUp() override {
    // Messages must never wait for a click, and the window needs no display.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!Get3DEngine()) ZEL_NO_GL_HERE();
    fApp = std::make_unique<TVxApplication>();
    fStarts.closing = [this] { return fForm && fForm->Closing(); };
    // The documents the shows name, and a configuration folder of the
    // test's own for the shows the viewer trusts.
    WriteFileBytes(File("notes.txt"), Bytes("notes"));
    WriteFileBytes(File("after.txt"), Bytes("after"));
    const char* config = std::getenv("XDG_CONFIG_HOME");
    fSavedConfig = config ? std::optional<std::string>(config) : std::nullopt;
    setenv("XDG_CONFIG_HOME", File("config").c_str(), 1);
  }
  void TearDown() override {
    // The form (with the engine's thread) before the application it uses.
    fForm.reset();
    if (fApp) fApp->Finalise();
    fApp.reset();
    if (fSavedConfig) {
      setenv("XDG_CONFIG_HOME", fSavedConfig->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }

  std::string File(const std::string& name) const { return fFolder.File(name); }
  std::string WriteProject(const std::string& name, const std::string& text) {
    WriteFileBytes(File(name), Bytes(text));
    return File(name);
  }
  // A show package whose version is the package's own (checked against the
  // first show's "ZelVersion" when another show opens).
  std::string WritePackage(const std::string& name, const std::string& project,
                           const std::string& packageVersion = kVersion) {
    MakePackage(File(name), {{u"Project.zel", Bytes(project), pmDeflated}}, {}, false, Utf8ToString(packageVersion));
    return File(name);
  }

  // The form for the command line, with the policy of fPolicy, the
  // scripted dialog and the fake starter (the system's with fRealStarter).
  TMainForm& MakeForm(const std::string& commandLine, const std::string& playerPath = "/opt/zel/zelplayer") {
    fCommands.Fill(TokenizeCommandLine(Utf8ToString(commandLine)));
    fForm = std::make_unique<TMainForm>(playerPath, fCommands);
    fForm->SetProgramPolicy(fPolicy, "the test's policy");
    fForm->SetConsentDialog(std::make_unique<TScriptedConsentDialog>(fConsentScript));
    if (!fRealStarter) fForm->SetProcessStarter(std::make_unique<TFakeStarter>(fStarts));
    return *fForm;
  }
  bool StartWith(const std::string& commandLine, const std::string& playerPath = "/opt/zel/zelplayer") {
    return MakeForm(commandLine, playerPath).Start();
  }
  // Starts the project as "show.zel" (a show that does not start fails the
  // test, with the messages shown).
  TMainForm& StartProject(const std::string& text) {
    const std::string name = WriteProject("show.zel", text);
    EXPECT_TRUE(StartWith("-filename \"" + name + "\"")) << Joined(Messages());
    return *fForm;
  }
  TMainForm& StartPackage(const std::string& name) {
    EXPECT_TRUE(StartWith("-exename \"" + File(name) + "\"")) << Joined(Messages());
    return *fForm;
  }
  // Past the time after the start in which mouse and wheel are ignored.
  void PassDeafTime() { fClock.Advance(TMainForm::kMouseDeafMs); }

  // Whether the player was told to end: closing posts the quit message,
  // which the application's loop takes.
  bool Terminated() {
    fApp->ProcessMessages();
    return fApp->Terminated();
  }

  // The messages the user was shown: "CAPTION: TEXT".
  std::vector<std::string> Messages() {
    std::vector<std::string> messages;
    for (const std::string& line : fLog.Starting("Message box: ")) messages.push_back(line.substr(13));
    return messages;
  }
  static std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
  }
  static std::string Error(const std::string& text) { return std::string(kCaption) + ": " + text; }

  // The paths (or addresses) of what started.
  std::vector<std::string> Calls() const {
    std::vector<std::string> paths;
    for (const TLaunchTarget& target : fStarts.targets) paths.push_back(target.path);
    return paths;
  }
  // A file of the test's folder with every link resolved, as documents
  // are opened.
  std::string Real(const std::string& name) const { return std::filesystem::canonical(File(name)).string(); }

  // Waits, a bounded while, for a log line containing the text.
  bool LogShows(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fLog.Containing(text) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  TTempFolder fFolder;
  TVirtualClock fClock{kStartMs};
  TClockOverride fClockOverride{fClock};
  TLogCapture fLog;
  TCommandsStorage fCommands;
  TStartLog fStarts;
  TConsentScript fConsentScript;
  TProgramPolicy fPolicy = TProgramPolicy::Allow;
  bool fRealStarter = false;
  std::optional<std::string> fSavedConfig;
  std::unique_ptr<TVxApplication> fApp;
  std::unique_ptr<TMainForm> fForm;
};

// ---------------------------------------------------------------------------
// Opening the show of the command line

TEST_F(MainForm, APlainProjectPlaysInAVisibleWindowUnderItsCaption) {
  TMainForm& form = StartProject(Project("opt_scr_caption=Holiday\r\n"));
  ASSERT_NE(form.Window(), nullptr);
  EXPECT_EQ(form.Window()->Title(), "Holiday");
  EXPECT_FALSE(form.Viewer().Paused());
  EXPECT_EQ(form.ShowFileName(), Utf8ToString(File("show.zel")));
  EXPECT_TRUE(Messages().empty()) << Joined(Messages());
  EXPECT_FALSE(form.Closing());
}

TEST_F(MainForm, AMissingProjectFailsWithTheProjectMessage) {
  const std::string name = File("missing.zel");
  EXPECT_FALSE(StartWith("-filename \"" + name + "\""));
  EXPECT_EQ(Messages(), std::vector<std::string>{Error("Can`t Load .zel File\r\"" + name + "\"")});
  EXPECT_EQ(fForm->Window(), nullptr);
}

TEST_F(MainForm, SlideEndsThatGoBackwardsFailWithTheMessageBeforeAnyWindow) {
  // The second slide would end before it starts.
  const std::string name = WriteProject("show.zel", Project("opt_synchpos2=1000\r\n"));
  EXPECT_FALSE(StartWith("-filename \"" + name + "\""));
  EXPECT_EQ(Messages(), std::vector<std::string>{Error("Can`t Load Show\rIncorrect time")});
  EXPECT_EQ(fForm->Window(), nullptr);
}

TEST_F(MainForm, APasswordProtectedShowWithoutADisplayIsRefusedWithAMessageBeforeAnyWindow) {
  const std::string name = WriteProject("show.zel", Project("opt_usepass=1\r\nopt_pass=secret\r\n"));
  EXPECT_FALSE(StartWith("-filename \"" + name + "\""));
  const auto messages = Messages();
  ASSERT_EQ(messages.size(), 1u) << Joined(messages);
  EXPECT_EQ(messages[0].rfind(Error(""), 0), 0u) << messages[0];
  EXPECT_NE(messages[0].find("password"), std::string::npos) << messages[0];
  EXPECT_EQ(fForm->Window(), nullptr);
}

TEST_F(MainForm, APackageWithoutItsExecutableNamePlaysButSaysSo) {
  const std::string name = WritePackage("show.ZlShow", Project());
  TMainForm& form = StartPackage("show.ZlShow");
  EXPECT_EQ(Messages(), std::vector<std::string>{Error("opt_exefn - Empty")});
  EXPECT_NE(form.Window(), nullptr);
  EXPECT_EQ(form.ShowFileName(), Utf8ToString(name));
}

TEST_F(MainForm, APackageWithItsExecutableNamePlaysSilently) {
  const std::string name = WritePackage("show.ZlShow", Project("opt_exefn=Show.exe\r\n"));
  TMainForm& form = StartPackage("show.ZlShow");
  EXPECT_TRUE(Messages().empty()) << Joined(Messages());
  // A package keeps its own name; only a project takes the executable's.
  EXPECT_EQ(form.ShowFileName(), Utf8ToString(name));
}

TEST_F(MainForm, AProjectGoesByTheExecutableNameItGives) {
  TMainForm& form = StartProject(Project("opt_exefn=/shows/Show.exe\r\n"));
  EXPECT_EQ(form.ShowFileName(), u"/shows/Show.exe");
}

TEST_F(MainForm, AScreenSaverPlayerNeedsTheScreenSaverSwitch) {
  const std::string name = WriteProject("show.zel", Project());
  // Started as "show.scr" without "/s": refused without a message.
  EXPECT_FALSE(StartWith("-filename \"" + name + "\"", "/opt/zel/show.scr"));
  EXPECT_EQ(fForm->Window(), nullptr);
  EXPECT_TRUE(Messages().empty()) << Joined(Messages());
}

TEST_F(MainForm, AScreenSaverPlayerPlaysWithTheSwitch) {
  const std::string name = WriteProject("show.zel", Project());
  EXPECT_TRUE(StartWith("-filename \"" + name + "\" /s", "/opt/zel/show.SCR")) << Joined(Messages());
  EXPECT_NE(fForm->Window(), nullptr);
}

TEST_F(MainForm, ASecondScreenSaverInstanceIsRefused) {
  const std::string name = WriteProject("show.zel", Project());
  TMainForm& form = MakeForm("-filename \"" + name + "\" /s", "/opt/zel/show.scr");
  form.SetAnotherInstanceRunning(true);
  EXPECT_FALSE(form.Start());
  EXPECT_EQ(form.Window(), nullptr);
}

TEST_F(MainForm, TheSlideSwitchStartsThereAndTheShowPlays) {
  const std::string name = WriteProject("show.zel", Project());
  ASSERT_TRUE(StartWith("-filename \"" + name + "\" -slide 3")) << Joined(Messages());
  // The engine opens the show at the third slide's target.
  EXPECT_TRUE(LogShows("Open from new position>>>>>>>> " + std::to_string(kThirdSlide)));
}

// ---------------------------------------------------------------------------
// Keys

TEST_F(MainForm, RightGoesToTheNextSlideAndLeftBack) {
  TMainForm& form = StartProject(Project());
  ASSERT_EQ(form.Viewer().Position(), 0);
  form.KeyDown(Key(virtual_key::kRight));
  EXPECT_EQ(form.Viewer().Position(), kSecondSlide);
  form.KeyDown(Key(virtual_key::kRight));
  EXPECT_EQ(form.Viewer().Position(), kThirdSlide);
  // Just into the third slide: back to the second one's start.
  form.KeyDown(Key(virtual_key::kLeft));
  EXPECT_EQ(form.Viewer().Position(), 5000);
}

TEST_F(MainForm, AHeldKeyDoesNotRaceThroughTheShow) {
  TMainForm& form = StartProject(Project());
  form.KeyDown(Key(virtual_key::kRight, 0, true));
  EXPECT_EQ(form.Viewer().Position(), 0);
  form.KeyDown(Key(virtual_key::kRight));
  form.KeyDown(Key(virtual_key::kLeft, 0, true));
  EXPECT_EQ(form.Viewer().Position(), kSecondSlide);
}

TEST_F(MainForm, ArrowsWithShiftCtrlOrAltDoNothing) {
  TMainForm& form = StartProject(Project());
  for (const uint32_t modifier : {input_modifier::kShift, input_modifier::kCtrl, input_modifier::kAlt}) {
    form.KeyDown(Key(virtual_key::kRight, modifier));
    EXPECT_EQ(form.Viewer().Position(), 0) << "modifier " << modifier;
  }
  // The Windows key does not count as a modifier for the standard keys.
  form.KeyDown(Key(virtual_key::kRight, input_modifier::kWindows));
  EXPECT_EQ(form.Viewer().Position(), kSecondSlide);
}

TEST_F(MainForm, EscapeClosesThePlayerWithExitCodeZero) {
  TMainForm& form = StartProject(Project());
  ASSERT_FALSE(Terminated());
  form.KeyDown(Key(virtual_key::kEscape));
  EXPECT_TRUE(form.Closing());
  EXPECT_EQ(form.ExitCode(), 0);
  EXPECT_TRUE(Terminated());
  EXPECT_EQ(fApp->ExitCode(), 0);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(MainForm, SpaceTogglesThePause) {
  TMainForm& form = StartProject(Project());
  ASSERT_FALSE(form.Viewer().Paused());
  form.KeyDown(Key(virtual_key::kSpace));
  EXPECT_TRUE(form.Viewer().Paused());
  form.KeyDown(Key(virtual_key::kSpace));
  EXPECT_FALSE(form.Viewer().Paused());
}

TEST_F(MainForm, KeysAreIgnoredOnceTheWindowCloses) {
  TMainForm& form = StartProject(Project());
  form.KeyDown(Key(virtual_key::kEscape));
  ASSERT_TRUE(form.Closing());
  form.KeyDown(Key(virtual_key::kSpace));
  form.KeyDown(Key(virtual_key::kRight));
  EXPECT_FALSE(form.Viewer().Paused());
  EXPECT_EQ(form.Viewer().Position(), 0);
}

// ---------------------------------------------------------------------------
// Events as the window system sends them, through the application's loop

void PushSdlEvent(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

SDL_Event SdlKey(uint32_t type, SDL_Keycode key) {
  SDL_Event event{};
  event.key.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = key;
  return event;
}

TEST_F(MainForm, AKeyPressedInTheWindowReachesTheShowAndItsReleaseDoesNothing) {
  TMainForm& form = StartProject(Project());
  PushSdlEvent(SdlKey(SDL_KEYDOWN, SDLK_RIGHT));
  fApp->ProcessMessages();
  EXPECT_EQ(form.Viewer().Position(), kSecondSlide);
  PushSdlEvent(SdlKey(SDL_KEYUP, SDLK_RIGHT));
  PushSdlEvent(SdlKey(SDL_KEYUP, SDLK_SPACE));
  fApp->ProcessMessages();
  EXPECT_EQ(form.Viewer().Position(), kSecondSlide);
  EXPECT_FALSE(form.Viewer().Paused());
}

TEST_F(MainForm, TheWheelTurnedInTheWindowSeeks) {
  TMainForm& form = StartProject(Project());
  PassDeafTime();
  // The engine reports the clock's step on its own thread: that report is
  // taken first, so that it cannot land between the position set here and
  // the wheel.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  fApp->ProcessMessages();
  form.Viewer().HandleEngineMessage(PositionMessage(3000, 15000));
  SDL_Event wheel{};
  wheel.wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = -2;
  wheel.wheel.preciseY = -2.0f;
  wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  PushSdlEvent(wheel);
  fApp->ProcessMessages();
  // Toward the user goes on.
  EXPECT_EQ(form.Viewer().Position(), 4400);
}

TEST_F(MainForm, ClosingTheWindowClosesThePlayer) {
  TMainForm& form = StartProject(Project());
  ASSERT_FALSE(Terminated());
  SDL_Event close{};
  close.window.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = SDL_GetWindowID(SdlWindowOf(form.Window()));
  PushSdlEvent(close);
  fApp->ProcessMessages();
  EXPECT_TRUE(form.Closing());
  EXPECT_EQ(form.ExitCode(), 0);
  EXPECT_TRUE(Terminated());
}

// ---------------------------------------------------------------------------
// The wheel

TEST_F(MainForm, WithCtrlAloneTheWheelStepsThroughSlides) {
  TMainForm& form = StartProject(Project());
  PassDeafTime();
  // Toward the user is the next slide, whatever the distance.
  form.Wheel(-30, input_modifier::kCtrl);
  EXPECT_EQ(form.Viewer().Position(), kSecondSlide);
  form.Wheel(-240, input_modifier::kCtrl);
  EXPECT_EQ(form.Viewer().Position(), kThirdSlide);
  form.Wheel(120, input_modifier::kCtrl);
  EXPECT_EQ(form.Viewer().Position(), 5000);
}

TEST_F(MainForm, WithoutModifiersANotchMovesSevenHundredMilliseconds) {
  TMainForm& form = StartProject(Project());
  PassDeafTime();
  form.Viewer().HandleEngineMessage(PositionMessage(3000, 15000));
  // Away from the user goes back.
  form.Wheel(120, 0);
  EXPECT_EQ(form.Viewer().Position(), 2300);
  form.Wheel(-240, 0);
  EXPECT_EQ(form.Viewer().Position(), 3700);
}

TEST_F(MainForm, CtrlWithAnotherModifierMovesByTimeToo) {
  TMainForm& form = StartProject(Project());
  PassDeafTime();
  form.Viewer().HandleEngineMessage(PositionMessage(3000, 15000));
  form.Wheel(-120, input_modifier::kCtrl | input_modifier::kShift);
  EXPECT_EQ(form.Viewer().Position(), 3700);
}

TEST_F(MainForm, HalfNotchesAddUpToANotch) {
  TMainForm& form = StartProject(Project());
  PassDeafTime();
  form.Viewer().HandleEngineMessage(PositionMessage(3000, 15000));
  form.Wheel(60, 0);
  EXPECT_EQ(form.Viewer().Position(), 3000);
  form.Wheel(60, 0);
  EXPECT_EQ(form.Viewer().Position(), 2300);
  // 180 is a notch and a half: the half waits for the next event.
  form.Wheel(180, 0);
  EXPECT_EQ(form.Viewer().Position(), 1600);
  form.Wheel(60, 0);
  EXPECT_EQ(form.Viewer().Position(), 900);
}

TEST_F(MainForm, TheWheelSeeksNoFurtherThanTheShow) {
  TMainForm& form = StartProject(Project());
  PassDeafTime();
  form.Viewer().HandleEngineMessage(PositionMessage(14800, 15000));
  form.Wheel(-120, 0);
  EXPECT_EQ(form.Viewer().Position(), 15000);
  form.Viewer().HandleEngineMessage(PositionMessage(300, 15000));
  form.Wheel(120, 0);
  EXPECT_EQ(form.Viewer().Position(), 0);
}

TEST_F(MainForm, ALockedWheelIsIgnored) {
  TMainForm& form = StartProject(Project("opt_lockwheel=1\r\n"));
  PassDeafTime();
  form.Viewer().HandleEngineMessage(PositionMessage(3000, 15000));
  form.Wheel(-120, input_modifier::kCtrl);
  form.Wheel(120, 0);
  form.Wheel(-240, 0);
  EXPECT_EQ(form.Viewer().Position(), 3000);
}

TEST_F(MainForm, TheWheelIsIgnoredInTheFirstSecond) {
  TMainForm& form = StartProject(Project());
  form.Viewer().HandleEngineMessage(PositionMessage(3000, 15000));
  fClock.Advance(TMainForm::kMouseDeafMs - 1);
  form.Wheel(-120, input_modifier::kCtrl);
  form.Wheel(120, 0);
  EXPECT_EQ(form.Viewer().Position(), 3000);
  fClock.Advance(1);
  form.Wheel(120, 0);
  EXPECT_EQ(form.Viewer().Position(), 2300);
}

// ---------------------------------------------------------------------------
// The mouse

// With the cursor hidden for good, a mapped button action is carried out
// at once, without asking the engine: the window's own rules show.
TEST_F(MainForm, MouseButtonsAreIgnoredInTheFirstSecond) {
  TMainForm& form = StartProject(Project("opt_leftmouse=Next slide\r\nopt_hidecursor=1\r\n"));
  ASSERT_TRUE(form.CursorHidden());
  form.MouseInput(LeftRelease());
  fClock.Advance(TMainForm::kMouseDeafMs - 1);
  form.MouseInput(LeftRelease());
  EXPECT_EQ(form.Viewer().Position(), 0);
  fClock.Advance(1);
  form.MouseInput(LeftRelease());
  EXPECT_EQ(form.Viewer().Position(), kSecondSlide);
}

TEST_F(MainForm, AnUnmappedButtonDoesNothingWithTheCursorHidden) {
  TMainForm& form = StartProject(Project("opt_leftmouse=Next slide\r\nopt_hidecursor=1\r\n"));
  PassDeafTime();
  form.MouseInput(TMouseInput{0, 40, 40, TMouseEvent::Release, TMouseButton::Right});
  form.MouseInput(TMouseInput{0, 40, 40, TMouseEvent::Press, TMouseButton::Left});
  EXPECT_EQ(form.Viewer().Position(), 0);
  form.MouseInput(LeftRelease());
  EXPECT_EQ(form.Viewer().Position(), kSecondSlide);
}

// With the cursor shown, the slide sees the click first; nothing on it
// takes the click, so the engine hands the mapped action back.
TEST_F(MainForm, WithTheCursorShownTheMappedActionComesBackThroughTheEngine) {
  TMainForm& form = StartProject(Project("opt_leftmouse=Next slide\r\n"));
  ASSERT_FALSE(form.CursorHidden());
  PassDeafTime();
  form.MouseInput(LeftRelease());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (form.Viewer().Position() != kSecondSlide && std::chrono::steady_clock::now() < deadline) {
    fApp->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(form.Viewer().Position(), kSecondSlide);
}

// ---------------------------------------------------------------------------
// Actions

TEST_F(MainForm, RunAppOpensTheShowsDocumentFromItsFolder) {
  TMainForm& form = StartProject(Project());
  EXPECT_TRUE(form.RunAction(ParseAction(u"runapp(\"notes.txt\")")));
  EXPECT_EQ(Calls(), std::vector<std::string>{Real("notes.txt")});
  ASSERT_EQ(fStarts.targets.size(), 1u);
  EXPECT_EQ(fStarts.targets[0].kind, TTargetKind::Document);
  EXPECT_TRUE(Messages().empty()) << Joined(Messages());
  EXPECT_FALSE(form.Closing());
}

TEST_F(MainForm, ABlockedCommandNeverReachesTheLauncher) {
  TMainForm& form = StartProject(Project());
  const char16_t* const blocked[] = {u"runapp(\"cmd /c notes.txt\")", u"runapp(\"del notes.txt\")",
                                     u"runapp(\"rm notes.txt\")", u"runapp(\"notes.txt > out.txt\")",
                                     u"runapp(\"notes.txt, C:\\Windows\\cmd.exe\")"};
  int shown = 0;
  for (const char16_t* text : blocked) {
    form.RunAction(ParseAction(text));
    EXPECT_TRUE(Calls().empty()) << StringToUtf8(text);
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), static_cast<size_t>(++shown)) << StringToUtf8(text);
    // An information box without caption.
    EXPECT_EQ(messages.back(), ": " + kProhibited);
  }
  // A command refused again is not told again.
  form.RunAction(ParseAction(blocked[0]));
  EXPECT_EQ(Messages().size(), static_cast<size_t>(shown));
  EXPECT_TRUE(Calls().empty());
  EXPECT_FALSE(form.Closing());
}

TEST_F(MainForm, WebAndMailAddressesOpenWithoutAskingAndGetTheirScheme) {
  fPolicy = TProgramPolicy::Ask;
  TMainForm& form = StartProject(Project());
  form.RunAction(ParseAction(u"openwebsite(\"example.org\")"));
  form.RunAction(ParseAction(u"openwebsite(\"HTTPS://example.org/a\")"));
  form.RunAction(ParseAction(u"writeemail(\"me@example.org\")"));
  const std::vector<std::string> expected{"http://example.org", "HTTPS://example.org/a", "mailto:me@example.org"};
  EXPECT_EQ(Calls(), expected);
  EXPECT_TRUE(fConsentScript.asked.empty());
}

TEST_F(MainForm, RunAppAndExitClosesThenRunsOnlyTheCommand) {
  // "exit" would run the program on exit here; leaving this way does not.
  TMainForm& form =
      StartProject(Project("opt_runapponexit=1\r\nopt_runapponexitfn=after.txt\r\nopt_runapponexitiflastslide=0\r\n"));
  form.RunAction(ParseAction(u"runappandexit(\"notes.txt\")"));
  EXPECT_EQ(Calls(), std::vector<std::string>{Real("notes.txt")});
  EXPECT_EQ(fStarts.closingAtStart, std::vector<bool>{true});
  EXPECT_TRUE(form.Closing());
  EXPECT_TRUE(Terminated());
}

TEST_F(MainForm, CloseDialogClosesWithExitCodeOne) {
  TMainForm& form = StartProject(Project());
  form.RunAction(ParseAction(u"closedialog"));
  EXPECT_TRUE(form.Closing());
  EXPECT_EQ(form.ExitCode(), 1);
  EXPECT_TRUE(Terminated());
  EXPECT_EQ(fApp->ExitCode(), 1);
}

TEST_F(MainForm, GoToSlideSeeksByNumberOrByIdentifier) {
  TMainForm& form = StartProject(Project());
  form.RunAction(ParseAction(u"gotoslide(2)"));
  EXPECT_EQ(form.Viewer().Position(), kSecondSlide);
  form.RunAction(ParseAction(u"gotoslide(Intro)"));
  EXPECT_EQ(form.Viewer().Position(), kThirdSlide);
  // Numbers past the show land on its last slide, an unknown name on the first.
  form.RunAction(ParseAction(u"gotoslide(1)"));
  EXPECT_EQ(form.Viewer().Position(), 1);
  form.RunAction(ParseAction(u"gotoslide(9)"));
  EXPECT_EQ(form.Viewer().Position(), kThirdSlide);
  form.RunAction(ParseAction(u"gotoslide(Nowhere)"));
  EXPECT_EQ(form.Viewer().Position(), 1);
}

TEST_F(MainForm, StopPausesAtTheStart) {
  TMainForm& form = StartProject(Project());
  form.RunAction(ParseAction(u"gotoslide(3)"));
  ASSERT_EQ(form.Viewer().Position(), kThirdSlide);
  form.RunAction(ParseAction(u"stop"));
  EXPECT_EQ(form.Viewer().Position(), 0);
  EXPECT_TRUE(form.Viewer().Paused());
}

TEST_F(MainForm, AnActionOfTheEngineIsCarriedOut) {
  TMainForm& form = StartProject(Project());
  form.Viewer().HandleEngineMessage(
      TZelEventData(TViewerMessage::Action, {}, std::make_unique<TStrValue>(u"gotoslide(3)")));
  EXPECT_EQ(form.Viewer().Position(), kThirdSlide);
}

TEST_F(MainForm, ActionsAreIgnoredOnceTheWindowCloses) {
  TMainForm& form = StartProject(Project());
  form.RunAction(ParseAction(u"exit"));
  ASSERT_TRUE(form.Closing());
  EXPECT_FALSE(form.RunAction(ParseAction(u"runapp(\"notes.txt\")")));
  EXPECT_FALSE(form.RunAction(ParseAction(u"closedialog")));
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(form.ExitCode(), 0);
}

// ---------------------------------------------------------------------------
// The viewer's consent

// A show whose second slide runs "tool.sh", a script of the test's that
// leaves a line in "marker" each time it runs.
class MainFormConsent : public MainForm {
 protected:
  void SetUp() override {
    MainForm::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    testing_support::WriteScript(File("tool.sh"), "echo ran >> '" + File("marker") + "'\n");
  }
  static std::string ProgramShow() {
    std::string text = Project();
    const std::string slide = "[Slide2]\r\n";
    const std::string program = "UsePersonal=1\r\nPers_RunApp=1\r\nRunAppFN=\"tool.sh\"\r\n";
    return text.replace(text.find(slide), slide.size(), slide + program);
  }
  // What the engine hands the window when a slide with a program begins:
  // "runapp(" and the slide's "RunAppFN" (quoted, as the show has it).
  static void SlideProgramStarts(TMainForm& form) {
    form.Viewer().HandleEngineMessage(
        TZelEventData(TViewerMessage::Action, {}, std::make_unique<TStrValue>(u"runapp(\"tool.sh\")")));
  }
  std::string ToolWhat() const { return "the program " + Real("tool.sh"); }
  size_t MarkerLines() const { return testing_support::LineCount(File("marker")); }
};

TEST_F(MainFormConsent, ASlideProgramRunsOnlyWithTheViewersConsent) {
  fPolicy = TProgramPolicy::Ask;
  fRealStarter = true;
  fConsentScript.answers = {TConsentAnswer::DontRun};
  TMainForm& form = StartProject(ProgramShow());
  SlideProgramStarts(form);
  fClock.Advance(2000);
  SlideProgramStarts(form);
  // Asked once, naming exactly what would run; refused once, logged once.
  ASSERT_EQ(fConsentScript.asked.size(), 1u);
  EXPECT_EQ(fConsentScript.asked[0].what, ToolWhat());
  EXPECT_EQ(fConsentScript.asked[0].show, File("show.zel"));
  EXPECT_EQ(fLog.Containing("Consent: not starting " + ToolWhat()), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(std::filesystem::exists(File("marker")));
  EXPECT_TRUE(Messages().empty()) << Joined(Messages());
  EXPECT_FALSE(form.Closing());
}

TEST_F(MainFormConsent, AllowedTheShowsOwnProgramRunsAtMostOnceASecond) {
  fRealStarter = true;
  TMainForm& form = StartProject(ProgramShow());
  SlideProgramStarts(form);
  SlideProgramStarts(form);
  ASSERT_TRUE(testing_support::LinesSoon(File("marker"), 1));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(MarkerLines(), 1u);
  fClock.Advance(1000);
  SlideProgramStarts(form);
  ASSERT_TRUE(testing_support::LinesSoon(File("marker"), 2));
  EXPECT_TRUE(fConsentScript.asked.empty());
}

TEST_F(MainFormConsent, RunOnceAsksAgainAndAlwaysIsRememberedByTheNextPlayer) {
  fPolicy = TProgramPolicy::Ask;
  fConsentScript.answers = {TConsentAnswer::RunOnce, TConsentAnswer::Always};
  StartProject(ProgramShow());
  for (int visit = 0; visit < 3; ++visit) {
    SlideProgramStarts(*fForm);
    fClock.Advance(1000);
  }
  EXPECT_EQ(fStarts.targets.size(), 3u);
  EXPECT_EQ(fConsentScript.asked.size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(File("config/zelplayer/trusted-shows")));
  // Another player of the same show, with nobody to answer.
  fForm.reset();
  StartProject(ProgramShow());
  SlideProgramStarts(*fForm);
  EXPECT_EQ(fStarts.targets.size(), 4u);
  EXPECT_EQ(fConsentScript.asked.size(), 2u);
  // Another show is asked about.
  StartProject(ProgramShow() + "; changed\r\n");
  fClock.Advance(1000);
  SlideProgramStarts(*fForm);
  EXPECT_EQ(fStarts.targets.size(), 4u);
  EXPECT_EQ(fConsentScript.asked.size(), 3u);
}

TEST_F(MainFormConsent, RefusedByTheCommandLineNothingIsAskedOrStarted) {
  fPolicy = TProgramPolicy::Deny;
  TMainForm& form = StartProject(ProgramShow());
  SlideProgramStarts(form);
  fClock.Advance(1000);
  SlideProgramStarts(form);
  form.RunAction(ParseAction(u"runapp(\"notes.txt\")"));
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(fConsentScript.asked.empty());
  EXPECT_EQ(fLog.Containing("Consent: not starting " + ToolWhat() + ": the test's policy"), 1);
}

TEST_F(MainFormConsent, DocumentsOutsideTheShowAndLaunchersAreRefused) {
  testing_support::TLaunchFolder elsewhere;
  WriteFileBytes(elsewhere.File("outside.txt"), Bytes("outside"));
  WriteFileBytes(File("app.desktop"), Bytes("[Desktop Entry]\nExec=touch x\n"));
  TMainForm& form = StartProject(Project());
  form.RunAction(ParseAction(u"runapp(\"" + Utf8ToString(elsewhere.File("outside.txt")) + u"\")"));
  form.RunAction(ParseAction(u"runapp(\"app.desktop\")"));
  form.RunAction(ParseAction(u"runapp(\"file:///etc/passwd\")"));
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(fLog.Containing("Launcher: refused the document"), 2);
  EXPECT_EQ(fLog.Containing("Launcher: refused the address file:///etc/passwd"), 1);
  EXPECT_FALSE(form.Closing());
}

// ---------------------------------------------------------------------------
// Run on exit

const std::string kRunOnExitAtEnd =
    "opt_runapponexit=1\r\nopt_runapponexitfn=after.txt\r\nopt_runapponexitiflastslide=1\r\n";
const std::string kRunOnExitAlways =
    "opt_runapponexit=1\r\nopt_runapponexitfn=after.txt\r\nopt_runapponexitiflastslide=0\r\n";

TEST_F(MainForm, AnEarlyExitDoesNotRunTheProgramMeantForTheEnd) {
  TMainForm& form = StartProject(Project(kRunOnExitAtEnd + "opt_repeat=close\r\n"));
  form.RunAction(ParseAction(u"exit"));
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(form.Closing());
  EXPECT_TRUE(Terminated());
}

TEST_F(MainForm, AShowThatEndsByItselfRunsTheProgramAndCloses) {
  TMainForm& form = StartProject(Project(kRunOnExitAtEnd + "opt_repeat=close\r\n"));
  // A position report that is not the end changes nothing.
  form.Viewer().HandleEngineMessage(PositionMessage(14000, 15000));
  EXPECT_FALSE(form.Closing());
  form.Viewer().HandleEngineMessage(PositionMessage(15000, 15000, true));
  EXPECT_EQ(Calls(), std::vector<std::string>{Real("after.txt")});
  EXPECT_TRUE(form.Closing());
  EXPECT_TRUE(Terminated());
  EXPECT_EQ(form.ExitCode(), 0);
}

TEST_F(MainForm, AShowThatStopsAtItsEndStaysOpen) {
  TMainForm& form = StartProject(Project(kRunOnExitAtEnd + "opt_repeat=stop\r\n"));
  form.Viewer().HandleEngineMessage(PositionMessage(15000, 15000, true));
  EXPECT_TRUE(Calls().empty());
  EXPECT_FALSE(form.Closing());
  EXPECT_FALSE(Terminated());
}

TEST_F(MainForm, WithoutTheLastSlideRuleExitRunsTheProgram) {
  TMainForm& form = StartProject(Project(kRunOnExitAlways));
  form.RunAction(ParseAction(u"exit"));
  EXPECT_EQ(Calls(), std::vector<std::string>{Real("after.txt")});
  EXPECT_EQ(fStarts.closingAtStart, std::vector<bool>{false});
  EXPECT_TRUE(form.Closing());
}

TEST_F(MainForm, ClosingTheWindowIsNoExitOfTheShow) {
  TMainForm& form = StartProject(Project(kRunOnExitAlways));
  EXPECT_TRUE(form.CloseRequest());
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(form.Closing());
  // A second request while closing is refused.
  EXPECT_FALSE(form.CloseRequest());
}

TEST_F(MainForm, RunningAShowOnExitGoesOnWithIt) {
  const std::string next = WritePackage("next.ZlShow", Project("opt_exefn=Next.exe\r\nopt_scr_caption=Next\r\n"));
  TMainForm& form = StartProject(
      Project("opt_runapponexit=2\r\nopt_runapponexitfn=next.ZlShow\r\nopt_runapponexitiflastslide=0\r\n"));
  form.RunAction(ParseAction(u"exit"));
  EXPECT_FALSE(form.Closing());
  EXPECT_FALSE(Terminated());
  EXPECT_EQ(form.ShowFileName(), Utf8ToString(next));
  EXPECT_EQ(form.Window()->Title(), "Next");
  EXPECT_TRUE(Calls().empty());
}

TEST_F(MainForm, AShowRunOnExitThatCannotBePlayedLeavesTheCurrentOneToClose) {
  const std::string current = Project(
      "opt_runapponexit=2\r\nopt_runapponexitfn=next.ZlShow\r\n"
      "opt_runapponexitiflastslide=0\r\nopt_scr_caption=Current\r\n");
  WritePackage("next.ZlShow", Project("opt_exefn=Next.exe\r\nopt_synchpos2=1000\r\n"));
  TMainForm& form = StartProject(current);
  form.RunAction(ParseAction(u"exit"));
  EXPECT_EQ(Messages(), std::vector<std::string>{Error("Can`t Load Show\rIncorrect time")});
  // The current show was still there when the other failed: it ends as
  // its own exit would.
  EXPECT_EQ(form.ShowFileName(), Utf8ToString(File("show.zel")));
  EXPECT_EQ(form.Window()->Title(), "Current");
  EXPECT_TRUE(form.Closing());
  EXPECT_TRUE(Terminated());
  EXPECT_EQ(form.ExitCode(), 0);
}

// ---------------------------------------------------------------------------
// Other shows and the run stack

class MainFormShows : public MainForm {
 protected:
  void SetUp() override {
    MainForm::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    fA = WritePackage("A.ZlShow", Project("opt_exefn=A.exe\r\nopt_scr_caption=Show A\r\n"));
    fB = WritePackage("B.ZlShow", Project("opt_exefn=B.exe\r\nopt_scr_caption=Show B\r\n", "1.0"));
  }
  std::string Title() { return fForm->Window()->Title(); }

  std::string fA, fB;
};

TEST_F(MainFormShows, ReturningFromAShowGoesBackToTheSlideItLeft) {
  TMainForm& form = StartPackage("A.ZlShow");
  ASSERT_TRUE(Messages().empty()) << Joined(Messages());
  form.KeyDown(Key(virtual_key::kRight));
  ASSERT_EQ(form.Viewer().Position(), kSecondSlide);

  // B lies beside A: the bare name finds it. Its own "ZelVersion" does not
  // matter, only its package's version.
  form.RunAction(ParseAction(u"runpresentationandreturn(\"B.ZlShow\")"));
  EXPECT_EQ(form.ShowFileName(), Utf8ToString(fB));
  EXPECT_EQ(Title(), "Show B");
  ASSERT_EQ(form.RunStack().size(), 1u);
  EXPECT_EQ(form.RunStack()[0].command, Utf8ToString("\"" + fA + "\" -slide 2"));
  EXPECT_FALSE(form.Viewer().Paused());

  // "exit" in B leads back to A at its second slide; the player stays.
  form.RunAction(ParseAction(u"exit"));
  EXPECT_FALSE(form.Closing());
  EXPECT_FALSE(Terminated());
  EXPECT_EQ(form.ShowFileName(), Utf8ToString(fA));
  EXPECT_EQ(Title(), "Show A");
  EXPECT_TRUE(form.RunStack().empty());
  EXPECT_TRUE(LogShows("Open from new position>>>>>>>> " + std::to_string(kSecondSlide)));

  // With nothing to go back to, "exit" closes.
  form.RunAction(ParseAction(u"exit"));
  EXPECT_TRUE(form.Closing());
  EXPECT_TRUE(Terminated());
  EXPECT_TRUE(Messages().empty()) << Joined(Messages());
}

TEST_F(MainFormShows, RunPresentationLeavesNoWayBack) {
  TMainForm& form = StartPackage("A.ZlShow");
  form.RunAction(ParseAction(u"runpresentation(\"" + Utf8ToString(fB) + u"\")"));
  EXPECT_EQ(form.ShowFileName(), Utf8ToString(fB));
  EXPECT_TRUE(form.RunStack().empty());
  form.RunAction(ParseAction(u"exit"));
  EXPECT_TRUE(form.Closing());
}

TEST_F(MainFormShows, ClosingTheWindowDoesNotReturnThroughTheRunStack) {
  TMainForm& form = StartPackage("A.ZlShow");
  form.RunAction(ParseAction(u"runpresentationandreturn(\"B.ZlShow\")"));
  ASSERT_EQ(form.RunStack().size(), 1u);
  // Only an exit of the show goes back; the window's close button ends it.
  EXPECT_TRUE(form.CloseRequest());
  EXPECT_TRUE(form.Closing());
}

// The three refusals below check the file before anything is opened. The
// current show is meant to go on after the message; TMainForm::RunAction
// (main_form_actions.cpp, the RunPresentation case) calls CloseNow() on
// every false from OpenAnotherShow, refusals included, so for now the
// player closes and these tests fail on the Closing() checks.
TEST_F(MainFormShows, AFileThatIsNoPackageIsRefusedAndTheShowGoesOn) {
  WriteFileBytes(File("notes.ZlShow"), Bytes("MZ this is no show"));
  TMainForm& form = StartPackage("A.ZlShow");
  form.RunAction(ParseAction(u"runpresentation(\"notes.ZlShow\")"));
  EXPECT_EQ(Messages(),
            std::vector<std::string>{Error("Not ZelShow Executable File or File Corrupted:\r" + File("notes.ZlShow"))});
  EXPECT_EQ(form.ShowFileName(), Utf8ToString(fA));
  EXPECT_FALSE(form.Closing());
  EXPECT_FALSE(Terminated());
}

TEST_F(MainFormShows, AMissingShowIsRefusedAndTheShowGoesOn) {
  TMainForm& form = StartPackage("A.ZlShow");
  const std::string missing = File("missing.ZlShow");
  form.RunAction(ParseAction(u"runpresentation(\"" + Utf8ToString(missing) + u"\")"));
  EXPECT_EQ(Messages(), std::vector<std::string>{Error("ZelShow File not Found:\r" + missing)});
  EXPECT_EQ(form.ShowFileName(), Utf8ToString(fA));
  EXPECT_FALSE(form.Closing());
  EXPECT_FALSE(Terminated());
}

TEST_F(MainFormShows, AShowOfAnotherVersionIsRefusedAndTheShowGoesOn) {
  const std::string old = WritePackage("old.ZlShow", Project("opt_exefn=Old.exe\r\n"), "8.0");
  TMainForm& form = StartPackage("A.ZlShow");
  form.RunAction(ParseAction(u"runpresentation(\"old.ZlShow\")"));
  EXPECT_EQ(Messages(), std::vector<std::string>{Error("ZelShow ExeFile Version Mismatch:\r" + old)});
  EXPECT_EQ(form.ShowFileName(), Utf8ToString(fA));
  EXPECT_FALSE(form.Closing());
  EXPECT_FALSE(Terminated());
}

// The "and return" form stays after a refusal, paused as it was. (It
// already does: only the plain form closes, see above.)
TEST_F(MainFormShows, ARefusedReturnableShowKeepsThePauseState) {
  const std::string old = WritePackage("old.ZlShow", Project("opt_exefn=Old.exe\r\n"), "8.0");
  TMainForm& form = StartPackage("A.ZlShow");
  form.KeyDown(Key(virtual_key::kSpace));
  ASSERT_TRUE(form.Viewer().Paused());
  form.RunAction(ParseAction(u"runpresentationandreturn(\"old.ZlShow\")"));
  EXPECT_EQ(Messages(), std::vector<std::string>{Error("ZelShow ExeFile Version Mismatch:\r" + old)});
  EXPECT_TRUE(form.Viewer().Paused());
  EXPECT_TRUE(form.RunStack().empty());
  EXPECT_FALSE(form.Closing());
}

// A show that passes the file checks but is refused while opening (it asks
// for a password): the "and return" form goes on with the current show,
// playing as before.
TEST_F(MainFormShows, AReturnableShowThatFailsToOpenLeavesTheCurrentOnePlaying) {
  WritePackage("locked.ZlShow", Project("opt_exefn=Locked.exe\r\nopt_usepass=1\r\nopt_scr_caption=Locked\r\n"));
  TMainForm& form = StartPackage("A.ZlShow");
  form.RunAction(ParseAction(u"runpresentationandreturn(\"locked.ZlShow\")"));
  const auto messages = Messages();
  ASSERT_EQ(messages.size(), 1u) << Joined(messages);
  EXPECT_NE(messages[0].find("password"), std::string::npos) << messages[0];
  EXPECT_EQ(form.ShowFileName(), Utf8ToString(fA));
  EXPECT_EQ(Title(), "Show A");
  EXPECT_FALSE(form.Viewer().Paused());
  EXPECT_TRUE(form.RunStack().empty());
  EXPECT_FALSE(form.Closing());
  EXPECT_FALSE(Terminated());
}

// A show that passes the file checks but then does not open (here: it asks
// for a password) closes the player as an exit of the show, so the close
// handling applies: the program to run on exit runs. RunAction calls
// CloseNow() directly instead, which skips it; this test fails until the
// failed open goes through fExitRequested and CloseRequest().
TEST_F(MainForm, AShowThatFailsToOpenClosesThePlayerAsAnExitOfTheShow) {
  WritePackage("locked.ZlShow", Project("opt_exefn=Locked.exe\r\nopt_usepass=1\r\n"));
  TMainForm& form = StartProject(Project(kRunOnExitAlways));
  form.RunAction(ParseAction(u"runpresentation(\"locked.ZlShow\")"));
  EXPECT_TRUE(form.Closing());
  EXPECT_EQ(Calls(), std::vector<std::string>{Real("after.txt")});
}

// ---------------------------------------------------------------------------
// The desktop's media player and the kiosk

TEST_F(MainForm, TheDesktopsRequestsMoveThePlayingShowAndItsStateFollows) {
  const std::string name = WriteProject("show.zel", Project("opt_scr_caption=Harbour\r\n"));
  TMainForm& form = MakeForm("-filename \"" + name + "\"");
  auto bus = std::make_unique<TNullSessionBus>();
  TNullSessionBus& desktop = *bus;
  form.SetSessionBus(std::move(bus));
  ASSERT_TRUE(form.Start()) << Joined(Messages());
  EXPECT_EQ(desktop.State().title, "Harbour");
  EXPECT_EQ(desktop.State().trackNumber, 1);
  EXPECT_TRUE(desktop.IdleInhibited());
  // Requests come on the bus's thread and are carried out on the window's.
  desktop.Request({TMediaCommand::Next, 0, {}});
  EXPECT_EQ(form.Viewer().Position(), 0);
  fApp->ProcessMessages();
  EXPECT_EQ(form.Viewer().Position(), kSecondSlide);
  EXPECT_EQ(desktop.State().trackNumber, 2);
  EXPECT_EQ(desktop.State().trackId, "/org/zelplayer/slide/2");
  desktop.Request({TMediaCommand::Pause, 0, {}});
  fApp->ProcessMessages();
  EXPECT_TRUE(form.Viewer().Paused());
  EXPECT_EQ(desktop.State().status, TPlaybackStatus::Paused);
  desktop.Request({TMediaCommand::Quit, 0, {}});
  fApp->ProcessMessages();
  EXPECT_TRUE(form.Closing());
}

TEST_F(MainForm, AKioskIsClosedNeitherByEscapeNorByItsWindowButByASignal) {
  const std::string name = WriteProject("show.zel", Project());
  TMainForm& form = MakeForm("-filename \"" + name + "\"");
  form.SetKiosk(true);
  ASSERT_TRUE(form.Start()) << Joined(Messages());
  EXPECT_TRUE(form.CursorHidden());
  form.KeyDown(Key(virtual_key::kEscape));
  SDL_Event close{};
  close.window.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = SDL_GetWindowID(SdlWindowOf(form.Window()));
  PushSdlEvent(close);
  fApp->ProcessMessages();
  EXPECT_FALSE(form.Closing());
  // The wheel's seeking is the player's, the arrows are the show's.
  PassDeafTime();
  form.Wheel(-240, 0);
  EXPECT_EQ(form.Viewer().Position(), 0);
  form.KeyDown(Key(virtual_key::kRight));
  EXPECT_EQ(form.Viewer().Position(), kSecondSlide);
  // SIGTERM arrives as Quit.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  PushSdlEvent(quit);
  fApp->ProcessMessages();
  EXPECT_TRUE(form.Closing());
  EXPECT_EQ(form.ExitCode(), 0);
}

}  // namespace
}  // namespace zel
