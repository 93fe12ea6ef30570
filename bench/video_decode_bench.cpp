// Video decoding as the player does it, beside the ffmpeg program: a
// 1920 x 1080 H.264 clip (10 s at 25 frames a second of testsrc2, made here
// by ffmpeg unless a clip is given) is decoded whole through the video
// source and the extractor, which asks for the frames one after the other
// into a pool of two images, once into Yuv images (no conversion) and once
// into Rgba images (the layout the player's drawer takes), beside
// `ffmpeg -threads T -i CLIP -f null -` with the same decoder threads, in
// the same run. Printed: frames a second of each (wall clock, best of
// three runs taken in turns) and ours over ffmpeg's (the aim is 0.85 or
// above); then the resident memory one playing clip takes (Rgba images,
// looping, 10,000 frames with 50 jumps to random times): before it opens,
// after its first pass, at the end and the highest seen (the aim is under
// 80 MB, and flat).
//
//   video_decode_bench [THREADS [CLIP]]
//
// THREADS defaults to the machine's processors. The machine may be shared
// and noisy: read the ratio, not the absolute rates.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "audio/stream_gate.h"
#include "core/strings.h"
#include "video/frame_source.h"
#include "video/media_library.h"
#include "video/video_extractor.h"

namespace {

using namespace zel;
namespace fs = std::filesystem;

constexpr int kRuns = 3;
constexpr int kPoolImages = 2;
constexpr int kLongPlayFrames = 10000;
constexpr int kJumps = 50;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The process's resident memory in MB.
double ResidentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::string MakeClip(const fs::path& folder) {
  const std::string clip = (folder / "clip-1080p.mp4").string();
  std::printf("making the clip (1920 x 1080 H.264, 10 s at 25 frames a second)...\n");
  std::fflush(stdout);
  const bool made =
      Run("ffmpeg -hide_banner -nostdin -v error -y -f lavfi -i testsrc2=s=1920x1080:r=25:d=10 "
          "-c:v libx264 -preset veryfast -pix_fmt yuv420p " +
          Quoted(clip));
  return made ? clip : std::string();
}

// The wall-clock time of ffmpeg decoding the clip into nothing; 0 when it
// failed.
double PeerSeconds(const std::string& clip, int threads) {
  const double start = Now();
  const bool done = Run("ffmpeg -hide_banner -nostdin -v error -threads " + std::to_string(threads) + " -i " +
                        Quoted(clip) + " -f null -");
  return done ? Now() - start : 0;
}

struct TPlayer {
  TRef<TZelVideoExtractor> Extractor;
  TVideoParams Params;
};

TPlayer OpenPlayer(const std::string& clip, TYUVLayout layout, bool loop) {
  const TString name = Utf8ToString(clip);
  std::unique_ptr<TFrameSource> source = CreateWinVideoSource(name, StreamWrapper().Open(name));
  if (!source) return {};
  TPlayer player{MakeRef<TZelVideoExtractor>(std::move(source), loop), {}};
  player.Params = player.Extractor->Params();
  for (int image = 0; image < kPoolImages; ++image) {
    player.Extractor->AddImage(MakeRef<TYUVImage>(player.Params.Width, player.Params.Height, layout));
  }
  return player;
}

// Shows the frame of ms as the player does: asks for it, waits for it,
// takes it (which asks for the next) and gives it back. False when the
// frame shown is not the one of ms.
bool ShowFrame(TZelVideoExtractor& extractor, double ms, double rate) {
  extractor.Request(ms, true);
  std::optional<TTakenFrame> taken = extractor.TakeNearest(rate, ms);
  if (!taken) return false;
  const bool exact = taken->Exact;
  extractor.GiveBack(std::move(taken->Entry));
  return exact;
}

struct TDecodeRun {
  double Seconds = 0;
  int32_t Frames = 0;
  int32_t Wrong = 0;
};

// Opens the clip and shows every frame once.
TDecodeRun DecodeWhole(const std::string& clip, TYUVLayout layout) {
  const double start = Now();
  TPlayer player = OpenPlayer(clip, layout, false);
  if (!player.Extractor) return {};
  TDecodeRun run;
  const double rate = player.Params.FrameRate;
  for (int32_t frame = 0; frame < player.Params.FrameCount; ++frame) {
    if (!ShowFrame(*player.Extractor, (frame + 0.5) * 1000.0 / rate, rate)) ++run.Wrong;
    ++run.Frames;
  }
  player.Extractor->Stop();
  player.Extractor.Reset();
  run.Seconds = Now() - start;
  return run;
}

// The faster of two runs (one that decoded nothing counts as slowest).
TDecodeRun Faster(const TDecodeRun& a, const TDecodeRun& b) {
  if (a.Frames == 0) return b;
  if (b.Frames == 0) return a;
  return b.Seconds < a.Seconds ? b : a;
}

struct TMemoryFigures {
  double Before = 0, AfterFirstPass = 0, AtEnd = 0, Highest = 0;
  int32_t Wrong = 0;
};

// One clip playing on and on (looping), with jumps to random times.
TMemoryFigures PlayLong(const std::string& clip) {
  TMemoryFigures figures;
  figures.Before = ResidentMb();
  TPlayer player = OpenPlayer(clip, TYUVLayout::Rgba, true);
  if (!player.Extractor) return figures;
  const double rate = player.Params.FrameRate;
  const int32_t count = std::max(player.Params.FrameCount, 1);
  std::mt19937 random(20250611);
  std::uniform_int_distribution<int32_t> anywhere(0, count - 1);
  int64_t position = 0;
  for (int32_t shown = 0; shown < kLongPlayFrames; ++shown, ++position) {
    if (shown > 0 && shown % (kLongPlayFrames / kJumps) == 0) position = anywhere(random);
    if (!ShowFrame(*player.Extractor, (static_cast<double>(position) + 0.5) * 1000.0 / rate, rate)) ++figures.Wrong;
    if (shown % 10 == 0) figures.Highest = std::max(figures.Highest, ResidentMb());
    if (shown == count - 1) figures.AfterFirstPass = ResidentMb();
  }
  figures.AtEnd = ResidentMb();
  figures.Highest = std::max(figures.Highest, figures.AtEnd);
  player.Extractor->Stop();
  return figures;
}

void PrintRate(const char* what, const TDecodeRun& run, double peerFps) {
  const double fps = run.Seconds > 0 ? run.Frames / run.Seconds : 0;
  std::printf("%-34s %8.1f %10.2f %8d\n", what, fps, peerFps > 0 ? fps / peerFps : 0.0, run.Wrong);
}

int Bench(int threads, std::string clip) {
  const fs::path folder = fs::temp_directory_path() / ("zel-video-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  if (clip.empty()) clip = MakeClip(folder);
  if (clip.empty()) {
    std::fprintf(stderr, "video_decode_bench: cannot make the clip (is ffmpeg installed?)\n");
    fs::remove_all(folder);
    return 1;
  }
  TFFMpegDll::SetLimits({.DecoderThreads = threads});
  TFFMpegDllRef bridge;
  // Memory first, while the process has decoded nothing yet.
  const TMemoryFigures memory = PlayLong(clip);
  const TPlayer probe = OpenPlayer(clip, TYUVLayout::Yuv, false);
  if (!probe.Extractor) {
    std::fprintf(stderr, "video_decode_bench: cannot open %s\n", clip.c_str());
    fs::remove_all(folder);
    return 1;
  }
  const TVideoParams params = probe.Params;
  probe.Extractor->Stop();
  std::printf("clip: %d x %d %s, %d frames at %.3f a second; decoder threads %d (both sides)\n", params.Width,
              params.Height, params.CodecName.c_str(), params.FrameCount, params.FrameRate, threads);
  // The three take turns, so that each meets the same load of a shared
  // machine; the best run of each counts.
  double peerSeconds = 1e300;
  TDecodeRun yuv, rgba;
  for (int run = 0; run < kRuns; ++run) {
    const double seconds = PeerSeconds(clip, threads);
    if (seconds > 0) peerSeconds = std::min(peerSeconds, seconds);
    yuv = Faster(yuv, DecodeWhole(clip, TYUVLayout::Yuv));
    rgba = Faster(rgba, DecodeWhole(clip, TYUVLayout::Rgba));
  }
  const double peerFps = peerSeconds < 1e300 ? params.FrameCount / peerSeconds : 0;
  std::printf("%-34s %8s %10s %8s\n", "decoding (best of 3 turns)", "frames/s", "ours/ffmpeg", "wrong");
  std::printf("%-34s %8.1f\n", "ffmpeg -threads T -f null", peerFps);
  PrintRate("ours, extractor into Yuv images", yuv, peerFps);
  PrintRate("ours, extractor into Rgba images", rgba, peerFps);
  std::printf(
      "memory of one playing clip (Rgba, %d frames, %d jumps): before %.1f MB; the clip's own: after its "
      "first pass %.1f MB, at the end %.1f MB, highest %.1f MB (aim: under 80); frames not the ones asked: "
      "%d\n",
      kLongPlayFrames, kJumps, memory.Before, memory.AfterFirstPass - memory.Before, memory.AtEnd - memory.Before,
      memory.Highest - memory.Before, memory.Wrong);
  fs::remove_all(folder);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int processors = static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
  const int threads = argc > 1 ? std::max(std::atoi(argv[1]), 1) : processors;
  try {
    return Bench(threads, argc > 2 ? argv[2] : "");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "video_decode_bench: %s\n", e.what());
    return 1;
  }
}
