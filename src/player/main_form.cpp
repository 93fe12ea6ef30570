#include "player/main_form.h"

#include <chrono>
#include <thread>
#include <utility>

#include "app/application.h"
#include "app/command_line.h"
#include "audio/music_player.h"
#include "audio/wave_out.h"
#include "core/clock.h"
#include "core/log.h"
#include "ini/ini_document.h"
#include "package/show_locator.h"
#include "platform/display.h"
#include "player/display_consent_dialog.h"
#include "player/first_slide_prefetch.h"
#include "player/guarded_launcher.h"
#include "player/kiosk_mode.h"
#include "player/media_session.h"
#include "player/password_check.h"
#include "player/program_consent.h"
#include "player/program_entry.h"
#include "player/show_opening.h"
#include "player/slide_navigation.h"
#include "player/startup_window.h"
#include "render/engine_3d.h"
#include "show/zel_source.h"
#include "video/media_library.h"

namespace zel {

namespace {

const char16_t* const kDefaultCaption = u"ZelViewer v5.6";
const char* const kExeNameEmpty = "opt_exefn - Empty";
const char* const kPasswordNoDialog =
    "This show is protected by a password, and the password dialog cannot be shown here.";

void ShowError(const std::string& text) { ShowMessageBox(kErrorCaption, text, TMessageIcon::Warning); }

}  // namespace

TMainForm::TMainForm(const std::string& playerPath, TCommandsStorage& commands)
    : fPlayerPath(playerPath), fCommands(commands), fMouseMonitor(SetCursorVisible),
      fConsent(std::make_unique<TProgramConsent>(
          std::make_unique<TDisplayConsentDialog>([this]() -> const TPlatformWindow* { return fWindow.get(); }),
          TConsentStore(TConsentStore::DefaultFolder()))),
      fLauncher(std::make_unique<TGuardedLauncher>(*fConsent, Clock(), MakeSystemStarter())) {}

TMainForm::~TMainForm() {
  if (fHooked) {
    HookManager().Unhook(Application()->ApplicationWindow(), {kWindowEventMessage},
                         TMsgHandler::Of<&TMainForm::OnWindowEvent>(this));
  }
  fCursorTimer.SetEnabled(false);
  // The media player asks the viewer: it goes first.
  fMedia.reset();
  // The engine and its device go before the window they draw into.
  fViewer.reset();
  fScreenSaverOff.reset();
  fPrefetch.reset();
  fWindow.reset();
  if (fWindowSystemOpen) CloseWindowSystem();
}

// --- Creation -------------------------------------------------------------------

bool TMainForm::MakeWindow() {
  T3DEngine* engine = Get3DEngine();
  Log().Write("Render engine ready");
  if (!engine) {
    ShowError("Cannot open a render device: OpenGL 3.3 is not available");
    return false;
  }
  std::string error;
  const TWindowSettings settings{StringToUtf8(kDefaultCaption), 640, 480, false, engine->DeviceWindowSurface()};
  fWindow = CreatePlatformWindow(settings, error);
  if (!fWindow) {
    ShowError("Cannot make the show's window: " + error);
    return false;
  }
  Log().Write("Main window made");
  if (fStartupChild) fWindow->SetAlwaysOnTop(true);
  HookManager().Hook(Application()->ApplicationWindow(), {kWindowEventMessage},
                     TMsgHandler::Of<&TMainForm::OnWindowEvent>(this));
  fHooked = true;
  return true;
}

bool TMainForm::Start() {
  fStartupChild = IsStartupChild(fCommands);

  TZelShowViewer::TSettings settings;
  settings.display = static_cast<int32_t>(fCommands.IntValue(u"display", 0));
  settings.desktopAlign = fCommands.HasCommand(u"desktopalign");
  settings.resize = fCommands.HasCommand(u"resize");
  settings.cover = fCommands.HasCommand(u"cover");
  settings.playerFileName = Utf8ToString(fPlayerPath);
  settings.music = [](TZelSource& source) { return MakeShowMusic(source, TWaveOutDeviceChoice{}); };
  fViewer = std::make_unique<TZelShowViewer>(*this, std::move(settings));
  fViewer->SetActionsEnabled(true);
  fViewer->SetCallbacks({[this](int32_t position, bool ended) { OnPosition(position, ended); },
                         [this](const TZelActionInfo& action) { RunAction(action); },
                         [this](std::unique_ptr<TBitmap> frame) { OpenPrintDialog(std::move(frame)); },
                         [this](TPointerObject object) { OnPointerObject(object); }});
  fCursorTimer.SetInterval(TMouseMonitor::kPollIntervalMs);
  fCursorTimer.SetOnTimer([this](TCustomWinTimer&) { fMouseMonitor.Poll(); });
  MakeMediaSession();

  const TShowRequest request = fRequest ? *fRequest : ShowRequestFrom(fCommands, fPlayerPath);
  if (request.isProject) fProjectFileName = request.fileName;
  if (!OpenShow(request.fileName, !request.isProject, true, StartPositionFrom(fCommands))) return false;
  // The media library is built into the player: a library file the show
  // carries for it is never loaded (said once in the log).
  if (fShow->Accessor().OpenStream(u"ffmpeg.dll")) TFFMpegDll::IgnoreLibraryFile(u"ffmpeg.dll");
  fPlayerVersion = fShow->Version();
  fViewer->SetPaused(false);
  fCreatedAt = Clock().Milliseconds();
  return true;
}

// --- Opening a show ----------------------------------------------------------------

bool TMainForm::OpenShow(const TString& name, bool executable, bool withChecks, const TStartPosition& start) {
  Log().Write("Open show: " + QuoteShowText(TStringView(name)));
  const bool wasPlaying = !fViewer->Paused();
  if (wasPlaying) fViewer->SetPaused(true);
  std::string message;
  // A start-up child shows the start-up dialog in place of the show.
  TAccessorPreparation prepare;
  if (fStartupChild)
    prepare = [](TFileAccessor& accessor, TStringView project) { InstallStartupTransform(accessor, project); };
  // A folder show's project is the text it was made as.
  const bool madeProject = fRequest && fRequest->projectText && name == fRequest->fileName;
  std::unique_ptr<TZelShowLocator> show =
      madeProject ? OpenRequestedShow(*fRequest, message, prepare) : OpenShowFile(name, !executable, message, prepare);
  Log().Write("Show file opened");
  if (!show) {
    ShowError(message);
    return false;
  }
  if (withChecks && !PassesChecks(*show, name, executable)) {
    if (wasPlaying) fViewer->SetPaused(false);
    return false;
  }
  if (fKiosk) ApplyKioskOptions(*show->Project());
  // Built before the current show is let go: a show that cannot be played
  // leaves the one playing as it was.
  std::unique_ptr<TZelSource> source = BuildShowSource(*show, Utf8ToString(fPlayerPath), message);
  if (!source) {
    ShowError(message);
    if (wasPlaying) fViewer->SetPaused(false);
    return false;
  }
  fPrefetch.reset();
  MakeCurrent(std::move(show), std::move(source));
  Log().Write("Show options made");
  // The window is made once there is a show for it. Making the render
  // device takes a while: the first slide's pictures are decoded meanwhile.
  if (!fWindow) {
    StartPrefetch(StartTime(start));
    if (!MakeWindow()) return false;
  }
  fWindow->SetTitle(StringToUtf8(fSource->MainSection().ReadString(u"opt_scr_caption", kDefaultCaption)));
  try {
    fViewer->LoadShow(fShow->Accessor(), *fShow->Project(), StartTime(start));
  } catch (const std::exception& e) {
    // A show whose options cannot be played ("No Slides in Presentation").
    Log().Write(std::string("Open show failed: ") + e.what());
    ShowError(std::string(kCannotLoadShow) + "\r" + e.what());
    return false;
  }
  if (wasPlaying) fViewer->SetPaused(false);
  RememberShowName(name, executable);
  ShowOpenedForMedia();
  return true;
}

bool TMainForm::PassesChecks(const TZelShowLocator& show, const TString& name, bool executable) {
  const TIniStorage& project = *show.Project();
  const TPasswordCheck password =
      CheckShowPassword(project, [this](const std::string& caption, TWindowSize size, std::string& error) {
        return MakePasswordWindow(caption, size, error);
      });
  if (password == TPasswordCheck::NoDialog) ShowError(kPasswordNoDialog);
  // A wrong password or Cancel refuses the show without a word.
  if (password == TPasswordCheck::Refused || password == TPasswordCheck::NoDialog) return false;
  if (!fStartupChild && project.ReadBool(u"main", u"stw_show", false) && !StartupWindowConfirms(name, executable)) {
    Log().Write("Start-up window: the show was refused");
    return false;
  }
  if (IsScreenSaverFileName(Utf8ToString(fPlayerPath))) {
    if (fAnotherInstance || !IsScreenSaverRequest(fCommands)) {
      Log().Write("Screen saver: refused (another instance runs, or no /s)");
      return false;
    }
  }
  return true;
}

std::unique_ptr<TDialogWindow> TMainForm::MakePasswordWindow(const std::string& caption, TWindowSize size,
                                                             std::string& error) {
  if (RunningWithoutDisplay()) {
    error = "there is no display";
    return nullptr;
  }
  if (!OpenWindowSystem()) {
    // A display server that was starting may refuse one connection: one
    // more try before the show is refused.
    Log().Write("Window system not opened: " + WindowSystemError() + "; trying again");
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (!OpenWindowSystem()) {
      error = "the display cannot be used: " + WindowSystemError();
      return nullptr;
    }
  }
  // Above the monitor the show plays on.
  const std::vector<TRect> monitors = MonitorBounds();
  const int32_t display = static_cast<int32_t>(fCommands.IntValue(u"display", 0));
  TRect monitor{0, 0, size.width, size.height};
  if (!monitors.empty()) {
    const bool chosen = display >= 1 && display <= static_cast<int32_t>(monitors.size());
    monitor = monitors[chosen ? static_cast<size_t>(display - 1) : 0];
  }
  std::unique_ptr<TDialogWindow> window = CreateDialogWindow(caption, size, monitor, fWindow.get(), error);
  CloseWindowSystem();
  return window;
}

void TMainForm::MakeCurrent(std::unique_ptr<TZelShowLocator> show, std::unique_ptr<TZelSource> source) {
  // The old source refers to the old show: it goes first.
  fSource.reset();
  fShow = std::move(show);
  fSource = std::move(source);
  const TIniSection& main = fSource->MainSection();
  // A kiosk has only the show's own ways out.
  fMapping = std::make_unique<TInputMappingClass>(main, !fKiosk);
  fWheelNavigation = !fKiosk && !main.ReadBool(u"opt_lockwheel", false);
  SetUpCursor(main);
  // A screen saver is the system's business; any other show keeps the
  // desktop's screen saver off while it plays.
  if (fSource->ScreenSaver() || IsScreenSaverFileName(Utf8ToString(fPlayerPath))) {
    fScreenSaverOff.reset();
  } else if (!fScreenSaverOff) {
    fScreenSaverOff = std::make_unique<TScreenSaverInhibitor>();
  }
}

void TMainForm::StartPrefetch(double startTime) {
  // The monitors are known once the window system is up; the device needs
  // it too.
  if (!OpenWindowSystem()) return;
  fWindowSystemOpen = true;
  const TWindowGeometry geometry = fViewer->PlannedGeometry(*fShow->Project());
  fPrefetch = std::make_unique<TFirstSlidePrefetch>(fShow->Accessor(), *fShow->Project(), Utf8ToString(fPlayerPath),
                                                    geometry.clientWidth, geometry.clientHeight,
                                                    fCommands.HasCommand(u"cover"), startTime);
}

void TMainForm::SetUpCursor(const TIniSection& main) {
  const int32_t mode = main.ReadInteger(u"opt_hidecursor", 0);
  uint32_t interval = 0;
  bool hidden = false;
  if (mode == 1) {
    hidden = true;
  } else if (mode == 2) {
    interval = static_cast<uint32_t>(std::max(0, main.ReadInteger(u"opt_hc2_hideinterval", 0))) * 1000;
    hidden = main.ReadBool(u"opt_hc2_hideonstartup", false);
  }
  fMouseMonitor.SetHideInterval(interval);
  fMouseMonitor.SetHidden(hidden);
  fCursorTimer.SetEnabled(interval > 0);
}

double TMainForm::StartTime(const TStartPosition& start) const {
  if (start.slide) return GoToSlideTarget(*fSource, *start.slide - 1);
  return start.timeMs.value_or(0);
}

void TMainForm::RememberShowName(const TString& name, bool executable) {
  fShowFileName = name;
  const TString exeName = fShow->Project()->ReadString(u"Main", u"opt_exefn", u"");
  if (!exeName.empty() && !executable) {
    fShowFileName = exeName;
  } else if (exeName.empty() && executable) {
    ShowError(kExeNameEmpty);
  }
  fShowFolder = FolderOf(fShowFileName);
  // What the show starts is judged by the file it was opened from: the
  // viewer's consent is for that file, its documents lie beside it.
  fConsent->SetShow(StringToUtf8(name));
  fLauncher->SetShowFolder(StringToUtf8(FolderOf(name)));
}

// --- The window for the viewer ------------------------------------------------------

bool TMainForm::WindowVisible() { return fWindow && fWindow->Visible(); }

void TMainForm::ShowWindow() {
  if (!fWindow) return;
  fWindow->Show();
  Log().Write("Main window shown");
}

void TMainForm::FrameExtents(int32_t& width, int32_t& height) {
  const std::optional<TFrameBorders> borders = fWindow ? fWindow->FrameBorders() : std::nullopt;
  if (borders) {
    width = borders->left + borders->right;
    height = borders->top + borders->bottom;
  } else {
    width = height = 0;
  }
}

std::vector<TRect> TMainForm::Monitors() { return MonitorBounds(); }

void TMainForm::PlaceWindow(const TWindowGeometry& geometry) {
  if (!fWindow) return;
  fWindow->SetBordered(geometry.bordered);
  fWindow->SetResizable(geometry.sizeable);
  fWindow->SetClientSize({geometry.clientWidth, geometry.clientHeight});
  // The window is placed by its client area; the frame's left and top lie
  // before it.
  TFrameBorders borders;
  if (geometry.bordered) borders = fWindow->FrameBorders().value_or(TFrameBorders{});
  fWindow->SetPosition({geometry.window.Left + borders.left, geometry.window.Top + borders.top});
  Log().Write("Window placed: " + std::to_string(geometry.window.Left) + "," + std::to_string(geometry.window.Top) +
              " client " + std::to_string(geometry.clientWidth) + "x" + std::to_string(geometry.clientHeight));
}

// --- Closing ------------------------------------------------------------------------

void TMainForm::OnPosition(int32_t, bool ended) {
  if (fMedia) fMedia->Refresh();
  if (!ended || fClosing || !fSource || fSource->RepeatMode() != TRepeatMode::Close) return;
  fExitAtLastSlide = true;
  fExitRequested = true;
  CloseRequest();
}

}  // namespace zel
