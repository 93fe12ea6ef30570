/*
 * The player's entry point. It answers --version and --help at once, then takes the player's own
 * double-dash switches (kiosk, export, program policy, folder show) out of the arguments, each
 * Take step removing its own. What is left is split into plain show names and the show's
 * single-dash switches, which fill the command-line store. After the single-instance lock, the
 * colour depth check, the log and the services are set up, it either checks or exports a show
 * without a window, or plays it in the main window. It then tears down audio, the media library's
 * reference and the log, in that order.
 */
#include "player/program_entry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/command_line.h"
#include "audio/channel_killer.h"
#include "core/log.h"
#include "foldershow/folder_show_options.h"
#include "platform/display.h"
#include "platform/instance_lock.h"
#include "platform/paths.h"
#include "platform/session_bus.h"
#include "platform/special_folders.h"
#include "player/folder_show_request.h"
#include "player/frame_export.h"
#include "player/kiosk_mode.h"
#include "player/main_form.h"
#include "player/player_log_file.h"
#include "player/player_services.h"
#include "player/program_policy.h"
#include "player/show_opening.h"
#include "render/engine_3d.h"
#include "show/zel_source.h"
#include "video/media_library.h"

namespace zel {

const char* const kPlayerVersion = ZEL_VERSION;
const char* const kColorDepthMessage =
    "Currently you have 256 or 16 colors display mode.\rSet True color or High color display mode.";
const char* const kErrorCaption = "Slideshow Error";

// 16 bits (high colour) and above pass; 8 (256 colours) and 4 (16 colours) do not.
bool ColorDepthSupported(int bitsPerPixel) { return bitsPerPixel > 15; }

// Printed by --help; the switches it lists are the ones PlayerMain and the Take steps read.
std::string PlayerUsage() {
  return "usage: zelplayer [SWITCH [VALUE]]... [SHOW.ZlShow | PROJECT.zel | FOLDER | PICTURE...]\n"
         "\n"
         "Plays the show appended to this executable, the one the switches name, or the one named\n"
         "plainly (relative to the current folder): a show file, a project file, or a folder of\n"
         "pictures (or picture files) played at once as a show with the folder's music.\n"
         "\n"
         "  -filename FILE   open a plain project file, with its files beside it\n"
         "  -exename FILE    open the show package in FILE (an executable or a .ZlShow file)\n"
         "  -slide N         start at slide N (1-based)\n"
         "  -time N          start at N - 1 milliseconds (-slide wins)\n"
         "  -display N       show on monitor N (1-based); the primary one otherwise\n"
         "  -filelog         write a log file beside the player (its name with .log),\n"
         "                   else under $XDG_STATE_HOME/zelplayer/\n"
         "  -log             write the log to standard error\n"
         "  -cover           slide loader fill mode\n"
         "  -desktopalign    align the window to the desktop\n"
         "  -resize          let the window be resized\n"
         "  /s               start as a screen saver\n"
         "\n"
         "  --allow-programs start the programs, documents and addresses a show asks for without\n"
         "                   asking (kiosks, scripts); the blocked commands and the limits still hold\n"
         "  --deny-programs  start none of them, without asking (web and mail addresses still open)\n"
         "                   Without either, the viewer is asked the first time a show wants to\n"
         "                   start something (nothing starts without a display or in a screen saver)\n"
         "  --kiosk          play unattended: full screen on the -display monitor, repeated, the\n"
         "                   cursor hidden; only the show's own actions (Escape does not close it);\n"
         "                   nothing a show asks for starts without --allow-programs\n"
         "  --check          open the show, print 'ready VERSION' (or why not) and exit\n"
         "  --export-frames DIR [--fps N] [--from MS] [--to MS] [--frame WxH] [--hold MS]\n"
         "                   draw the show without a display into DIR/frame-000000.png, ...: frame k\n"
         "                   at show time from + k x 1000 / N (N 30); a slide that waits is held\n"
         "                   MS of show time (3000); --to defaults to the end of a show that\n"
         "                   does not repeat\n"
         "  --export-video FILE.mp4 [--crf Q] [--no-audio] [the switches of --export-frames but DIR]\n"
         "                   the same frames as one H.264 video (libx264, preset medium, yuv420p,\n"
         "                   BT.709), quality --crf Q from 0 (lossless) to 51 (20), with the show's\n"
         "                   sound as AAC stereo at 44.1 kHz and 192 kbit/s (--no-audio: none); an\n"
         "                   odd frame size is rounded down to even; the file appears only when\n"
         "                   complete (FILE.mp4.part until then)\n"
         "  --export-audio FILE.wav\n"
         "                   the show's sound as a 16-bit stereo 44.1 kHz WAV file, exactly as long\n"
         "                   as the frames; with --export-frames or --export-video beside them, or\n"
         "                   alone (the show is stepped as for frames and only the sound is kept;\n"
         "                   the same switches apply); FILE.wav.part until complete\n"
         "\n"
         "A folder show: pictures in the order they were taken (their EXIF date, else their name),\n"
         "each filling the screen or over a blurred copy of itself, with a gentle pan and zoom\n"
         "  --slide MS       each slide MS long (5000)\n"
         "  --fit-to-music   the slides share out the music's length, so the show ends with it\n"
         "  --transition NAME|random\n"
         "                   one transition for every slide, or the catalogue at random (by\n"
         "                   default a rotation of cross-fades and livelier ones)\n"
         "  --no-motion      pictures stand still\n"
         "  --music FILE     more music after the folder's own\n"
         "  --title TEXT     a title over the first slide\n"
         "  --captions exif|name|none\n"
         "                   a caption on every slide: the date taken, the file's name, or none\n"
         "\n"
         "  --version        print the version and exit\n"
         "  --help           print this text and exit\n"
         "\n"
         "The switches' file names are taken relative to the player's folder; a leading ../ climbs\n"
         "one folder.\n";
}

namespace {

// Our own switches use a double dash so that they never meet a show's.
bool HasOwnSwitch(int argc, const char* const* argv, const char* name) {
  // Matches an exact argument anywhere after the program name, even after a show name;
  // "--version=1" does not match.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return true;
  }
  return false;
}

void ChooseLog(TCommandsStorage& commands, const std::string& playerPath) {
  // -filelog wins over -log when both are given.
  if (commands.HasCommand(u"filelog")) {
    std::string note;
    InstallLog(OpenPlayerFileLog(playerPath, StateFolder(), note));
    // A non-empty note from opening the file log goes to standard error, with the program's name
    // in front.
    if (!note.empty()) std::fprintf(stderr, "zelplayer: %s\n", note.c_str());
  } else if (commands.HasCommand(u"log")) {
    InstallLog(std::make_unique<TStdLog>());
  } else {
    InstallLog(nullptr);
  }
  // For finding where time goes: every line with its thread and the
  // milliseconds since start.
  if (const char* times = std::getenv("ZEL_LOG_TIMES"); times && std::strcmp(times, "1") == 0) {
    Log().ShowTime = true;
    Log().ShowThreadId = true;
  }
  // Written after the log and its columns are chosen, so the header goes to the chosen log in the
  // chosen format.
  Log().WriteHeader(playerPath);
}

// Opens the show without a window: "--check" reports whether it opens,
// "--export-frames" and "--export-video" draw its frames into files.
int CheckOrExport(const TShowRequest& request, bool checkOnly, const TExportOptions& exportOptions,
                  const std::string& playerPath) {
  // Logged before opening, so an open failure below follows the name it concerns.
  Log().Write((request.isProject ? "Opening project: " : "Opening show: ") +
              QuoteShowText(TStringView(request.fileName)));
  std::string error;
  const auto show = OpenRequestedShow(request, error);
  if (!show) {
    Log().Write("Open failed: " + error);
    // The open error may break lines with \r; they become \n for the terminal.
    for (char& c : error) c = c == '\r' ? '\n' : c;
    std::fprintf(stderr, "zelplayer: %s\n", error.c_str());
    return 1;
  }
  // Exporting returns ExportFrames' code as it is; the source build check below applies only to
  // --check.
  if (!checkOnly) return ExportFrames(*show, exportOptions, playerPath);
  // Ready only when what playing builds first builds.
  if (!BuildShowSource(*show, Utf8ToString(playerPath), error)) {
    std::fprintf(stderr, "zelplayer: %s: %s\n", kErrorCaption, MessageOnOneLine(error).c_str());
    return 1;
  }
  // Success prints one line on standard output and returns 0; every failure above writes to
  // standard error and returns 1.
  std::printf("ready %s\n", StringToUtf8(show->Version()).c_str());
  return 0;
}

// Plays the show in the main window until the player closes.
int PlayShow(const std::string& playerPath, TCommandsStorage& commands, const std::optional<TShowRequest>& request,
             bool anotherInstance, const TProgramPolicyChoice& programs, bool kiosk) {
  TVxApplication application;
  // Stays 1 when the form fails to start.
  int exitCode = 1;
  {
    // The form lives in an inner scope so that it is destroyed before Free3DEngine runs.
    TMainForm form(playerPath, commands);
    if (request) form.SetShowRequest(*request);
    form.SetAnotherInstanceRunning(anotherInstance);
    form.SetProgramPolicy(programs.policy, programs.reason);
    form.SetKiosk(kiosk);
    TSessionBusSettings bus;
    // In a kiosk the session bus cannot ask the player to quit.
    bus.canQuit = !kiosk;
    form.SetSessionBus(OpenSessionBus(bus));
    if (form.Start()) {
      application.Run();
      exitCode = application.ExitCode();
    } else {
      // A show that failed to open, or was refused (a wrong password), ends
      // without the loop, whose end finalises the application: what the
      // form queued on its way out fires while the form still exists.
      application.Finalise();
    }
  }
  // Runs only after the form and what it queued have gone.
  Free3DEngine();
  return exitCode;
}

// Nobody can answer the consent dialog without a display, nor where
// messages go to stderr (scripts that drive the player).
TProgramPolicyChoice ProgramPolicyFor(std::optional<TProgramPolicy> chosen, const TCommandsStorage& commands,
                                      const std::string& playerPath, bool kiosk) {
  // ZEL_MESSAGE_BOX set to exactly "stderr" counts as having no display, since no consent dialog
  // could be answered.
  const char* messages = std::getenv("ZEL_MESSAGE_BOX");
  const bool withoutDisplay = RunningWithoutDisplay() || (messages && std::strcmp(messages, "stderr") == 0);
  // A screen saver is recognised either by its switch or by the player's own file name.
  const bool screenSaver = IsScreenSaverRequest(commands) || IsScreenSaverFileName(Utf8ToString(playerPath));
  return ChooseProgramPolicy(chosen, screenSaver, withoutDisplay, kiosk);
}

// The show the plain arguments name, if any; false after one line on stderr
// when they name none that can play, or when a switch names a show too.
bool PlainShowRequest(const std::vector<std::string>& plain, const TFolderShowOptions& options,
                      TCommandsStorage& commands, std::optional<TShowRequest>& request) {
  // Without plain names this succeeds with request left empty, and the caller falls back to the
  // switches.
  if (plain.empty()) return true;
  if (commands.HasCommand(u"filename") || commands.HasCommand(u"exename")) {
    std::fprintf(stderr, "zelplayer: name the show either plainly or with -filename or -exename, not both\n");
    return false;
  }
  std::string error;
  // An exception from reading the plain names becomes the error line, the same as a refused
  // request.
  try {
    if (ShowRequestFromPlain(plain, options, request, error)) return true;
  } catch (const std::exception& e) {
    error = e.what();
  }
  Log().Write("No show: " + error);
  std::fprintf(stderr, "zelplayer: %s\n", error.c_str());
  return false;
}

}  // namespace

int PlayerMain(int argc, const char* const* argv) {
  // Both are answered before anything else: no lock, no log and no switch parsing.
  if (HasOwnSwitch(argc, argv, "--version")) {
    std::printf("zelplayer %s\n", kPlayerVersion);
    return 0;
  }
  if (HasOwnSwitch(argc, argv, "--help")) {
    std::fputs(PlayerUsage().c_str(), stdout);
    return 0;
  }

  const bool checkOnly = HasOwnSwitch(argc, argv, "--check");
  const std::string playerPath = PlayerExecutablePath();
  // Our export switches leave the arguments before the show's own
  // switches are read, so their values never become a switch's value.
  std::vector<std::string> arguments(argv + 1, argv + argc);
  TExportOptions exportOptions;
  bool exporting = false;
  std::string switchError;
  std::optional<TProgramPolicy> programSwitch;
  // The Take steps run in this order, and the first that fails stops the rest; its error is
  // printed and the player exits with 1 before any lock or log exists.
  const bool kiosk = TakeKioskSwitch(arguments);
  TFolderShowOptions folderOptions;
  if (!TakeExportSwitches(arguments, exportOptions, exporting, switchError) ||
      !TakeProgramPolicySwitches(arguments, programSwitch, switchError) ||
      !TakeFolderShowSwitches(arguments, folderOptions, switchError)) {
    std::fprintf(stderr, "zelplayer: %s\n", switchError.c_str());
    return 1;
  }
  // What is left that is no switch names the show, relative to the current folder.
  const std::vector<std::string> plain = TakePlainArguments(arguments);
  // An argv-like array for the command-line store, holding argv[0] first and then pointers into
  // arguments, which must not change until FillFromArguments has read them.
  std::vector<const char*> kept{argv[0]};
  for (const std::string& argument : arguments) kept.push_back(argument.c_str());
  TCommandsStorage& commands = CommandLine();
  commands.FillFromArguments(static_cast<int>(kept.size()), kept.data());
  // -cover is a show switch, so it can only be read after the store is filled.
  exportOptions.cover = commands.HasCommand(u"cover");

  // The single-instance lock lives as long as the process.
  const TInstanceLock instance(playerPath);

  // When the depth cannot be read the check is skipped. A failed check exits with 0 after the
  // warning, before any log is installed.
  if (const auto bits = DesktopBitsPerPixel(); bits && !ColorDepthSupported(*bits)) {
    ShowMessageBox(kErrorCaption, kColorDepthMessage, TMessageIcon::Warning);
    return 0;
  }

  // The log starts only after the lock and the depth check, so an exit at the depth check writes
  // no log.
  ChooseLog(commands, playerPath);
  InstallPlayerServices();

  std::optional<TShowRequest> plainRequest;
  int exitCode = 0;
  // A bad or conflicting plain name ends the run with 1; the error is already on standard error.
  if (!PlainShowRequest(plain, folderOptions, commands, plainRequest)) {
    exitCode = 1;
  } else if (checkOnly || exporting) {
    // A plain name wins; otherwise -filename, -exename or the show appended to the player is read
    // from the switches.
    exitCode = CheckOrExport(plainRequest ? *plainRequest : ShowRequestFrom(commands, playerPath), checkOnly,
                             exportOptions, playerPath);
  } else {
    // The plain request, when there is none, leaves the form without SetShowRequest; the program
    // policy is chosen only here, since check and export start nothing.
    exitCode = PlayShow(playerPath, commands, plainRequest, instance.AnotherInstanceRunning(),
                        ProgramPolicyFor(programSwitch, commands, playerPath, kiosk), kiosk);
  }

  // Teardown order: audio channels and the media library first, while they can still log, then the
  // footer, and the log removed last.
  ShutdownChannelKiller();
  TFFMpegDll::ReleaseProcessReference();
  Log().WriteFooter();
  InstallLog(nullptr);
  return exitCode;
}

}  // namespace zel
