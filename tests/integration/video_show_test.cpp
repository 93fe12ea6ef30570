// Shows with a video object of a barcoded clip (every frame shows its index
// as a row of black and white blocks): zeltool sizes the object by the
// clip, and the player's exported frames show the clip's frame of their
// show time; a picture given as the clip is shown as its only frame.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../video/barcode_clip.h"
#include "imaging/bitmap.h"
#include "imaging/color.h"
#include "imaging/image_lib_store.h"
#include "imaging/image_loader.h"
#include "imaging/pixel_format.h"
#include "run_program.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;

class VideoShow : public testing::Test {
 protected:
  void SetUp() override {
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    fRoot = fs::temp_directory_path() / ("zel_video_show_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(fRoot);
    fs::create_directories(fRoot);
    testing_support::TClipRecipe recipe;
    recipe.encoder = "mpeg4";
    recipe.frames = 100;
    recipe.fps = 25;
    const std::string error = testing_support::MakeBarcodeClip((fRoot / "clip.mp4").string(), recipe);
    ASSERT_EQ(error, "");
  }
  void TearDown() override { fs::remove_all(fRoot); }

  // One slide of 4 s over the 800 x 600 design with the video object,
  // which starts at video time `startInVideo` when the slide starts.
  fs::path WriteShow(const std::string& fileKeys, int startInVideo = 0) {
    const fs::path show = fRoot / "Show.zel";
    std::ofstream(show) << "[Main]\nopt_slidescount=1\nopt_scr_width=800\nopt_scr_height=600\nopt_synchpos1=4000\n"
                           "opt_repeat=stop\n[Slide1]\nobject V: Video\n"
                        << fileKeys << "  Duration=4000\n  StartVideoTime=" << startInVideo << "\nend\n";
    return show;
  }
  // The fields of the line of zeltool slide's output for the object.
  static std::vector<std::string> ObjectLine(const std::string& output, const std::string& name) {
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::vector<std::string> fields;
      for (std::string word; words >> word;) fields.push_back(word);
      if (fields.size() > 3 && fields[2] == name) return fields;
    }
    return {};
  }

  testing_support::TRunResult Export(const fs::path& show, const std::string& switches) {
    return RunProgram("ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=offscreen " + std::string(ZELPLAYER_PATH) +
                      " -filename " + show.string() + " --export-frames " + (fRoot / "out").string() + " " + switches);
  }
  // The index the barcode of an exported 800 x 600 frame shows: the object
  // is the clip widened five times over the design's width (each block 80
  // pixels wide), centred on the frame. -1 when the frame cannot be read
  // or a block is neither black nor white.
  int Barcode(int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", frame);
    auto image = LoadImageFile((fRoot / "out" / name).string());
    if (!image) return -1;
    int index = 0;
    for (int bit = 0; bit < testing_support::kBarcodeBits; ++bit) {
      const uint32_t green = (image->GetMipLevel(0)->PixelColor(bit * 80 + 40, 300) >> 8) & 0xFF;
      if (green > 64 && green < 192) return -1;
      if (green >= 192) index |= 1 << bit;
    }
    return index;
  }

  fs::path fRoot;
};

TEST_F(VideoShow, TheObjectTakesTheClipsSizeFromDiskAndFromBesideTheShow) {
  for (const std::string& keys :
       {"  FileName=" + (fRoot / "clip.mp4").string() + "\n  LoadFromDisk=1\n", std::string("  FileName=clip.mp4\n")}) {
    const auto result = RunProgram(std::string(ZELTOOL_PATH) + " slide " + WriteShow(keys).string() + " 0 --time 1000");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> fields = ObjectLine(result.output, "V");
    ASSERT_EQ(fields.size(), 19u) << result.output;
    EXPECT_EQ(fields[1], "video");
    // W and H: the clip's frame size; at the end the video time.
    EXPECT_EQ(fields[14], "160") << result.output;
    EXPECT_EQ(fields[15], "48") << result.output;
    EXPECT_EQ(fields[18], "1000") << result.output;
  }
}

TEST_F(VideoShow, AMissingClipLeavesTheObjectWithoutSize) {
  const auto result = RunProgram(std::string(ZELTOOL_PATH) + " slide " +
                                 WriteShow("  FileName=nothere.mp4\n").string() + " 0 --time 1000");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::vector<std::string> fields = ObjectLine(result.output, "V");
  ASSERT_EQ(fields.size(), 19u) << result.output;
  EXPECT_EQ(fields[14], "0");
  EXPECT_EQ(fields[15], "0");
}

TEST_F(VideoShow, ExportedFramesShowTheClipsFrameOfTheirShowTime) {
  const fs::path show = WriteShow("  FileName=clip.mp4\n");
  // Show times 1010, 1050, ... 1370: video times at 25.25, 26.25, ...
  // frames, so each shows frame 25 + k.
  const auto result = Export(show, "--fps 25 --from 1010 --to 1410 --frame 800x600");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  for (int k = 0; k < 10; ++k) EXPECT_EQ(Barcode(k), 25 + k) << "frame " << k;
  // Outside the object the slide stays black.
  auto image = LoadImageFile((fRoot / "out" / "frame-000000.png").string());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetMipLevel(0)->PixelColor(400, 100) & 0xFFFFFF, 0u);
}

TEST_F(VideoShow, ExportedFramesFollowTheStartInsideTheVideoAndJumpsInShowTime) {
  // The video starts 2000 ms in: show time 510 is video time 2510, frame
  // 62.75, shown as 63. Frames exported a second apart skip ahead 25.
  const fs::path show = WriteShow("  FileName=" + (fRoot / "clip.mp4").string() + "\n  LoadFromDisk=1\n", 2000);
  const auto result = Export(show, "--fps 1 --from 510 --to 2010 --frame 800x600");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(Barcode(0), 63);
  EXPECT_EQ(Barcode(1), 88);
}

TEST_F(VideoShow, APictureGivenAsTheClipIsSizedAndShownAsItsFrame) {
  // A green picture of 200 x 60 in place of the film.
  auto bitmap = CreateBitmap(200, 60, FormatA8R8G8B8());
  bitmap->Fill(bitmap->BoundsRect(), MakeColor(20, 200, 40));
  {
    auto stream = TFileStream::CreateWrite((fRoot / "still.png").string());
    SavePng(*bitmap, *stream);
  }
  const fs::path show = WriteShow("  FileName=still.png\n");
  const auto tool = RunProgram(std::string(ZELTOOL_PATH) + " slide " + show.string() + " 0 --time 1000");
  ASSERT_EQ(tool.exitCode, 0) << tool.output;
  const std::vector<std::string> fields = ObjectLine(tool.output, "V");
  ASSERT_EQ(fields.size(), 19u) << tool.output;
  EXPECT_EQ(fields[14], "200") << tool.output;
  EXPECT_EQ(fields[15], "60") << tool.output;

  const auto result = Export(show, "--fps 25 --from 1000 --to 1040 --frame 800x600");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  auto image = LoadImageFile((fRoot / "out" / "frame-000000.png").string());
  ASSERT_NE(image, nullptr);
  const TColor centre = image->GetMipLevel(0)->PixelColor(400, 300);
  EXPECT_NEAR(static_cast<int>(RedOf(centre)), 20, 4);
  EXPECT_NEAR(static_cast<int>(GreenOf(centre)), 200, 4);
  EXPECT_NEAR(static_cast<int>(BlueOf(centre)), 40, 4);
}

TEST_F(VideoShow, TheSlideToolPrintsEachVideosTimeInsideTheClip) {
  // Starting 2000 ms in at twice the speed: at show time 1500, 5000.
  const fs::path show = fRoot / "Show.zel";
  std::ofstream(show) << "[Main]\nopt_slidescount=1\nopt_synchpos1=4000\n[Slide1]\nobject V: Video\n"
                         "  FileName=clip.mp4\n  StartVideoTime=2000\n  FPSMultiplier=2\n  Duration=8000\nend\n"
                         "object B: Box\nend\n";
  const auto result = RunProgram(std::string(ZELTOOL_PATH) + " slide " + show.string() + " 0 --time 1500");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::vector<std::string> video = ObjectLine(result.output, "V");
  ASSERT_EQ(video.size(), 19u) << result.output;
  EXPECT_EQ(video[18], "5000");
  EXPECT_EQ(ObjectLine(result.output, "B").size(), 18u) << result.output;
}

TEST_F(VideoShow, AGreenKeyedClipShowsTheBoxBehindWhereItWasGreen) {
  // 320 x 48: the barcode on the left half, pure green on the right,
  // drawn 800 wide over a red box that fills the slide.
  testing_support::TClipRecipe recipe;
  recipe.encoder = "mpeg4";
  recipe.frames = 30;
  recipe.width = 320;
  recipe.greenBeyondBarcode = true;
  ASSERT_EQ(testing_support::MakeBarcodeClip((fRoot / "green.mp4").string(), recipe), "");
  const fs::path show = fRoot / "Show.zel";
  std::ofstream(show) << "[Main]\nopt_slidescount=1\nopt_scr_width=800\nopt_scr_height=600\nopt_synchpos1=2000\n"
                         "opt_repeat=stop\n"
                      << testing_support::BoxSlide(1, "255,0,0")
                      << "object V: Video\n  FileName=green.mp4\n  Duration=1000\n  Chromakey=0,255,0\n"
                         "  ChromaDelta=0.1\nend\n";
  const auto result = Export(show, "--fps 25 --from 500 --to 540 --frame 800x600");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  auto image = LoadImageFile((fRoot / "out" / "frame-000000.png").string());
  ASSERT_NE(image, nullptr);
  const TColor keyed = image->GetMipLevel(0)->PixelColor(600, 300);
  EXPECT_GT(RedOf(keyed), 240u) << std::hex << keyed;
  EXPECT_LT(GreenOf(keyed), 20u) << std::hex << keyed;
  // The barcode's blocks stay: the white block of frame 12's bit 2.
  const TColor block = image->GetMipLevel(0)->PixelColor(2 * 40 + 20, 300);
  EXPECT_GT(GreenOf(block), 200u) << std::hex << block;
}

TEST_F(VideoShow, AFourByThreeClipOfNonSquarePixelsIsDrawnWider) {
  // 720 x 576 with pixels 16:15 wide: a 4:3 picture, 768 x 576.
  testing_support::TClipRecipe recipe;
  recipe.encoder = "mpeg4";
  recipe.frames = 5;
  recipe.width = 720;
  recipe.height = 576;
  recipe.sampleAspect = {16, 15};
  ASSERT_EQ(testing_support::MakeBarcodeClip((fRoot / "pal.mp4").string(), recipe), "");
  const fs::path show = fRoot / "Show.zel";
  std::ofstream(show) << "[Main]\nopt_slidescount=1\nopt_scr_width=1024\nopt_scr_height=768\nopt_synchpos1=2000\n"
                         "[Slide1]\nobject V: Video\n  FileName=pal.mp4\nend\n";
  const auto result = RunProgram(std::string(ZELTOOL_PATH) + " slide " + show.string() + " 0 --time 0");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::vector<std::string> video = ObjectLine(result.output, "V");
  ASSERT_EQ(video.size(), 19u) << result.output;
  EXPECT_EQ(video[14], "768") << result.output;
  EXPECT_EQ(video[15], "576") << result.output;
}

TEST_F(VideoShow, AClipSpanningTwoSlidesGoesOnWithoutAJump) {
  // One clip of the show's clip list, shown by an object on each of two
  // slides of 2 s: its time runs on the show's clock across the change.
  const fs::path show = fRoot / "Show.zel";
  std::ofstream(show) << "[Main]\nopt_slidescount=2\nopt_scr_width=800\nopt_scr_height=600\n"
                         "opt_synchpos1=2000\nopt_synchpos2=4000\nopt_repeat=stop\n"
                         "object Music: TMusic\n  object Tracks: TTracks\n    object Clip: VideoClip\n"
                         "      ClipGUID={5A1B2C3D-0000-4000-8000-00000000C11F}\n      FileName=clip.mp4\n"
                         "      Duration=3900\n      FPSMultiplier=1\n    end\n  end\nend\n"
                         "[Slide1]\nobject V: Video\n  ClipGUID={5A1B2C3D-0000-4000-8000-00000000C11F}\nend\n"
                         "[Slide2]\nobject V: Video\n  ClipGUID={5A1B2C3D-0000-4000-8000-00000000C11F}\nend\n";
  const auto result = Export(show, "--fps 25 --from 1800 --to 2400 --frame 800x600");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  for (int k = 0; k < 15; ++k) EXPECT_EQ(Barcode(k), 45 + k) << "frame " << k << " at " << 1800 + 40 * k << " ms";
}

}  // namespace
}  // namespace zel
