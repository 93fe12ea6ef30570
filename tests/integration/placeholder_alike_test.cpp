// The player and the author's tool are wired alike: a slide whose picture is
// missing looks the same, pixel for pixel, in zeltool render-slide and in
// the player's exported frame.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "imaging/image_lib_store.h"
#include "imaging/image_loader.h"
#include "run_program.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;

const std::string kEnvironment = "ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=offscreen ";

class PlaceholderAlike : public testing::Test {
 protected:
  void SetUp() override {
    fRoot = fs::temp_directory_path() / ("zel_placeholder_" + std::to_string(getpid()));
    fs::remove_all(fRoot);
    fs::create_directories(fRoot);
    // One still slide of 400 x 300: the missing picture over a grey box.
    std::ofstream(fRoot / "Show.zel")
        << "[Main]\nopt_slidescount=1\nopt_scr_width=400\nopt_scr_height=300\nopt_synchpos1=5000\n"
           "opt_repeat=stop\n[Slide1]\nobject B: Box\n  Size=400,300\n  FitMode=None\n  Color1=60,60,60\nend\n"
           "object P: Image\n  ImageName=nowhere.png\nend\n";
  }
  void TearDown() override { fs::remove_all(fRoot); }

  fs::path fRoot;
};

TEST_F(PlaceholderAlike, TheToolDrawsThePlayersPlaceholder) {
  const std::string show = (fRoot / "Show.zel").string();
  const auto tool = RunProgram(kEnvironment + ZELTOOL_PATH + " render-slide " + show + " 0 " +
                               (fRoot / "tool.png").string() + " --time 1000 --frame 400x300");
  ASSERT_EQ(tool.exitCode, 0) << tool.output;
  const auto player = RunProgram(kEnvironment + ZELPLAYER_PATH + " -filename " + show + " --export-frames " +
                                 (fRoot / "player").string() + " --fps 1 --from 1000 --to 2000 --frame 400x300");
  ASSERT_EQ(player.exitCode, 0) << player.output;

  const auto drawnByTool = LoadImageFile((fRoot / "tool.png").string());
  const auto drawnByPlayer = LoadImageFile((fRoot / "player" / "frame-000000.png").string());
  ASSERT_TRUE(drawnByTool && drawnByPlayer);
  const TBitmap* a = drawnByTool->GetMipLevel(0);
  const TBitmap* b = drawnByPlayer->GetMipLevel(0);
  ASSERT_EQ(a->Width(), b->Width());
  ASSERT_EQ(a->Height(), b->Height());
  int differing = 0;
  int lit = 0;
  for (int y = 0; y < a->Height(); ++y) {
    for (int x = 0; x < a->Width(); ++x) {
      const TColor colour = a->PixelColor(x, y) & 0xFFFFFF;
      differing += colour != (b->PixelColor(x, y) & 0xFFFFFF) ? 1 : 0;
      lit += colour != 0x3C3C3C ? 1 : 0;
    }
  }
  EXPECT_EQ(differing, 0);
  // The placeholder is there to compare: much of the slide is not the box.
  EXPECT_GT(lit, 400 * 300 / 4);
}

}  // namespace
}  // namespace zel
