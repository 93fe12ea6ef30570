// The video source on clips made here with FFmpeg's libraries, each frame
// showing its index as a barcode: frames asked in any order are the frames
// asked for, past the end the last one, and nothing is decoded twice.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <span>
#include <vector>

#include "barcode_clip.h"
#include "core/streams.h"
#include "log_capture.h"
#include "video/ffmpeg/ffmpeg_video_source.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using testing_support::TClipRecipe;

struct TClipKind {
  std::string name;
  std::string file;  // its extension chooses the container
  TClipRecipe recipe;
};

void PrintTo(const TClipKind& kind, std::ostream* out) { *out << kind.name; }

fs::path ClipFolder() {
  static const fs::path folder = [] {
    fs::path made = fs::temp_directory_path() / ("zel-video-source-" + std::to_string(getpid()));
    fs::create_directories(made);
    return made;
  }();
  return folder;
}

// Each clip is made once per run; the path, or a reason to skip.
std::string ClipPath(const TClipKind& kind, std::string& skip) {
  static std::map<std::string, std::string> made;
  const fs::path path = ClipFolder() / kind.file;
  auto found = made.find(kind.file);
  if (found == made.end()) {
    const std::string error = testing_support::HaveEncoder(kind.recipe.encoder)
                                  ? testing_support::MakeBarcodeClip(path.string(), kind.recipe)
                                  : "no encoder " + kind.recipe.encoder;
    found = made.emplace(kind.file, error).first;
  }
  skip = found->second;
  return path.string();
}

int ReadIndex(TYUVImage& image) {
  const auto rows = image.PlaneRows(TYUVPlane::Y);
  return testing_support::ReadBarcode([&](int y) { return rows[static_cast<size_t>(y)]; }, image.Height());
}

class VideoSourceClips : public testing::TestWithParam<TClipKind> {
 protected:
  void SetUp() override {
    std::string skip;
    path = ClipPath(GetParam(), skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    stream = TFileStream::OpenRead(path);
    source = CreateWinVideoSource(Utf8ToString(path), *stream);
    ASSERT_TRUE(source) << path;
  }
  // The index the source shows for index, read off its picture.
  int Shown(int32_t index) {
    auto image = MakeRef<TYUVImage>(source->Params().Width, source->Params().Height, TYUVLayout::Luma);
    if (!source->GetFrame(index, *image)) return -1;
    return ReadIndex(*image);
  }

  std::string path;
  std::unique_ptr<TStream> stream;
  std::unique_ptr<TFrameSource> source;
};

TEST_P(VideoSourceClips, DescribesTheClip) {
  const TVideoParams& params = source->Params();
  EXPECT_EQ(params.Width, GetParam().recipe.width);
  EXPECT_EQ(params.Height, GetParam().recipe.height);
  EXPECT_DOUBLE_EQ(params.FrameRate, GetParam().recipe.fps);
  EXPECT_NEAR(params.FrameCount, GetParam().recipe.frames, 1);
  EXPECT_FALSE(params.IsRGB);
  EXPECT_EQ(params.Interlaced, GetParam().recipe.bottomFieldFirst);
  EXPECT_EQ(params.BottomFieldFirst, GetParam().recipe.bottomFieldFirst);
}

TEST_P(VideoSourceClips, FramesInAnyOrderAreTheOnesAsked) {
  const int32_t frames = GetParam().recipe.frames;
  EXPECT_EQ(Shown(50), 50);
  EXPECT_EQ(Shown(10), 10);  // back: a seek, landing on 10 and not 11
  EXPECT_EQ(Shown(11), 11);
  EXPECT_EQ(Shown(0), 0);
  std::mt19937 random(11);
  std::uniform_int_distribution<int32_t> pick(0, frames - 1);
  for (int ask = 0; ask < 40; ++ask) {
    const int32_t index = pick(random);
    ASSERT_EQ(Shown(index), index) << "asked " << index;
  }
  EXPECT_EQ(Shown(frames - 1), frames - 1);
}

TEST_P(VideoSourceClips, EveryFrameInOrderThenTheCountIsTheClips) {
  const int32_t frames = GetParam().recipe.frames;
  for (int32_t index = 0; index < frames; ++index) ASSERT_EQ(Shown(index), index) << "asked " << index;
  // Nothing was skipped on the way: one decode a frame, no seek.
  EXPECT_EQ(source->DecodeCount(), frames);
  EXPECT_EQ(Shown(frames), frames - 1);
  EXPECT_EQ(source->Params().FrameCount, frames);
}

TEST_P(VideoSourceClips, PastTheEndShowsTheLastFrameWithoutDecodingAgain) {
  const int32_t frames = GetParam().recipe.frames;
  EXPECT_EQ(Shown(frames + 20), frames - 1);
  const int32_t decodes = source->DecodeCount();
  EXPECT_EQ(Shown(frames + 40), frames - 1);
  EXPECT_EQ(Shown(frames + 5000), frames - 1);
  EXPECT_EQ(source->DecodeCount(), decodes);
  EXPECT_EQ(source->Params().FrameCount, frames);
}

TEST_P(VideoSourceClips, TheSameIndexTwiceDecodesOnce) {
  EXPECT_EQ(Shown(33), 33);
  const int32_t decodes = source->DecodeCount();
  EXPECT_EQ(Shown(33), 33);
  EXPECT_EQ(source->DecodeCount(), decodes);
  EXPECT_EQ(Shown(34), 34);
  EXPECT_EQ(source->DecodeCount(), decodes + 1);
}

TEST_P(VideoSourceClips, EveryLayoutGetsTheFrame) {
  const TVideoParams& params = source->Params();
  auto yuv = MakeRef<TYUVImage>(params.Width, params.Height, TYUVLayout::Yuv);
  ASSERT_TRUE(source->GetFrame(21, *yuv));
  EXPECT_EQ(ReadIndex(*yuv), 21);
  EXPECT_NEAR(yuv->PlaneRows(TYUVPlane::U)[params.Height / 4][3], 128, 6);
  EXPECT_EQ(yuv->FramesDone(), 1);

  auto rgba = MakeRef<TYUVImage>(params.Width, params.Height, TYUVLayout::Rgba);
  ASSERT_TRUE(source->GetFrame(22, *rgba));
  const uint8_t* row = rgba->PlaneRows(TYUVPlane::Rgba)[static_cast<size_t>(params.Height / 2)];
  // 22 is bits 1, 2 and 4: block 1 white, block 0 black.
  EXPECT_GT(row[(16 + 8) * 4 + 1], 200);
  EXPECT_LT(row[8 * 4 + 1], 50);
  EXPECT_EQ(row[8 * 4 + 3], 255);

  TDirectBitmap rgb(params.Width, params.Height, FormatR8G8B8());
  ASSERT_TRUE(source->GetFrame24(22, rgb));
  EXPECT_GT(rgb.PixelColor(16 + 8, params.Height / 2) & 0xFF, 200u);
  EXPECT_LT(rgb.PixelColor(8, params.Height / 2) & 0xFF, 50u);
}

// An image whose rows do not lie one stride apart (a drawer's image may
// keep them anywhere): its frames are converted first, then copied.
class TUpsideDownImage : public TYUVImage {
 public:
  using TYUVImage::TYUVImage;
  std::span<uint8_t* const> PlaneRows(TYUVPlane plane) override {
    const std::span<uint8_t* const> rows = TYUVImage::PlaneRows(plane);
    reversed.assign(rows.rbegin(), rows.rend());
    return reversed;
  }
  void PlaneFilled(TYUVPlane plane) override { filled.push_back(plane); }
  std::vector<uint8_t*> reversed;
  std::vector<TYUVPlane> filled;
};

TEST_P(VideoSourceClips, RgbaRowsAnywhereGetTheFrame) {
  const TVideoParams& params = source->Params();
  auto image = MakeRef<TUpsideDownImage>(params.Width, params.Height, TYUVLayout::Rgba);
  ASSERT_TRUE(source->GetFrame(5, *image));
  EXPECT_EQ(image->filled, std::vector<TYUVPlane>{TYUVPlane::Rgba});
  EXPECT_EQ(image->FramesDone(), 1);
  // 5 is bits 0 and 2.
  const uint8_t* row = image->reversed.front();
  EXPECT_GT(row[8 * 4 + 1], 200);
  EXPECT_LT(row[(16 + 8) * 4 + 1], 50);
  EXPECT_GT(row[(32 + 8) * 4 + 1], 200);
  EXPECT_EQ(row[8 * 4 + 3], 255);
}

const TClipKind kClips[] = {
    {"Mpeg4InMp4", "mpeg4.mp4", {.encoder = "mpeg4", .frames = 100, .fps = 25, .gop = 12}},
    {"H264WithBFramesInMp4", "h264.mp4", {.encoder = "libx264", .frames = 100, .fps = 25, .gop = 24, .bFrames = 3}},
    {"Vp9InWebm", "vp9.webm", {.encoder = "libvpx-vp9", .frames = 80, .fps = 30, .gop = 30}},
    // Rows of a length the scaler does not write whole: converted, then copied.
    {"Mpeg4OddWidthInMp4", "mpeg4-170.mp4", {.encoder = "mpeg4", .frames = 60, .fps = 25, .width = 170, .gop = 12}},
    // A program stream leaves many pictures without a time stamp; fields
    // bottom first, B-frames between the references.
    {"InterlacedMpeg2InMpg",
     "mpeg2.mpg",
     {.encoder = "mpeg2video", .frames = 90, .fps = 25, .gop = 12, .bFrames = 2, .bottomFieldFirst = true}},
};

INSTANTIATE_TEST_SUITE_P(Clips, VideoSourceClips, testing::ValuesIn(kClips),
                         [](const auto& info) { return info.param.name; });

TEST(VideoSourceOpening, FilesThatAreNoVideo) {
  testing_support::TLogCapture log;
  const fs::path text = ClipFolder() / "not-a-clip.mp4";
  std::ofstream(text) << "This is a text file, not a film.\n";
  auto stream = TFileStream::OpenRead(text.string());
  EXPECT_EQ(CreateWinVideoSource(Utf8ToString(text.string()), *stream), nullptr);
  EXPECT_EQ(CreateWinVideoSource(u"none.mp4", std::unique_ptr<TStream>()), nullptr);
}

}  // namespace
}  // namespace zel
