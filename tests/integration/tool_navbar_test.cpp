// zeltool navbar: a show's navigation panel made from a skin on disk,
// driven by scripted pointer events on the virtual clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/streams.h"
#include "imaging/bitmap.h"
#include "imaging/bitmap_store.h"
#include "imaging/image_lib_store.h"
#include "imaging/image_loader.h"
#include "imaging/pixel_format.h"
#include "integration/run_program.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;
using testing_support::TRunResult;

// Opaque ARGB colours for the skin's frame and forward-button pictures, so a rendered pixel can be
// traced back to the picture it came from.
constexpr TColor kFrame = 0xFF28285A, kForwardFace = 0xFFFAC800;

// Calls color once per pixel and sets that pixel with a 1 x 1 Fill on an A8R8G8B8 bitmap, then
// writes the bitmap as PNG through a file stream at path.
void WritePng(const fs::path& path, int width, int height, const std::function<TColor(int, int)>& color) {
  TDirectBitmap bitmap(width, height, FormatA8R8G8B8());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bitmap.Fill(TRect::FromSize(x, y, 1, 1), color(x, y));
  auto out = TFileStream::CreateWrite(path.string());
  SavePng(bitmap, *out);
}

// A one-row grid of three 4 x 10 frame cells, the middle one holding the objects with 2-pixel side
// offsets and 1-pixel top and bottom offsets; only forward and backward have ACTION sections, and
// the first object adds a 1-pixel space. With 8-pixel buttons that gives 4 + 2 + 8 + 1 + 8 + 2 + 4
// = 29 by 1 + 8 + 1 = 10, the bar picture size ButtonCentre assumes.
const char* const kSkin =
    "[Common]\nColsCount=3\nRowsCount=1\n[CellWithObjects]\nCell=1,0\nLeftOffset=2\nTopOffset=1\nRightOffset=2\n"
    "BottomOffset=1\n[Cell(0:0)]\nBounds=0,0,4,10\nflnm_Texture=frame.png\n[Cell(1:0)]\nBounds=0,0,4,10\n"
    "flnm_Texture=frame.png\n[Cell(2:0)]\nBounds=0,0,4,10\nflnm_Texture=frame.png\n"
    "[ACTION-forward]\nBgTextureNormalBounds=0,0,8,8\nflnm_BgTextureNormal=bg.png\nflnm_BtnTextureNormal=fwd.png\n"
    "[ACTION-backward]\nBgTextureNormalBounds=0,0,8,8\nflnm_BgTextureNormal=bg.png\nflnm_BtnTextureNormal=fwd.png\n"
    "[Objects]\nCount=2\n[Object1]\nSpace=1\n[Object2]\n";

class NavbarTool : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrently running test binaries from sharing or deleting each
    // other's folder.
    root = fs::temp_directory_path() / ("zel_navbar_tool_" + std::to_string(getpid()));
    fs::create_directories(root / "skin");
    WritePng(root / "skin" / "frame.png", 4, 10, [](int, int) { return kFrame; });
    WritePng(root / "skin" / "bg.png", 8, 8, [](int, int) { return 0xFF3C3C3C; });
    WritePng(root / "skin" / "fwd.png", 4, 4, [](int, int) { return kForwardFace; });
    std::ofstream(root / "skin" / "bar.ini", std::ios::binary) << kSkin;
  }
  void TearDown() override { fs::remove_all(root); }

  // Writes a one-slide, 5,000 ms show whose skin path is relative to root, with backward, zoom and
  // forward buttons in the bottom-right corner. Options land inside [main] after the defaults, so
  // a key repeated there comes second; the video test repeats opt_nav_inifile this way and expects
  // its own skin. The path comes back single-quoted for the shell.
  std::string Show(const std::string& options) {
    const fs::path path = root / "show.zel";
    std::ofstream(path, std::ios::binary)
        << "[main]\nZelVersion=8.2\nopt_slidescount=1\nopt_synchpos1=5000\nopt_nav_inifile=skin/bar.ini\n"
           "opt_newnavbuttons_count=3\nopt_newnavbutton1=backward\nopt_newnavbutton2=zoom\n"
           "opt_newnavbutton3=forward\nopt_cp=Right-Bottom\nopt_nav_showbg=1\n"
        << options << "[Slide1]\n";
    return "'" + path.string() + "'";
  }
  TRunResult Tool(const std::string& arguments) {
    return RunProgram(std::string(ZELTOOL_PATH) + " navbar " + arguments);
  }
  // The screen point in the middle of a button, from the printed rectangles.
  static std::pair<int, int> ButtonCentre(const std::string& output, const std::string& name) {
    // Example: with the bar at 1071 and 209 wide, a button at x 6 and 8 wide centres at 1071 + (12
    // + 8) * 209 / 58 = 1071 + 72, because integer division truncates.
    int left = 0, top = 0, width = 0, height = 0, bx = 0, by = 0, bw = 0, bh = 0;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
      // Lines not starting with bar leave the four bar values as they were, so the last bar line
      // wins, and all stay 0 if none is printed.
      std::sscanf(line.c_str(), "bar %d %d %d %d", &left, &top, &width, &height);
      // A prefix test: the space after name keeps a longer name that only begins with name from
      // matching, and 8 skips "button " plus that space.
      if (line.rfind("button " + name + " ", 0) == 0)
        std::sscanf(line.c_str() + 8 + name.size(), "%d %d %d %d", &bx, &by, &bw, &bh);
    }
    // The bar picture is 29 x 10 pixels.
    return {left + (2 * bx + bw) * width / 58, top + (2 * by + bh) * height / 20};
  }

  fs::path root;
};

TEST_F(NavbarTool, PlacesTheBarAndFiresOnRelease) {
  const std::string show = Show("opt_fcp=1\n");
  const std::string out = (root / "out.png").string();
  const TRunResult layout = Tool(show + " " + out);
  ASSERT_EQ(layout.exitCode, 0) << layout.output;
  // 209 x 72 is the 29 x 10 picture scaled by 7.2, and 1071 + 209 = 1280 and 648 + 72 = 720 put it
  // flush in the bottom-right corner; zoom has no skin section and gets no button.
  EXPECT_NE(layout.output.find("bar 1071 648 209 72\n"), std::string::npos) << layout.output;
  EXPECT_EQ(layout.output.find("button zoom"), std::string::npos);
  const auto [fx, fy] = ButtonCentre(layout.output, "forward");
  const auto [bx, by] = ButtonCentre(layout.output, "backward");
  const std::string f = std::to_string(fx) + " " + std::to_string(fy),
                    b = std::to_string(bx) + " " + std::to_string(by);
  const TRunResult run = Tool(show + " --events \"press " + f + "; release " + f + "; press " + b + "; move " + f +
                              "; release " + f + "; release 10 10\" " + out);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("0 release " + f + " kind 3 0 nextslide\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("0 press " + b + " kind 20 0\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("0 release 10 10 -\n"), std::string::npos) << run.output;
  // The press on backward that ends with a release over forward fires no previous-slide action.
  EXPECT_EQ(run.output.find("prevslide"), std::string::npos) << run.output;
  auto image = LoadImageFile(out);
  ASSERT_TRUE(image);
  TBitmap* frame = image->GetMipLevel(0, FormatA8R8G8B8(), TBitmapClass::Direct);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->Width(), 1280);
  EXPECT_EQ(frame->PixelColor(fx, fy), kForwardFace);
  EXPECT_EQ(frame->PixelColor(1279, 719), kFrame);
  EXPECT_EQ(frame->PixelColor(10, 10) & 0xFFFFFF, 0u);
}

TEST_F(NavbarTool, PrintsTheOpacityOverVirtualTime) {
  const TRunResult run =
      Tool(Show("opt_fcp=1\nopt_hidenavbar=1\nopt_nav_hideinterval=3\n") + " --area 640x360" +
           " --events \"move 5 5; wait 4000; move 8 7; wait 200; move 20 5; wait 500\" " + (root / "out.png").string());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // With a 3 s hide interval the bar fades from 100 at 3,000 to 0 at 4,000. The small move at
  // 4,000 still leaves it at 0 at 4,200, while the move at 4,200 raises it by 20 per 100 ms: 60 at
  // 4,500 and 100 at 4,700.
  for (const char* line : {"3000 opacity 100.0\n", "3500 opacity 50.0\n", "4000 opacity 0.0\n", "4200 opacity 0.0\n",
                           "4500 opacity 60.0\n", "4700 opacity 100.0\n"})
    EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
}

const char* const kVideoSkin =
    "[Common]\nVideoStyle=1\nflnm_back=back.png\nBgLeft=3\nBgRight=3\n[Pixel positions]\nBarSize=100,40\n"
    "BtnSize=30,30\nDigitSize=8,12\nTrackHeight=6\nVolumeControlLength=60\nLeftSpace=5\nButtonsTrackSpace=10\n"
    "TrackDigitsSpace=4\nDigitsSoundBtnSpace=4\nSoundBtnTrackSpace=4\nRightSpace=5\n[Trackbar]\nflnm_Line=bg.png\n"
    "flnm_Polzun=fwd.png\n[Buttons]\nflnm_Normal=strip.png\n";

TEST_F(NavbarTool, DrivesAVideoStyleBar) {
  std::ofstream(root / "skin" / "video.ini", std::ios::binary) << kVideoSkin;
  WritePng(root / "skin" / "back.png", 10, 40, [](int, int) { return kFrame; });
  // Seven 30-pixel cells whose blue rises by 0x20 each, so cell 0 is 0xFF000020.
  WritePng(root / "skin" / "strip.png", 210, 30, [](int x, int) { return 0xFF000000 | (x / 30 + 1) * 0x20; });
  const std::string show = Show("opt_fcp=1\nopt_nav_inifile=skin/video.ini\n");
  // The track ends 18 digit widths before the room of the time display.
  const int trackEnd = 1280 - 5 - 60 - 4 - 30 - 4 - 18 * 8, y = 700;
  // 3,723,000 ms prints as 01:02:03 and 4,500,000 as 01:15:00. Releasing at trackEnd seeks to the
  // full length and prints kind 19 4500000, and the press at 1260 10 lands on the exit button at
  // 1240 0 40 40.
  const TRunResult run =
      Tool(show + " --length 4500000 --time 3723000 --events \"press 1260 10; release " + std::to_string(trackEnd) +
           " " + std::to_string(y) + "; press 20 700\" " + (root / "out.png").string());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("bar 0 680 1280 40\nexit 1240 0 40 40\ntime 01:02:03 / 01:15:00\n"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("0 press 1260 10 kind 1 0 exit\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(" kind 19 4500000\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("0 press 20 700 kind 5 0 pause\n"), std::string::npos) << run.output;
  auto image = LoadImageFile((root / "out.png").string());
  ASSERT_TRUE(image);
  TBitmap* frame = image->GetMipLevel(0, FormatA8R8G8B8(), TBitmapClass::Direct);
  ASSERT_TRUE(frame);
  // Paused by the last press: the play cell (0) under the play button.
  EXPECT_EQ(frame->PixelColor(20, 700), 0xFF000020u);
}

TEST_F(NavbarTool, AShowWithoutAPanelIsRefused) {
  const TRunResult run = Tool(Show("opt_fcp=0\n") + " " + (root / "out.png").string());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output.rfind("zeltool navbar: ", 0), 0u) << run.output;
  EXPECT_FALSE(fs::exists(root / "out.png"));
}

TEST_F(NavbarTool, BadEventsAreRefused) {
  const TRunResult run = Tool(Show("opt_fcp=1\n") + " --events \"jump 1 2\" " + (root / "out.png").string());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("cannot read the events"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace zel
