// zeltool video-frame on a barcoded clip: the PNG shows the frame asked
// for, the last one past the end, or with --loop the one of the next round.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "barcode_clip.h"
#include "imaging/image_loader.h"
#include "integration/run_program.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;

class VideoFrameTool : public testing::Test {
 protected:
  // Makes one 100-frame, 25 a second clip for the whole suite, in a folder named after the process
  // id. The clip maker's message is kept in made rather than asserted here, so SetUp can fail each
  // test when it is not empty.
  static void SetUpTestSuite() {
    folder = fs::temp_directory_path() / ("zel-video-frame-tool-" + std::to_string(getpid()));
    fs::create_directories(folder);
    clip = (folder / "clip.mp4").string();
    made = testing_support::MakeBarcodeClip(clip, {.encoder = "mpeg4", .frames = 100, .fps = 25});
  }
  static void TearDownTestSuite() { fs::remove_all(folder); }
  void SetUp() override { ASSERT_EQ(made, ""); }

  // The frame index the PNG shows, read off its green channel; -1 without a picture.
  static int Shown(const std::string& png) {
    auto image = LoadImageFile(png);
    if (!image) return -1;
    const TBitmap* bitmap = image->GetMipLevel(0);
    int index = 0;
    for (int bit = 0; bit < testing_support::kBarcodeBits; ++bit) {
      // Samples each barcode block 8 pixels into it and half way down; block n holds bit n of the
      // index.
      const TColor color = bitmap->PixelColor(bit * testing_support::kBarcodeBlock + 8, bitmap->Height() / 2);
      // A bit is set only when that byte is above 128, so a dark block reads as 0.
      if ((color >> 8 & 0xFF) > 128) index |= 1 << bit;
    }
    return index;
  }
  static std::string Tool(const std::string& arguments) {
    // The tool's path, the command and the arguments are joined with spaces, unquoted.
    return std::string(ZELTOOL_PATH) + " video-frame " + arguments;
  }

  static inline fs::path folder;
  static inline std::string clip;
  static inline std::string made;
};

TEST_F(VideoFrameTool, FramesByIndexAndTime) {
  const std::string out = (folder / "frame.png").string();
  struct TCase {
    std::string arguments;
    int frame;
  };
  // Index 250 past 100 frames gives 99, or with --loop 250 mod 100 = 50. A time of 5000 ms at 25 a
  // second is frame 125, so 99, or with --loop 25. 1230 ms is 30.75 frames, rounded to 31.
  const TCase cases[] = {
      {"50", 50},
      {"10", 10},
      {"0", 0},
      {"250", 99},
      {"250 --loop", 50},
      {"--time 5000", 99},
      {"--time 5000 --loop", 25},
      {"--time 1230", 31},
  };
  for (const TCase& c : cases) {
    // Removing the PNG first means Shown reads this case's output, not the one left by the case
    // before.
    fs::remove(out);
    const auto result = RunProgram(Tool(clip + " " + c.arguments + " " + out));
    ASSERT_EQ(result.exitCode, 0) << c.arguments << ": " << result.output;
    // The tool prints the frame it wrote, then the clip's width and height.
    EXPECT_EQ(result.output, std::to_string(c.frame) + " 160 48\n") << c.arguments;
    EXPECT_EQ(Shown(out), c.frame) << c.arguments;
  }
}

TEST_F(VideoFrameTool, FailuresAndUsage) {
  const fs::path text = folder / "text.mp4";
  std::ofstream(text) << "no film here\n";
  // A file that is no video and a missing file both exit with 1, and neither writes the PNG.
  EXPECT_EQ(RunProgram(Tool(text.string() + " 3 " + (folder / "x.png").string())).exitCode, 1);
  EXPECT_EQ(RunProgram(Tool((folder / "absent.mp4").string() + " 3 " + (folder / "x.png").string())).exitCode, 1);
  EXPECT_FALSE(fs::exists(folder / "x.png"));
  // Usage errors exit with 2: no frame argument, a negative index, a time that is no number.
  EXPECT_EQ(RunProgram(Tool(clip + " " + (folder / "x.png").string())).exitCode, 2);
  EXPECT_EQ(RunProgram(Tool(clip + " -4 " + (folder / "x.png").string())).exitCode, 2);
  EXPECT_EQ(RunProgram(Tool(clip + " --time soon " + (folder / "x.png").string())).exitCode, 2);
}

}  // namespace
}  // namespace zel
