// zelplayer --export-video on a generated show of a red and a blue slide:
// the video read back (frames, size, colours), a cross-fade's frames as
// the frames drawn in full, the rounding of odd sizes, and the failures that must leave nothing under the asked name (signals:
// export_signal_test.cpp).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/streams.h"
#include "imaging/bitmap.h"
#include "imaging/image_lib_store.h"
#include "imaging/image_loader.h"
#include "imaging/pixel_format.h"
#include "run_program.h"
#include "video/clip_reader.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using testing_support::BoxSlide;
using testing_support::ColorNear;
using testing_support::DecodeClip;
using testing_support::RunProgram;

const std::string kPlayer =
    std::string("ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=offscreen ZEL_RANDOM_SEED=5 ") + ZELPLAYER_PATH;

class ExportVideo : public testing::Test {
 protected:
  void SetUp() override {
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    fRoot = fs::temp_directory_path() / ("zel_export_video_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(fRoot);
    fs::create_directories(fRoot);
    // Two slides of 1 s, each one box over the whole 800 x 600 design, cut
    // without a transition.
    std::ofstream(fRoot / "Show.zel")
        << "[Main]\nopt_slidescount=2\nopt_scr_width=800\nopt_scr_height=600\nopt_synchpos1=1000\n"
           "opt_synchpos2=2000\nopt_repeat=stop\nopt_fx_enable=0\n"
        << BoxSlide(1, "255,0,0") << BoxSlide(2, "0,0,255");
  }
  void TearDown() override { fs::remove_all(fRoot); }

  testing_support::TRunResult Export(const std::string& file, const std::string& switches) {
    return RunProgram(kPlayer + " -filename " + (fRoot / "Show.zel").string() + " --export-video " + file + " " +
                      switches);
  }
  std::string Video(const std::string& name = "show.mp4") const { return (fRoot / name).string(); }
  // Nothing under the name, nor under the temporary one.
  static void ExpectNoFiles(const std::string& path) {
    EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_FALSE(fs::exists(path + ".part")) << path;
  }

  fs::path fRoot;
};

TEST_F(ExportVideo, TheVideoHasTheShowsFramesSizeAndColours) {
  const auto result = Export(Video(), "--fps 10 --frame 160x90");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("frames 20 of 20 (100 %)"), std::string::npos) << result.output;
  EXPECT_FALSE(fs::exists(Video() + ".part"));
  const auto clip = DecodeClip(Video());
  ASSERT_EQ(clip.error, "");
  EXPECT_EQ(clip.codec, "h264");
  EXPECT_EQ(clip.colorSpace, "bt709");
  EXPECT_EQ(clip.width, 160);
  EXPECT_EQ(clip.height, 90);
  // 2 s at 10 frames a second.
  ASSERT_EQ(clip.FrameCount(), 20u);
  for (const int frame : {3, 9}) EXPECT_TRUE(ColorNear(clip.Rgb(frame, 80, 45), 0xFF0000, 10)) << frame;
  for (const int frame : {12, 19}) EXPECT_TRUE(ColorNear(clip.Rgb(frame, 80, 45), 0x0000FF, 10)) << frame;
}

// Three slides of 1 s, each a box over the whole frame and a smaller one of
// another colour in its middle, a cross-fade of 600 ms into each next one;
// mainExtra goes into the [Main] section.
void WriteFadingShow(const fs::path& file, const std::string& mainExtra) {
  std::ofstream show(file);
  show << "[Main]\nopt_slidescount=3\nopt_scr_width=800\nopt_scr_height=600\nopt_synchpos1=1000\n"
          "opt_synchpos2=2000\nopt_synchpos3=3000\nopt_repeat=stop\nopt_fx_enable=1\nopt_fx_time=600\n"
          "opt_fx_eff3=1\n"
       << mainExtra;
  const char* colors[3][2] = {{"255,0,0", "0,255,0"}, {"0,255,255", "32,64,96"}, {"255,255,255", "200,100,0"}};
  for (int slide = 0; slide < 3; ++slide) {
    show << "[Slide" << slide + 1 << "]\nobject B: Box\n  Size=800,600\n  FitMode=None\n  Color1=" << colors[slide][0]
         << "\nend\nobject M: Box\n  Size=400,300\n  FitMode=None\n  Color1=" << colors[slide][1] << "\nend\n";
  }
}

// The show exported as a video and as PNG frames, each of which is drawn
// and read back in full: the video's frames must be those. Returns how
// many frames the video mixed from fade ends, as the log says.
int ExpectTheFramesDrawnInFull(const fs::path& root, const std::vector<std::pair<int, int>>& probes) {
  const std::string show = (root / "Show.zel").string(), video = (root / "show.mp4").string();
  const auto exported = RunProgram(kPlayer + " -filename " + show + " --export-video " + video +
                                   " --fps 20 --frame 160x120 --crf 0 -log");
  EXPECT_EQ(exported.exitCode, 0) << exported.output;
  const auto frames = RunProgram(kPlayer + " -filename " + show + " --export-frames " + (root / "png").string() +
                                 " --fps 20 --frame 160x120");
  EXPECT_EQ(frames.exitCode, 0) << frames.output;
  const auto clip = DecodeClip(video);
  EXPECT_EQ(clip.FrameCount(), 60u) << clip.error;
  int fading = 0;
  for (size_t k = 0; k < clip.FrameCount(); ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06zu.png", k);
    const auto image = LoadImageFile((root / "png" / name).string());
    if (!image) {
      ADD_FAILURE() << name;
      break;
    }
    const TBitmap& drawn = *image->GetMipLevel(0);
    for (const auto& [x, y] : probes) {
      const uint32_t expected = drawn.PixelColor(x, y) & 0xFFFFFF;
      EXPECT_TRUE(ColorNear(clip.Rgb(k, x, y), expected, 6))
          << "frame " << k << " at " << x << "," << y << ": " << std::hex << clip.Rgb(k, x, y) << " drawn " << expected;
    }
    // A colour of no slide: a frame inside a fade.
    const uint32_t outer = drawn.PixelColor(probes[0].first, probes[0].second) & 0xFFFFFF;
    if (outer != 0xFF0000 && outer != 0x00FFFF && outer != 0xFFFFFF) ++fading;
  }
  EXPECT_GE(fading, 16);
  const size_t counts = exported.output.find("frames drawn and read back, ");
  EXPECT_NE(counts, std::string::npos) << exported.output;
  return counts == std::string::npos ? -1 : std::atoi(exported.output.c_str() + counts + 28);
}

TEST_F(ExportVideo, ACrossFadesFramesAreTheFramesDrawnInFull) {
  // The video mixes the frames of a fade between still slides from its
  // ends: each fade's first frame draws the slides, its next one reads the
  // ends back, and those and the rest are mixed, 2 x 10 of 12 frames.
  WriteFadingShow(fRoot / "Show.zel", "");
  EXPECT_GE(ExpectTheFramesDrawnInFull(fRoot, {{20, 60}, {80, 60}}), 20);

  // A logo drawn over the fade is in no end: such frames are drawn and
  // read back whole (the first after the ends, left to the mix, anew).
  TDirectBitmap logo(100, 50, FormatA8R8G8B8());
  logo.Fill(logo.BoundsRect(), 0xFFFFFFFF);
  {
    auto stream = TFileStream::CreateWrite((fRoot / "logo.png").string());
    SavePng(logo, *stream);
  }
  fs::remove_all(fRoot / "png");
  WriteFadingShow(fRoot / "Show.zel", "opt_logo=1\nopt_logo_fn=logo.png\nopt_logo_size=20\nopt_logo_pos=5\n");
  EXPECT_EQ(ExpectTheFramesDrawnInFull(fRoot, {{150, 60}, {80, 60}, {2, 2}}), 0);
}

TEST_F(ExportVideo, AnOddFrameIsRoundedDownToEven) {
  const auto result = Export(Video(), "--fps 10 --frame 161x91 --from 500 --to 1500");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("zelplayer: the frame 161x91 is rounded to 160x90 for the video"), std::string::npos)
      << result.output;
  const auto clip = DecodeClip(Video());
  EXPECT_EQ(clip.width, 160);
  EXPECT_EQ(clip.height, 90);
  ASSERT_EQ(clip.FrameCount(), 10u) << clip.error;
  EXPECT_TRUE(ColorNear(clip.Rgb(2, 80, 45), 0xFF0000, 10));
  EXPECT_TRUE(ColorNear(clip.Rgb(8, 80, 45), 0x0000FF, 10));
  // The design size itself may be odd too.
  std::ofstream(fRoot / "Show.zel") << "[Main]\nopt_slidescount=1\nopt_scr_width=99\nopt_scr_height=75\n"
                                       "opt_synchpos1=1000\nopt_repeat=stop\n"
                                    << BoxSlide(1, "0,255,0");
  const auto design = Export(Video("design.mp4"), "--fps 5");
  ASSERT_EQ(design.exitCode, 0) << design.output;
  EXPECT_NE(design.output.find("the frame 99x75 is rounded to 98x74"), std::string::npos) << design.output;
  EXPECT_EQ(DecodeClip(Video("design.mp4")).width, 98);
}

TEST_F(ExportVideo, FailuresSayWhyInOneLineAndLeaveNoFile) {
  // A folder that cannot hold files, even for root.
  const auto unwritable = Export("/proc/zel-no-such-folder/show.mp4", "--fps 10");
  EXPECT_EQ(unwritable.exitCode, 1);
  EXPECT_EQ(unwritable.output,
            "zelplayer: cannot write /proc/zel-no-such-folder/show.mp4.part: No such file or directory\n");
  // A range shorter than half a frame gives no frame at all.
  const auto empty = Export(Video(), "--fps 10 --from 0 --to 40");
  EXPECT_EQ(empty.exitCode, 1);
  EXPECT_NE(empty.output.find("zelplayer: the video has no frames"), std::string::npos) << empty.output;
  ExpectNoFiles(Video());
  const auto tiny = Export(Video(), "--frame 1x40");
  EXPECT_EQ(tiny.exitCode, 1);
  EXPECT_NE(tiny.output.find("the frame 1x40 is too small for a video"), std::string::npos) << tiny.output;
  ExpectNoFiles(Video());
}

TEST_F(ExportVideo, SwitchesThatDoNotGoTogetherAreRefused) {
  const struct {
    const char* switches;
    const char* reason;
  } cases[] = {
      {"--export-frames DIR", "--export-frames DIR and --export-video FILE exclude each other"},
      {"--crf 52", "--crf must be a whole number from 0 to 51"},
      {"--crf 2.5", "--crf must be a whole number from 0 to 51"},
      {"--crf", "--crf needs a value"},
  };
  for (const auto& c : cases) {
    const auto result = Export(Video(), c.switches);
    EXPECT_EQ(result.exitCode, 1) << c.switches;
    EXPECT_NE(result.output.find(c.reason), std::string::npos) << c.switches << ": " << result.output;
    ExpectNoFiles(Video());
  }
  const auto crfAlone = RunProgram(kPlayer + " -filename " + (fRoot / "Show.zel").string() + " --crf 20");
  EXPECT_EQ(crfAlone.exitCode, 1);
  EXPECT_NE(crfAlone.output.find("--crf goes with --export-video FILE"), std::string::npos) << crfAlone.output;
}

}  // namespace
}  // namespace zel
