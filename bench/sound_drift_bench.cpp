// How closely the show's sound follows the show clock over a long show
// with many pauses. A generated show of 360 slides of 10 s (one hour) whose
// sound is one main-list file in sync mode, the whole show long: silence
// with a 5-ms click at the start of every slide, 8,000-Hz mono 8-bit PCM.
// It is played through the music player on the lockstep device in virtual
// time (output frame i sounds at exactly i / 44.1 ms) under a script: run;
// in the middle of every tenth slide pause, wait, run; ... so the file is
// paused mid-play and resumed 36 times an hour. Each click's onset in the
// 44.1-kHz output is turned into show time through the clock the player
// kept, and its deviation is that time less its slide's start. Printed for
// the default start mode (sounds start on the device frame of their show
// time, and a resumed file goes on where the show is) and, for comparison,
// the immediate one (sounds start when mixed, and a resumed file goes on
// from what was heard): the clicks found, the least-squares slope of the
// deviation against show time and the largest deviation, beside the aims
// (under 1 ms an hour, 3 ms or less). Exits 1 when the default mode misses
// them; the immediate row never fails the run. A device that mixes ahead of
// what it plays would make each immediate resume that much later; the
// lockstep device plays each frame as it mixes it, so here the immediate
// mode resumes on time too.
//
//   build/bench/sound_drift_bench [MINUTES [PAUSE_MS]]
//
// MINUTES (1 to 60, default 60) is how much of the show is played;
// PAUSE_MS (default 1234) how long each pause lasts.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/music_player.h"
#include "audio/show_sound_script.h"
#include "audio/show_sound_session.h"
#include "click_onsets.h"
#include "drift_figures.h"
#include "package/show_locator.h"
#include "show/zel_source.h"
#include "sound_drift_show.h"

namespace zel::drift_bench {
namespace {

// Not a whole number of the session's 5-ms steps: the session steps on the
// grid of the device's clock polls, so the length of a pause does not move
// the sound.
constexpr int64_t kDefaultPauseMs = 1234;
constexpr int32_t kPauseEverySlides = 10;
constexpr double kSlopeAimMsPerHour = 1.0;
constexpr double kLargestAimMs = 3.0;
// A sample this loud is the click (32,512 once its 8-bit samples are
// widened). The mixer's interpolation to 44.1 kHz rises to it from the
// output frame of its first sample's time and passes 100 on the next frame,
// 0.023 ms in; slide 1's click, under the start's 10-ms fade-in, 0.18 ms in.
constexpr int32_t kThreshold = 100;
// A click is followed by seconds of silence; 100 ms of it separate two.
constexpr int64_t kQuietFrames = 4410;

struct TRunResult {
  TDriftFigures Figures;
  double WallSeconds = 0;
};

// run; at the middle of every tenth slide pause, wait, run; ...; end.
std::string DriftScript(const TDriftShowShape& shape, int64_t endMs, int64_t pauseMs) {
  std::string script = "run";
  for (int64_t at = kPauseEverySlides * shape.SlideMs - shape.SlideMs / 2; at < endMs;
       at += kPauseEverySlides * shape.SlideMs)
    script += "; at " + std::to_string(at) + " pause; wait " + std::to_string(pauseMs) + "; run";
  return script + "; at " + std::to_string(endMs) + " end";
}

TRunResult PlayOnce(const std::string& project, const std::string& script, TChannelStartMode mode, double slideMs) {
  const auto started = std::chrono::steady_clock::now();
  std::unique_ptr<TZelShowLocator> locator = OpenProjectFile(Utf8ToString(project));
  if (!locator || !locator->Project()) throw std::runtime_error("the project did not open: " + project);
  // The locator keeps its accessor and document; it outlives the source.
  TZelSource source(&locator->Accessor(), false, locator->Project(), false, u"sound_drift_bench");
  std::vector<TSoundScriptStep> steps;
  std::string error;
  if (!ParseSoundScript(script, steps, error)) throw std::runtime_error("script: " + error);
  TClickOnsets onsets(kThreshold, kQuietFrames);
  TShowClockLog clock;
  {
    TShowSoundSession session(source, onsets.Sink());
    session.Player().SetStartMode(mode);
    const auto log = [&clock](uint64_t deviceMs, double showMs) { clock.Add(static_cast<double>(deviceMs), showMs); };
    // The log is told the clock after each step of time, so its first
    // reading comes a step after the run; slide 1's click sounds from the
    // run. Up to the first run, a reading there (the run starts the clock
    // at once), then the rest.
    const auto firstRun = std::find_if(steps.begin(), steps.end(),
                                       [](const TSoundScriptStep& s) { return s.Kind == TSoundScriptKind::Run; });
    const auto rest = firstRun == steps.end() ? steps.end() : firstRun + 1;
    if (!RunSoundScript(session, {steps.begin(), rest}, log, error)) throw std::runtime_error("playing: " + error);
    log(session.Now(), session.Player().Position());
    if (!RunSoundScript(session, {rest, steps.end()}, log, error)) throw std::runtime_error("playing: " + error);
    session.Finish();
  }
  TRunResult result;
  result.Figures = FitDrift(onsets.Frames(), clock, slideMs);
  result.WallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return result;
}

bool MeetsAims(const TDriftFigures& f, int64_t expectedClicks) {
  return f.Clicks == expectedClicks && std::abs(f.SlopeMsPerHour) < kSlopeAimMsPerHour && f.LargestMs <= kLargestAimMs;
}

void PrintRow(const char* name, const TRunResult& r, int64_t expectedClicks, const char* verdict) {
  std::printf("%-13s %7lld/%-7lld %+12.3f %14.3f %+13.3f %8.1f  %s\n", name, static_cast<long long>(r.Figures.Clicks),
              static_cast<long long>(expectedClicks), r.Figures.SlopeMsPerHour, r.Figures.LargestMs, r.Figures.MeanMs,
              r.WallSeconds, verdict);
}

int Run(int minutes, int64_t pauseMs) {
  const TDriftShowShape shape;
  const int64_t endMs = int64_t{minutes} * 60000 - 1000;
  // The slides that start before the end: one click each.
  const int64_t expectedClicks = (endMs + shape.SlideMs - 1) / shape.SlideMs;
  char folder[] = "/tmp/zel_sound_drift_XXXXXX";
  if (!mkdtemp(folder)) throw std::runtime_error("cannot make a temporary folder");
  const std::string project = WriteDriftShow(folder, shape);
  const std::string script = DriftScript(shape, endMs, pauseMs);
  const auto slideMs = static_cast<double>(shape.SlideMs);
  const TRunResult deviceFrame = PlayOnce(project, script, TChannelStartMode::DeviceFrame, slideMs);
  const TRunResult immediate = PlayOnce(project, script, TChannelStartMode::Immediate, slideMs);
  std::filesystem::remove_all(folder);

  std::printf(
      "sound drift: %d min of a show of %lld-s slides, one sync-mode main-list file (%u-Hz mono 8-bit) "
      "with a %lld-ms click at the start of each, a %lld-ms pause in the middle of every %dth slide; "
      "virtual time, lockstep device\n",
      minutes, static_cast<long long>(shape.SlideMs / 1000), shape.Rate, static_cast<long long>(shape.ClickMs),
      static_cast<long long>(pauseMs), kPauseEverySlides);
  std::printf("%-13s %15s %12s %14s %13s %8s  %s\n", "start mode", "clicks", "slope ms/h", "largest |d| ms",
              "mean d ms", "wall s", "aims: |slope| < 1 ms/h, largest <= 3 ms");
  const bool met = MeetsAims(deviceFrame.Figures, expectedClicks);
  PrintRow("device-frame", deviceFrame, expectedClicks, met ? "met" : "NOT MET");
  PrintRow("immediate", immediate, expectedClicks,
           MeetsAims(immediate.Figures, expectedClicks) ? "met (comparison)" : "not met (comparison)");
  return met ? 0 : 1;
}

}  // namespace
}  // namespace zel::drift_bench

int main(int argc, char** argv) {
  const int minutes = argc > 1 ? std::atoi(argv[1]) : 60;
  const long long pauseMs = argc > 2 ? std::atoll(argv[2]) : zel::drift_bench::kDefaultPauseMs;
  if (argc > 3 || minutes < 1 || minutes > 60 || pauseMs < 0 || pauseMs > 60000) {
    std::fprintf(stderr, "usage: sound_drift_bench [MINUTES (1 to 60, default 60) [PAUSE_MS (0 to 60000)]]\n");
    return 2;
  }
  try {
    return zel::drift_bench::Run(minutes, pauseMs);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sound_drift_bench: %s\n", e.what());
    return 2;
  }
}
