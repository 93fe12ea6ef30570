// Frames of 1920 x 1080 through the object drawer on the offscreen GL
// device: 30 pictures of 12 megapixels (4,000 x 3,000, drawn to cover the
// frame, so at level 1), with soft edges, one of them blurred, the whole
// frame sharpened; beside the pure fill cost of the same frame on raw GL:
// one full-screen textured, blended quad per layer the drawer draws (the
// 30 pictures, the blur's extra layers at full and half size, the
// sharpening pass), in the same run. vs_raw is the wall-time ratio; the
// drawer's cost over the layers is vs_raw - 1. cpu_vs_raw is the same ratio
// of the processor time of the whole process (llvmpipe's threads draw):
// steadier than wall time on a machine shared with other work.
//
// Argument 0: the pictures alone beside as many raw layers; 1: the whole
// frame as described.
//
// BM_RawTiles: the pictures alone on raw GL cut as the drawer cuts them, a
// 256 x 256 texture and a draw per tile; its vs_raw is what tiling alone
// costs the device, and the drawer's cpu_vs_tiles (argument 0) what the
// drawer adds to that.
//
// BM_DrawerInTurn: the drawer's frame and the raw ones drawn in turn in one
// process; its ratios of processor time are the figures to trust on a
// machine shared with other work.
//
// BM_PassesInTurn: the frame with the blur and the sharpening and the
// pictures alone, drawn in turn by one drawer; with_passes is the ratio of
// the process's processor time the two take, which the machine's changing
// load moves less than two separate runs.
//
// BM_Upload12MP: making a new 12-megapixel picture's tiles and sending
// them to the device at level 0.
//
//   build/bench/drawer_bench --benchmark_min_time=2
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "imaging/bitmap_store.h"
#include "imaging/pixel_format.h"
#include "raw_picture_scenes.h"
#include "render/draw_device.h"
#include "render/drawer_3d.h"
#include "render/engine_3d.h"
#include "render/tiled_texture.h"

namespace zel {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kPictures = 30;
constexpr int kPictureWidth = 4000;
constexpr int kPictureHeight = 3000;
// Blur 5 on 1,920 pixels: radius 9.6, one pass pair at half size.
constexpr float kBlur = 5;
constexpr float kSharpen = -0.05f;
// Full-screen layers: the pictures, the blur (its picture into a target,
// a quarter-size copy, two passes at a quarter, the result stretched over
// the frame: 1.75 over the picture itself) and the sharpening pass.
constexpr double kRawLayers = kPictures + 1.75 + 1;

// A picture decoded straight at the level asked for, as the JPEG decoder
// does with its scaling: no level-0 bitmap is ever made for smaller levels.
class TSyntheticStore : public TSysBitmapStore {
 public:
  explicit TSyntheticStore(int seed)
      : TSysBitmapStore(u"synthetic", kPictureWidth, kPictureHeight, FormatA8R8G8B8()), fSeed(seed) {}

 protected:
  std::unique_ptr<TBitmap> ReadNativeLevel(int level) override {
    const int w = std::max(1, kPictureWidth >> level), h = std::max(1, kPictureHeight >> level);
    auto bitmap = std::make_unique<TDirectBitmap>(w, h, FormatA8R8G8B8());
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(bitmap->ScanLine(y));
      for (int x = 0; x < w; ++x) {
        row[x] = MakeColor(static_cast<uint32_t>((x + fSeed * 8) & 0xFF), static_cast<uint32_t>((y * 3) & 0xFF),
                           static_cast<uint32_t>((x ^ y) & 0xFF), 255);
      }
    }
    return bitmap;
  }

 private:
  int fSeed;
};

std::unique_ptr<TImage> SyntheticPicture(int seed) { return std::make_unique<TImage>(MakeRef<TSyntheticStore>(seed)); }

// Per scene (0: the pictures alone, 1: with the blur and sharpening).
double gRawSecondsPerFrame[2] = {0, 0};
double gRawCpuPerFrame[2] = {0, 0};
// The pictures alone as raw tiles, a texture each.
double gRawTilesCpuPerFrame = 0;

// Processor seconds of every thread of the process so far.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// Without a display unless one is asked for; set before SDL's video starts.
const bool gOffscreen = [] { return setenv("SDL_VIDEODRIVER", "offscreen", 0) == 0; }();

class TPictureLayer : public TDrawItem {
 public:
  TPictureLayer(TImage& picture, int index, float blur) : fPicture(picture), fIndex(index), fBlur(blur) {}
  float GetBlur() const override { return fBlur; }
  void Draw(TDeviceDrawer& drawer) override {
    TImageDrawParams params;
    params.level = LevelForSize(kPictureWidth, kPictureHeight, kWidth, kHeight);
    params.antialiased = 1;
    params.opacity = 90;
    // Covering the frame: 4,000 pixels across 1,920 (and a little more).
    const double scale = 1.0 * kWidth / kPictureWidth;
    drawer.DrawImage(fPicture, {static_cast<double>(fIndex % 3) - 1, -20.0 - fIndex % 5, 0}, params, {scale, 0, 0},
                     {0, scale, 0}, {0, 0});
  }

 private:
  TImage& fPicture;
  int fIndex;
  float fBlur;
};

class TFrame : public TDrawItem {
 public:
  explicit TFrame(float sharpen) : fSharpen(sharpen) {}
  std::vector<std::unique_ptr<TPictureLayer>> Layers;
  float GetBlur() const override { return fSharpen; }
  void Draw(TDeviceDrawer& drawer) override {
    drawer.Clear(0xFF000000, true);
    for (auto& layer : Layers) drawer.Draw(*layer);
  }

 private:
  float fSharpen;
};

constexpr bench::TPictureSceneSize kScene{kWidth, kHeight, kPictures, kPictureWidth / 2, kPictureHeight / 2};

double SecondsSince(uint64_t start) {
  return static_cast<double>(SDL_GetPerformanceCounter() - start) / static_cast<double>(SDL_GetPerformanceFrequency());
}

void BM_RawLayers(benchmark::State& state) {
  bench::TRawLayersScene raw(kScene);
  if (!raw.Ok()) {
    state.SkipWithError("no GL context");
    return;
  }
  const bool passes = state.range(0) != 0;
  const double layers = passes ? kRawLayers : kPictures;
  const double cpuStart = ProcessCpuSeconds();
  const uint64_t start = SDL_GetPerformanceCounter();
  for (auto _ : state) raw.Draw(layers);
  const auto frames = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  const double perFrame = SecondsSince(start) / frames;
  gRawSecondsPerFrame[passes ? 1 : 0] = perFrame;
  gRawCpuPerFrame[passes ? 1 : 0] = (ProcessCpuSeconds() - cpuStart) / frames;
  state.counters["fps"] = 1.0 / perFrame;
  state.counters["layers"] = layers;
}

// The pictures alone on raw GL as the drawer's tiles. Argument 0: a 256 x
// 256 texture a tile, as the drawer has them; vs_raw (over the full-screen
// layers) is what tiling costs the device, the floor for any drawer of
// these tiles. Argument 1: the same draws from one texture a picture, which
// parts the cost of the geometry from that of the small textures.
void BM_RawTiles(benchmark::State& state) {
  const bool wholePicture = state.range(0) != 0;
  bench::TRawTilesScene tiles(kScene, wholePicture);
  if (!tiles.Ok()) {
    state.SkipWithError("no GL context");
    return;
  }
  const double cpuStart = ProcessCpuSeconds();
  const uint64_t start = SDL_GetPerformanceCounter();
  for (auto _ : state) tiles.Draw();
  const auto frames = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  const double perFrame = SecondsSince(start) / frames, cpuPerFrame = (ProcessCpuSeconds() - cpuStart) / frames;
  if (!wholePicture) gRawTilesCpuPerFrame = cpuPerFrame;
  state.counters["fps"] = 1.0 / perFrame;
  state.counters["tiles"] = static_cast<double>(tiles.TileCount());
  if (gRawSecondsPerFrame[0] > 0) state.counters["vs_raw"] = perFrame / gRawSecondsPerFrame[0];
  if (gRawCpuPerFrame[0] > 0) state.counters["cpu_vs_raw"] = cpuPerFrame / gRawCpuPerFrame[0];
}

void BM_Drawer(benchmark::State& state) {
  T3DEngineScope engine;
  auto window = TDeviceWindow::Create(kWidth, kHeight, false, "drawer bench");
  if (!window) {
    state.SkipWithError("no device window");
    return;
  }
  std::vector<std::unique_ptr<TImage>> pictures;
  const bool passes = state.range(0) != 0;
  TFrame frame(passes ? kSharpen : 0);
  for (int i = 0; i < kPictures; ++i) {
    pictures.push_back(SyntheticPicture(i));
    frame.Layers.push_back(
        std::make_unique<TPictureLayer>(*pictures.back(), i, passes && i == kPictures / 2 ? kBlur : 0));
  }
  {
    T3DDrawer drawer;
    drawer.Init(&window->Device());
    drawer.SetFrameNotification([](TDeviceDrawer&, TDrawItem*, TFrameStage) {});
    // The first frame decodes and uploads every picture.
    drawer.Draw(frame);
    glFinish();
    const double cpuStart = ProcessCpuSeconds();
    const uint64_t start = SDL_GetPerformanceCounter();
    for (auto _ : state) {
      drawer.Draw(frame);
      glFinish();
    }
    const double seconds =
        static_cast<double>(SDL_GetPerformanceCounter() - start) / static_cast<double>(SDL_GetPerformanceFrequency());
    const auto frames = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    const double perFrame = seconds / frames;
    const double cpuPerFrame = (ProcessCpuSeconds() - cpuStart) / frames;
    state.counters["fps"] = 1.0 / perFrame;
    const double raw = gRawSecondsPerFrame[passes ? 1 : 0], rawCpu = gRawCpuPerFrame[passes ? 1 : 0];
    if (raw > 0) state.counters["vs_raw"] = perFrame / raw;
    if (rawCpu > 0) state.counters["cpu_vs_raw"] = cpuPerFrame / rawCpu;
    // The pictures alone beside the same tiles on raw GL: what the drawer
    // itself adds to the device's cost of tiles.
    if (!passes && gRawTilesCpuPerFrame > 0) state.counters["cpu_vs_tiles"] = cpuPerFrame / gRawTilesCpuPerFrame;
    for (auto& picture : pictures) drawer.ReleaseImage(*picture);
  }
}

void BM_PassesInTurn(benchmark::State& state) {
  T3DEngineScope engine;
  auto window = TDeviceWindow::Create(kWidth, kHeight, false, "drawer bench");
  if (!window) {
    state.SkipWithError("no device window");
    return;
  }
  std::vector<std::unique_ptr<TImage>> pictures;
  TFrame plain(0), passes(kSharpen);
  for (int i = 0; i < kPictures; ++i) {
    pictures.push_back(SyntheticPicture(i));
    plain.Layers.push_back(std::make_unique<TPictureLayer>(*pictures.back(), i, 0));
    passes.Layers.push_back(std::make_unique<TPictureLayer>(*pictures.back(), i, i == kPictures / 2 ? kBlur : 0));
  }
  T3DDrawer drawer;
  drawer.Init(&window->Device());
  drawer.SetFrameNotification([](TDeviceDrawer&, TDrawItem*, TFrameStage) {});
  drawer.Draw(plain);
  drawer.Draw(passes);
  glFinish();
  double seconds[2] = {0, 0};
  for (auto _ : state) {
    TFrame* frames[2] = {&plain, &passes};
    for (int k = 0; k < 2; ++k) {
      const double start = ProcessCpuSeconds();
      drawer.Draw(*frames[k]);
      glFinish();
      seconds[k] += ProcessCpuSeconds() - start;
    }
  }
  if (seconds[0] > 0) state.counters["with_passes"] = seconds[1] / seconds[0];
  for (auto& picture : pictures) drawer.ReleaseImage(*picture);
}

// The drawer's frame and its raw peers drawn in turn, frame after frame,
// in one process, each in its own context: the ratios of the processor
// time they take move far less with the machine's changing load than
// ratios between benchmarks run one after the other. Argument 0: the
// pictures alone beside as many raw layers (cpu_vs_raw) and beside the raw
// tiles (cpu_vs_tiles, and tiles_vs_raw); 1: the whole frame beside its
// raw layers.
void BM_DrawerInTurn(benchmark::State& state) {
  const bool passes = state.range(0) != 0;
  T3DEngineScope engine;
  bench::TRawLayersScene raw(kScene);
  std::unique_ptr<bench::TRawTilesScene> tiles;
  if (!passes) tiles = std::make_unique<bench::TRawTilesScene>(kScene, false);
  auto window = TDeviceWindow::Create(kWidth, kHeight, false, "drawer bench");
  if (!raw.Ok() || (tiles && !tiles->Ok()) || !window) {
    state.SkipWithError("no GL context");
    return;
  }
  std::vector<std::unique_ptr<TImage>> pictures;
  TFrame frame(passes ? kSharpen : 0);
  for (int i = 0; i < kPictures; ++i) {
    pictures.push_back(SyntheticPicture(i));
    frame.Layers.push_back(
        std::make_unique<TPictureLayer>(*pictures.back(), i, passes && i == kPictures / 2 ? kBlur : 0));
  }
  T3DDrawer drawer;
  drawer.Init(&window->Device());
  drawer.SetFrameNotification([](TDeviceDrawer&, TDrawItem*, TFrameStage) {});
  drawer.Draw(frame);
  glFinish();
  // Processor seconds of the raw layers, the raw tiles and the drawer.
  double seconds[3] = {0, 0, 0};
  auto timed = [&seconds](int which, auto&& draw) {
    const double start = ProcessCpuSeconds();
    draw();
    seconds[which] += ProcessCpuSeconds() - start;
  };
  const double layers = passes ? kRawLayers : kPictures;
  for (auto _ : state) {
    timed(0, [&] {
      raw.MakeCurrent();
      raw.Draw(layers);
    });
    if (tiles) {
      timed(1, [&] {
        tiles->MakeCurrent();
        tiles->Draw();
      });
    }
    timed(2, [&] {
      drawer.Draw(frame);
      glFinish();
    });
  }
  if (seconds[0] > 0) state.counters["cpu_vs_raw"] = seconds[2] / seconds[0];
  if (seconds[1] > 0) {
    state.counters["cpu_vs_tiles"] = seconds[2] / seconds[1];
    state.counters["tiles_vs_raw"] = seconds[1] / seconds[0];
  }
  for (auto& picture : pictures) drawer.ReleaseImage(*picture);
}

void BM_Upload12MP(benchmark::State& state) {
  T3DEngineScope engine;
  auto window = TDeviceWindow::Create(256, 256, false, "upload bench");
  if (!window) {
    state.SkipWithError("no device window");
    return;
  }
  T3DDrawer drawer;
  drawer.Init(&window->Device());
  drawer.SetFrameNotification([](TDeviceDrawer&, TDrawItem*, TFrameStage) {});
  class TEmpty : public TDrawItem {
   public:
    void Draw(TDeviceDrawer&) override {}
  } empty;
  drawer.Draw(empty);  // makes the renderer
  int seed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto picture = SyntheticPicture(++seed);
    picture->GetMipLevel(0, FormatA8R8G8B8());  // decoded before the clock runs
    state.ResumeTiming();
    drawer.PrepareImage(*picture, {});
    glFinish();
    state.PauseTiming();
    drawer.ReleaseImage(*picture);
    picture.reset();
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_RawLayers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawTiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Drawer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawerInTurn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PassesInTurn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Upload12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace zel
