#include "player/frame_export.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/clock.h"
#include "core/log.h"
#include "imaging/bitmap.h"
#include "imaging/pixel_format.h"
#include "ini/ini_document.h"
#include "package/show_locator.h"
#include "platform/interrupt_scope.h"
#include "player/engine.h"
#include "player/export_show_sound.h"
#include "player/frame_feed.h"
#include "player/frame_outputs.h"
#include "player/show_opening.h"
#include "player/slide_loader.h"
#include "player/wav_sound_file.h"
#include "render/draw_device.h"
#include "render/drawer_3d.h"
#include "render/engine_3d.h"
#include "show/zel_source.h"

namespace zel {

namespace {

constexpr int32_t kLargestFrame = 8192;
constexpr int32_t kWorstCrf = 51;
// Steps the engine may take without drawing before the export gives up.
constexpr int kMostIdleSteps = 2000;
// Where the virtual clock of an export starts.
constexpr uint64_t kClockStart = 1000000;

bool ParseNumber(const std::string& text, double& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && std::isfinite(value);
}

bool ParseSize(const std::string& text, int32_t& width, int32_t& height) {
  const size_t x = text.find('x');
  double w = 0, h = 0;
  if (x == std::string::npos || !ParseNumber(text.substr(0, x), w) || !ParseNumber(text.substr(x + 1), h)) return false;
  if (w != std::floor(w) || h != std::floor(h) || w < 1 || h < 1 || w > kLargestFrame || h > kLargestFrame)
    return false;
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  return true;
}

bool TakeOne(const std::string& name, const std::string& value, TExportOptions& o, std::string& error) {
  double number = 0;
  if (name == "--export-frames") {
    o.directory = value;
  } else if (name == "--export-video") {
    o.videoFile = value;
  } else if (name == "--export-audio") {
    o.audioFile = value;
  } else if (name == "--frame") {
    if (!ParseSize(value, o.width, o.height)) error = "--frame must be WxH, each from 1 to 8192";
  } else if (!ParseNumber(value, number)) {
    error = name + " needs a number";
  } else if (name == "--fps") {
    if (number <= 0 || number > 1000 || number != std::floor(number)) error = "--fps must be a whole number from 1";
    o.fps = static_cast<int32_t>(number);
  } else if (name == "--crf") {
    if (number < 0 || number > kWorstCrf || number != std::floor(number))
      error = "--crf must be a whole number from 0 to 51";
    o.crf = static_cast<int32_t>(number);
  } else if (name == "--from") {
    o.from = number;
  } else if (name == "--to") {
    o.to = number;
  } else {
    if (number < 0) error = "--hold must not be negative";
    o.hold = number;
  }
  return error.empty();
}

// The switches that take a value.
bool IsExportSwitch(const std::string& a) {
  return a == "--export-frames" || a == "--export-video" || a == "--export-audio" || a == "--fps" || a == "--from" ||
         a == "--to" || a == "--frame" || a == "--hold" || a == "--crf";
}

bool IsExportTarget(const std::string& a) {
  return a == "--export-frames" || a == "--export-video" || a == "--export-audio";
}

// The switches that are each fine alone but not together.
std::string CombinationError(const TExportOptions& options, bool requested) {
  if (!options.directory.empty() && !options.videoFile.empty())
    return "--export-frames DIR and --export-video FILE exclude each other: give one of them";
  if (!options.audioFile.empty() && options.audioFile == options.videoFile)
    return "--export-audio FILE and --export-video FILE must name two files";
  if (!requested && (options.to || options.from != 0))
    return "--from, --to, --fps, --frame and --hold go with --export-frames DIR, --export-video FILE or "
           "--export-audio FILE";
  if (options.crf && options.videoFile.empty()) return "--crf goes with --export-video FILE";
  if (options.noAudio && options.videoFile.empty()) return "--no-audio goes with --export-video FILE";
  return {};
}

// Fades, timers and pacing run on this clock, which stands still: the
// frames' show times come from the stepper, and no wait costs real time.
struct TVirtualClockScope {
  TVirtualClock clock{kClockStart, false};
  TClockOverride use{clock};
};

// "frames 120 of 600 (20 %), 45.2 frames a second, 0:11 left" on one
// line of stderr, redrawn as the export goes.
class TProgress {
 public:
  explicit TProgress(int64_t total) : fTotal(total), fBegan(std::chrono::steady_clock::now()) {}
  void Show(int64_t done, int64_t written) const {
    if (written % 30 != 0 && done != fTotal) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - fBegan).count();
    const double rate = seconds > 0 ? static_cast<double>(written) / seconds : 0.0;
    const auto left = rate > 0 ? static_cast<long long>(std::llround(static_cast<double>(fTotal - done) / rate)) : 0LL;
    std::fprintf(stderr, "\rframes %lld of %lld (%lld %%), %.1f frames a second, %lld:%02lld left",
                 static_cast<long long>(done), static_cast<long long>(fTotal),
                 static_cast<long long>(fTotal > 0 ? done * 100 / fTotal : 100), rate, left / 60, left % 60);
  }

 private:
  int64_t fTotal;
  std::chrono::steady_clock::time_point fBegan;
};

// ZEL_EXPORT_YUV=1 has a video's frames converted to YUV on the render
// device and read back through pixel buffers. Not by default: on Mesa's
// software rasteriser (llvmpipe) the shader pass and the read-back of the
// planes cost more processor time than reading the frame back whole and
// converting it on the encoder's thread.
bool YuvReadBackAsked() {
  const char* value = std::getenv("ZEL_EXPORT_YUV");
  return value && std::string(value) == "1";
}

// What the export draws: an engine without a window of its own, stepped
// one frame at a time.
struct TExportScene {
  TExportScene(std::unique_ptr<TZelSource> source, const TExportOptions& options, TDeviceWindow& window, int32_t width,
               int32_t height, const std::string& playerPath, TShowMusicFactory music, bool video)
      : engine(std::make_unique<TZelDrawController>(&window.Device()),
               EngineOptions(options, width, height, playerPath, std::move(music))),
        feed(width, height, video, YuvReadBackAsked()) {
    engine.SetCallbacks({nullptr, nullptr, [](const TZelEventData& data) {
                           // Actions that would leave the player are not carried out here.
                           if (data.Code == TViewerMessage::Action && data.Text)
                             Log().Write("export: action skipped: " + StringToUtf8(data.Text->Text));
                         }});
    engine.SetFrameSink([this](TDeviceDrawer& drawer) { feed.Capture(drawer); });
    engine.EnableStepping();
    engine.OpenSource(std::move(source), options.from, false);
    // Nobody sees the window: frames are read back, never shown.
    if (auto* drawer = dynamic_cast<T3DDrawer*>(&engine.Controller().Drawer())) {
      drawer->SetPresentSkipped(true);
      drawer->SetFadeEndsWanted(feed.TakesFades());
    }
  }
  static TZelEngine::TOptions EngineOptions(const TExportOptions& options, int32_t width, int32_t height,
                                            const std::string& playerPath, TShowMusicFactory music) {
    TZelEngine::TOptions result;
    result.music = std::move(music);
    result.playerFileName = Utf8ToString(playerPath);
    result.screenWidth = width;
    result.screenHeight = height;
    result.cover = options.cover;
    return result;
  }

  TZelEngine engine;
  // After the engine, so that it goes first: it holds buffers on the device.
  TFrameFeed feed;
};

// Where an export's frames and sound go.
struct TExportTargets {
  TFrameOutput& frames;
  TWavSoundFile* wav = nullptr;  // --export-audio
  // Whether anything keeps the sound: without, none is asked for.
  bool Sound() const { return wav || frames.KeepsSound(); }
};

// The show's sound for the export, made once the scene has opened the show:
// the one the options give, else the show's own music.
std::unique_ptr<TExportSoundTrack> MakeSoundTrack(const TExportOptions& options, TZelSource& source,
                                                  TExportShowSound& showSound) {
  std::unique_ptr<TExportSound> sound = options.soundFactory ? options.soundFactory(source) : showSound.MakeSound();
  return std::make_unique<TExportSoundTrack>(std::move(sound), options.fps);
}

// Hands the sound of the frame written last to every target that keeps it.
bool WriteFrameSound(TExportSoundTrack& track, uint64_t clockMs, bool showStill, TExportTargets& targets,
                     std::string& error) {
  const std::span<const int16_t> samples = track.NextFrame(clockMs, showStill);
  return targets.frames.WriteSound(samples, error) && (!targets.wav || targets.wav->Write(samples, error));
}

bool FinishTargets(TExportSoundTrack* sound, TExportTargets& targets, std::string& error) {
  if (sound) sound->Finish();
  return targets.frames.Finish(error) && (!targets.wav || targets.wav->Finish(error));
}

void LogFrameCounts(const TFrameFeed::TCounts& counts) {
  Log().Write("export: " + std::to_string(counts.readBack) + " frames drawn and read back, " +
              std::to_string(counts.mixed) + " mixed from fade ends, " + std::to_string(counts.repeated) + " repeated");
}

// Steps the engine frame by frame and hands what it draws, and the sound
// that goes with it, to the targets.
template <typename TFail>
int RunExport(std::unique_ptr<TZelSource> source, const TExportOptions& options, double to, int32_t width,
              int32_t height, const std::string& playerPath, TExportTargets& targets, const TFail& fail) {
  TVirtualClockScope clock;
  T3DEngineScope engineScope;
  auto window = TDeviceWindow::Create(width, height, false, "zelplayer export");
  if (!window) return fail("cannot open a render device for the frames");
  TZelSource& show = *source;
  // The show's own music plays when the sound is kept and the options give
  // no other.
  TExportShowSound showSound;
  const bool ownMusic = targets.Sound() && !options.soundFactory;
  TExportScene scene(std::move(source), options, *window, width, height, playerPath,
                     ownMusic ? showSound.MusicFactory() : TShowMusicFactory{}, targets.frames.TakesYuv());
  TZelEngine& engine = scene.engine;
  // Made after the scene and so gone before it, as the show it may refer to.
  const auto sound = targets.Sound() ? MakeSoundTrack(options, show, showSound) : nullptr;

  const double step = 1000.0 / options.fps;
  const auto total = static_cast<int64_t>(std::llround((to - options.from) / step));
  const TProgress progress(total);
  int64_t showFrame = 0, written = 0;
  double held = 0;
  int idle = 0;
  std::string error;
  while (showFrame < total) {
    if (TInterruptScope::Interrupted())
      return fail(std::string("interrupted by ") + TerminationSignalName(TInterruptScope::Signal()));
    engine.SetStepperTime(options.from + static_cast<double>(showFrame) * step);
    engine.RunStep();
    if (scene.feed.TakeRedraw()) engine.RedrawStep();
    bool given = false;
    if (!scene.feed.Step(engine.FrameDrawn(), engine.FrameUnchanged(), targets.frames, given, error))
      return fail(error);
    if (!given) {
      if (++idle > kMostIdleSteps) return fail("the show never became ready to draw at " + std::to_string(showFrame));
      continue;
    }
    idle = 0;
    ++written;
    // The program's clock moves by a frame, so fades, timers and the sound
    // run at the frames' pace.
    const uint64_t frameEnd = kClockStart + static_cast<uint64_t>(std::llround(static_cast<double>(written) * step));
    clock.clock.Set(frameEnd);
    if (sound && !WriteFrameSound(*sound, frameEnd, engine.Waiting(), targets, error)) return fail(error);
    if (engine.Waiting()) {
      // A slide that waits for the user is held, then the show goes on as
      // "nextslide" would.
      held += step;
      if (held < options.hold) continue;
      held = 0;
      engine.ContinueFromBarrier();
    }
    ++showFrame;
    progress.Show(showFrame, written);
  }
  std::fprintf(stderr, "\n");
  if (!scene.feed.Flush(targets.frames, error)) return fail(error);
  LogFrameCounts(scene.feed.Counts());
  scene.feed.Release();
  engine.StopEngine();
  if (!FinishTargets(sound.get(), targets, error)) return fail(error);
  return 0;
}

// Opens where the frames go; a video's size is made even first, as 4:2:0
// video needs it.
std::unique_ptr<TFrameOutput> OpenOutput(const TExportOptions& options, int32_t& width, int32_t& height,
                                         std::string& error) {
  if (options.videoFile.empty())
    return options.directory.empty() ? OpenNoFrames() : OpenPngFrames(options.directory, error);
  const int32_t evenWidth = width & ~1, evenHeight = height & ~1;
  if (evenWidth < 2 || evenHeight < 2) {
    error = "the frame " + std::to_string(width) + "x" + std::to_string(height) + " is too small for a video";
    return nullptr;
  }
  if (evenWidth != width || evenHeight != height) {
    std::fprintf(stderr, "zelplayer: the frame %dx%d is rounded to %dx%d for the video\n", width, height, evenWidth,
                 evenHeight);
    width = evenWidth;
    height = evenHeight;
  }
  TVideoSettings settings;
  settings.path = options.videoFile;
  settings.width = width;
  settings.height = height;
  settings.fps = options.fps;
  settings.crf = options.crf.value_or(settings.crf);
  settings.audio = !options.noAudio;
  return OpenVideoFrames(settings, error);
}

}  // namespace

bool TakeExportSwitches(std::vector<std::string>& arguments, TExportOptions& options, bool& requested,
                        std::string& error) {
  requested = false;
  std::vector<std::string> kept;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--no-audio") {
      options.noAudio = true;
      continue;
    }
    if (!IsExportSwitch(a)) {
      kept.push_back(a);
      continue;
    }
    if (i + 1 >= arguments.size()) {
      error = a + " needs a value";
      return false;
    }
    requested = requested || IsExportTarget(a);
    if (!TakeOne(a, arguments[++i], options, error)) return false;
  }
  arguments = std::move(kept);
  error = CombinationError(options, requested);
  return error.empty();
}

int ExportFrames(TZelShowLocator& show, const TExportOptions& options, const std::string& playerPath) {
  const auto fail = [](const std::string& message) {
    std::fprintf(stderr, "zelplayer: %s\n", message.c_str());
    return 1;
  };
  // Ctrl+C, SIGTERM (timeout, service managers) and SIGHUP end the export
  // between two frames, so that the outputs take away what they had begun
  // instead of leaving a truncated file.
  const TInterruptScope interrupt;
  std::string message;
  std::unique_ptr<TZelSource> source = BuildShowSource(show, Utf8ToString(playerPath), message);
  if (!source) return fail(MessageOnOneLine(message));
  const bool repeats = source->RepeatMode() == TRepeatMode::Repeat;
  if (!options.to && repeats) return fail("the show repeats: give --to MS for the end of the export");
  const double to = options.to.value_or(source->TotalLength());
  if (!(options.from < to)) return fail("--from must lie before --to (the show's end without --to)");
  int32_t width = options.width, height = options.height;
  if (width == 0) {
    width = source->MainSection().ReadInteger(u"opt_scr_width", 640);
    height = source->MainSection().ReadInteger(u"opt_scr_height", 480);
  }
  if (width < 1 || height < 1 || width > kLargestFrame || height > kLargestFrame)
    return fail("the frame size must be 1 to 8192 pixels a side: give --frame WxH");
  std::string error;
  const auto output = OpenOutput(options, width, height, error);
  if (!output) return fail(error);
  TWavSoundFile wav;
  if (!options.audioFile.empty() && !wav.Open(options.audioFile, error)) return fail(error);
  TExportTargets targets{*output, options.audioFile.empty() ? nullptr : &wav};
  return RunExport(std::move(source), options, to, width, height, playerPath, targets, fail);
}

}  // namespace zel
