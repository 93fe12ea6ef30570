// Days of unattended play in minutes: a repeating show is played in virtual
// time as the frame export plays it (the engine stepped on this thread, the
// show's own music rendered through the lockstep device, the slide loader,
// the music loader and the video extractors on their threads), but a frame
// is drawn only every few seconds of show time, on the offscreen device, and
// never read back. Every sampling interval of show time it notes the resident
// memory, the open file descriptors, the threads and the live textures of the
// render device; at the end it prints the curves and each one's growth over
// the last part of the run, and fails when one grew by more than the limit.
//
//   soak_run SHOW [--hours 72] [--draw-every MS] [--sample-every MIN] [--check-last HOURS]
//            [--limit PERCENT] [--frame WxH]
//
// SHOW is a project file with its files beside it (bench/soak.sh makes one).
// Exit 0 when nothing grew, 1 when something did, 2 when the show could not
// be played.
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/channel_killer.h"
#include "core/clock.h"
#include "core/log.h"
#include "player/draw_controller.h"
#include "player/engine.h"
#include "player/export_show_sound.h"
#include "player/player_services.h"
#include "player/show_opening.h"
#include "render/draw_device.h"
#include "render/engine_3d.h"
#include "render/renderer_3d.h"
#include "show/zel_source.h"
#include "video/media_library.h"

namespace zel {
namespace {

constexpr uint64_t kClockStart = 1000000;
constexpr int kMostIdleSteps = 2000;
constexpr double kMsPerHour = 3600000.0;

struct TSoakOptions {
  std::string show;
  double hours = 72;
  double drawEveryMs = 2500;
  double sampleEveryMinutes = 60;
  double checkLastHours = 48;
  double limitPercent = 2;
  int32_t width = 640, height = 360;
};

// One reading of what a leak would make grow.
struct TSample {
  double showHours = 0;
  double realSeconds = 0;
  double cpuSeconds = 0;
  double residentMb = 0;
  long descriptors = 0;
  long threads = 0;
  long textures = 0;
};

bool ParseOptions(int argc, char** argv, TSoakOptions& options) {
  if (argc < 2) return false;
  options.show = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const double value = std::atof(argv[i + 1]);
    if (name == "--hours")
      options.hours = value;
    else if (name == "--draw-every")
      options.drawEveryMs = value;
    else if (name == "--sample-every")
      options.sampleEveryMinutes = value;
    else if (name == "--check-last")
      options.checkLastHours = value;
    else if (name == "--limit")
      options.limitPercent = value;
    else if (name == "--frame") {
      if (std::sscanf(argv[i + 1], "%dx%d", &options.width, &options.height) != 2) return false;
    } else {
      return false;
    }
  }
  return (argc % 2) == 0 && options.hours > 0 && options.drawEveryMs > 0 && options.sampleEveryMinutes > 0 &&
         options.checkLastHours > 0 && options.checkLastHours <= options.hours;
}

double ResidentMegabytes() {
  long pages = 0, resident = 0;
  std::ifstream statm("/proc/self/statm");
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

long OpenDescriptors() {
  DIR* folder = opendir("/proc/self/fd");
  if (!folder) return -1;
  long count = 0;
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(folder);
  return count - 1;  // the folder's own descriptor
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long Threads() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::atol(line.c_str() + 8);
  }
  return -1;
}

// The show, its engine on the offscreen device and its own sound, stepped.
class TSoakPlayer {
 public:
  TSoakPlayer(std::unique_ptr<TZelSource> source, TDeviceWindow& window, const TSoakOptions& options)
      : fWindow(window), fEngine(std::make_unique<TZelDrawController>(&window.Device()), EngineOptions(options)) {
    fEngine.SetCallbacks({nullptr, nullptr, nullptr});
    fEngine.EnableStepping();
    fEngine.OpenSource(std::move(source), 0, false);
    fSound = fShowSound.MakeSound();
  }
  ~TSoakPlayer() { fEngine.StopEngine(); }

  // Draws the frame of show time t and renders the sound up to the next
  // one; false when the show never became ready to draw.
  bool Step(double t, double interval, TVirtualClock& clock) {
    for (int idle = 0;; ++idle) {
      fEngine.SetStepperTime(t);
      fEngine.RunStep();
      if (fEngine.FrameDrawn()) break;
      if (idle > kMostIdleSteps) return false;
    }
    if (fEngine.Waiting()) fEngine.ContinueFromBarrier();
    const auto end = kClockStart + static_cast<uint64_t>(t + interval);
    clock.Set(end);
    fSamples.clear();
    // Counted from the show's start, so that no interval's rounding adds up.
    const int64_t samples = std::llround((t + interval) * 44.1) - std::llround(t * 44.1);
    fSound->SoundUntil(end, false, samples, fSamples);
    return true;
  }

  long LiveTextures() const {
    T3DRenderer* renderer = fWindow.Device().Renderer();
    return renderer ? static_cast<long>(renderer->LiveTextureCount()) : -1;
  }

 private:
  TZelEngine::TOptions EngineOptions(const TSoakOptions& options) {
    TZelEngine::TOptions result;
    result.music = fShowSound.MusicFactory();
    result.screenWidth = options.width;
    result.screenHeight = options.height;
    return result;
  }

  TDeviceWindow& fWindow;
  TExportShowSound fShowSound;
  TZelEngine fEngine;
  std::unique_ptr<TExportSound> fSound;
  std::vector<int16_t> fSamples;
};

void PrintSample(const TSample& s) {
  std::printf("%8.2f %9.1f %9.1f %12.1f %6ld %8ld %9ld\n", s.showHours, s.realSeconds, s.cpuSeconds, s.residentMb,
              s.descriptors, s.threads, s.textures);
  std::fflush(stdout);
}

// Plays the whole run and returns its samples; none when the show could
// not be played.
std::vector<TSample> Play(std::unique_ptr<TZelSource> source, const TSoakOptions& options) {
  TVirtualClock clock(kClockStart, false);
  const TClockOverride useClock(clock);
  const T3DEngineScope engineScope;
  auto window = TDeviceWindow::Create(options.width, options.height, false, "zelplayer soak");
  if (!window) return {};
  TSoakPlayer player(std::move(source), *window, options);
  const auto began = std::chrono::steady_clock::now();
  const double end = options.hours * kMsPerHour;
  const double sampleEvery = options.sampleEveryMinutes * 60000.0;
  std::vector<TSample> samples;
  std::printf("%8s %9s %9s %12s %6s %8s %9s\n", "hours", "real s", "cpu s", "resident MB", "fds", "threads",
              "textures");
  double nextSample = 0;
  for (int64_t k = 0;; ++k) {
    const double t = static_cast<double>(k) * options.drawEveryMs;
    if (t >= nextSample - 1e-6) {
      const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
      samples.push_back({t / kMsPerHour, real, CpuSeconds(), ResidentMegabytes(), OpenDescriptors(), Threads(),
                         player.LiveTextures()});
      PrintSample(samples.back());
      nextSample += sampleEvery;
    }
    if (t >= end) break;
    if (!player.Step(t, options.drawEveryMs, clock)) {
      std::fprintf(stderr, "soak_run: the show never became ready to draw at %.0f ms\n", t);
      return {};
    }
  }
  return samples;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

// Each curve over the checked part of the run: its growth is the median of
// the last quarter of its samples beside the median of the first quarter, so
// that the allocator's ups and downs between two samples are not taken for
// growth while a steady rise is; false when one grew past the limit.
bool ReportGrowth(const std::vector<TSample>& samples, const TSoakOptions& options) {
  const double from = options.hours - options.checkLastHours;
  const auto first =
      std::find_if(samples.begin(), samples.end(), [&](const TSample& s) { return s.showHours >= from - 1e-9; });
  const auto count = static_cast<size_t>(samples.end() - first);
  if (count < 2) return false;
  const size_t quarter = std::max<size_t>(1, count / 4);
  std::printf(
      "growth over the last %g simulated hours (%zu samples from hour %g; medians of the first and last %zu), "
      "limit %g %%:\n",
      options.checkLastHours, count, from, quarter, options.limitPercent);
  bool ok = true;
  const auto curve = [&](const char* name, auto value) {
    std::vector<double> values;
    for (auto s = first; s != samples.end(); ++s) values.push_back(static_cast<double>(value(*s)));
    const double start = Median({values.begin(), values.begin() + static_cast<std::ptrdiff_t>(quarter)});
    const double end = Median({values.end() - static_cast<std::ptrdiff_t>(quarter), values.end()});
    const double growth = start > 0 ? (end - start) / start * 100.0 : (end > start ? 100.0 : 0.0);
    const bool grew = growth > options.limitPercent;
    std::printf("  %-12s %10.1f -> %10.1f  (%+.2f %%; lowest %.1f, highest %.1f)%s\n", name, start, end, growth,
                *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()),
                grew ? "  GREW" : "");
    ok = ok && !grew;
  };
  curve("resident MB", [](const TSample& s) { return s.residentMb; });
  curve("fds", [](const TSample& s) { return s.descriptors; });
  curve("threads", [](const TSample& s) { return s.threads; });
  curve("textures", [](const TSample& s) { return s.textures; });
  return ok;
}

int Run(const TSoakOptions& options) {
  InstallLog(nullptr);
  InstallPlayerServices();
  std::string message;
  const auto show = OpenShowFile(Utf8ToString(options.show), true, message);
  std::unique_ptr<TZelSource> source = show ? BuildShowSource(*show, u"zelplayer", message) : nullptr;
  if (!source) {
    std::fprintf(stderr, "soak_run: %s\n", MessageOnOneLine(message).c_str());
    return 2;
  }
  std::printf("soak: %s for %g simulated hours, a %dx%d frame every %g ms of show time, samples every %g min\n",
              options.show.c_str(), options.hours, options.width, options.height, options.drawEveryMs,
              options.sampleEveryMinutes);
  const std::vector<TSample> samples = Play(std::move(source), options);
  if (samples.empty()) return 2;
  std::printf("%g simulated hours in %.1f s of real time, %.1f s of processor time\n", options.hours,
              samples.back().realSeconds, samples.back().cpuSeconds);
  return ReportGrowth(samples, options) ? 0 : 1;
}

}  // namespace
}  // namespace zel

int main(int argc, char** argv) {
  zel::TSoakOptions options;
  if (!zel::ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: soak_run SHOW [--hours 72] [--draw-every MS] [--sample-every MIN] [--check-last HOURS] "
                 "[--limit PERCENT] [--frame WxH]\n");
    return 2;
  }
  const int code = zel::Run(options);
  zel::ShutdownChannelKiller();
  zel::TFFMpegDll::ReleaseProcessReference();
  zel::InstallLog(nullptr);
  return code;
}
