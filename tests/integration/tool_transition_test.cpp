// zeltool transition: frames of the flat transitions between a red slide A
// and a blue slide B on a 200 x 100 view, probed where the geometry is
// known, and the catalogue's numbers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>

#include "imaging/image_lib_store.h"
#include "imaging/image_loader.h"
#include "run_program.h"
#include "transition_frames.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;

// A number as the tool prints it, to six significant digits.
std::string Shortest(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

class TransitionTool : public testing_support::TransitionFrames {
 protected:
  uint32_t Rgb(int x, int y) const { return fImage->GetMipLevel(0)->PixelColor(x, y) & 0xFFFFFF; }
  // Red and blue of a pixel, for mixes.
  int Red(int x, int y) const { return static_cast<int>(Rgb(x, y) >> 16); }
};

TEST_F(TransitionTool, EndsShowOneSlideAndTheCrossFadeMixesBoth) {
  Draw(2, 1, 0);
  EXPECT_EQ(Rgb(100, 50), kRed);
  Draw(2, 1, 1);
  EXPECT_EQ(Rgb(100, 50), kBlue);
  Draw(2, 1, 0.5);
  EXPECT_NEAR(Red(100, 50), 127, 3);
}

TEST_F(TransitionTool, EdgeWipesMoveTheirFront) {
  Draw(9, 1, 0.25);  // from the left: the front at x = 50
  EXPECT_EQ(Rgb(45, 50), kBlue);
  EXPECT_EQ(Rgb(55, 50), kRed);
  Draw(9, 1, 0.5);
  EXPECT_EQ(Rgb(95, 50), kBlue);
  EXPECT_EQ(Rgb(105, 50), kRed);
  Draw(9, 2, 0.25);  // from the right
  EXPECT_EQ(Rgb(155, 50), kBlue);
  EXPECT_EQ(Rgb(145, 50), kRed);
  Draw(9, 4, 0.5);  // from the bottom
  EXPECT_EQ(Rgb(100, 55), kBlue);
  EXPECT_EQ(Rgb(100, 45), kRed);
}

TEST_F(TransitionTool, MasksGrowFromTheirCentreAndReversedOnesShrink) {
  Draw(4, 2, 0.3);  // the circle from the middle
  EXPECT_EQ(Rgb(100, 50), kBlue);
  EXPECT_EQ(Rgb(2, 2), kRed);
  Draw(4, 2, 0.3, "--param centerx=0 --param centery=100");  // from the bottom-left corner
  EXPECT_EQ(Rgb(3, 97), kBlue);
  EXPECT_EQ(Rgb(196, 3), kRed);
  Draw(5, 1, 0.5);  // the reversed diamond: the outgoing slide shrinks
  EXPECT_EQ(Rgb(100, 50), kRed);
  EXPECT_EQ(Rgb(2, 2), kBlue);
  Draw(6, 2, 0.5);  // the square
  EXPECT_EQ(Rgb(100, 50), kBlue);
  EXPECT_EQ(Rgb(2, 50), kRed);
}

TEST_F(TransitionTool, SlideInAndPushMoveTheSlides) {
  Draw(13, 2, 0.25);  // from the right: a quarter of B shows at the right
  EXPECT_EQ(Rgb(160, 50), kBlue);
  EXPECT_EQ(Rgb(140, 50), kRed);
  Draw(12, 1, 0.5);  // pushed from the left: B's half on the left, A moved right
  EXPECT_EQ(Rgb(50, 50), kBlue);
  EXPECT_EQ(Rgb(150, 50), kRed);
}

TEST_F(TransitionTool, VariantsAClassLacksAreCrossFades) {
  for (const auto& [effectClass, variant] : {std::pair{7, 5}, {9, 5}, {12, 7}, {13, 0}}) {
    Draw(effectClass, variant, 0.5);
    EXPECT_NEAR(Red(100, 50), 127, 3) << effectClass << " " << variant;
    EXPECT_NEAR(Red(5, 5), 127, 3) << effectClass << " " << variant;
  }
}

TEST_F(TransitionTool, ClockSweepsClockwiseFromTwelveAndVariantTwoTheOtherWay) {
  // Probes in each quadrant of the 200 x 100 view, away from the rays.
  struct TProbe {
    int x, y;
  };
  const TProbe topRight{150, 25}, topLeft{50, 25}, bottomRight{150, 75}, bottomLeft{50, 75};
  for (const int variant : {1, 2}) {
    // Variant 2 is variant 1 mirrored about the middle.
    const auto mirrored = [&](TProbe p) { return variant == 2 ? TProbe{200 - p.x, p.y} : p; };
    const auto rgb = [&](TProbe p) { return Rgb(mirrored(p).x, mirrored(p).y); };
    Draw(3, variant, 0);
    for (const TProbe p : {topRight, topLeft, bottomRight, bottomLeft}) EXPECT_EQ(rgb(p), kRed) << variant;
    Draw(3, variant, 0.25);
    EXPECT_EQ(rgb(topRight), kBlue) << variant;
    EXPECT_EQ(rgb(topLeft), kRed) << variant;
    EXPECT_EQ(rgb(bottomRight), kRed) << variant;
    EXPECT_EQ(rgb(bottomLeft), kRed) << variant;
    Draw(3, variant, 0.5);
    EXPECT_EQ(rgb(topRight), kBlue) << variant;
    EXPECT_EQ(rgb(bottomRight), kBlue) << variant;
    EXPECT_EQ(rgb({105, 95}), kBlue) << variant;
    EXPECT_EQ(rgb(topLeft), kRed) << variant;
    EXPECT_EQ(rgb({95, 95}), kRed) << variant;
    Draw(3, variant, 1);
    for (const TProbe p : {topRight, topLeft, bottomRight, bottomLeft}) EXPECT_EQ(rgb(p), kBlue) << variant;
  }
  // Soft edges: late in the sweep no seam is left along the start.
  Draw(3, 1, 0.97, "--param smoothline=0.1");
  EXPECT_EQ(Rgb(100, 90), kBlue);
  EXPECT_EQ(Rgb(97, 75), kBlue);
}

TEST_F(TransitionTool, BroomTurnsAboutItsSideOrCornerAndBackwardsFromVariantNine) {
  // Without an offset the pivot is the top middle: a quarter through the
  // edge runs from (100, 0) to the bottom-right corner.
  Draw(11, 1, 0);
  EXPECT_EQ(Rgb(195, 5), kRed);
  Draw(11, 1, 0.25);
  EXPECT_EQ(Rgb(190, 20), kBlue);
  EXPECT_EQ(Rgb(110, 80), kRed);
  Draw(11, 1, 0.5);
  EXPECT_EQ(Rgb(150, 50), kBlue);
  EXPECT_EQ(Rgb(105, 95), kBlue);
  EXPECT_EQ(Rgb(50, 50), kRed);
  EXPECT_EQ(Rgb(95, 95), kRed);
  Draw(11, 1, 1);
  EXPECT_EQ(Rgb(5, 5), kBlue);
  EXPECT_EQ(Rgb(195, 95), kBlue);
  // Half way each broom points from its pivot across the view: the half
  // it has passed shows B.
  struct TCase {
    int variant, bx, by, ax, ay;
  };
  const TCase halfWay[] = {
      {2, 100, 75, 100, 25},  // from the right middle, upwards: the bottom half
      {3, 50, 50, 150, 50},   // from the bottom middle: the left half
      {4, 100, 25, 100, 75},  // from the left middle: the top half
      {5, 190, 50, 20, 20},   // from the top-right corner: below its diagonal
      {6, 20, 80, 190, 10},   // from the bottom-right corner
      {7, 10, 10, 190, 90},   // from the bottom-left corner
      {8, 190, 10, 10, 90},   // from the top-left corner
      // Backwards: B comes in from where the forward broom ends.
      {9, 50, 50, 150, 50},
      {11, 150, 50, 50, 50},
  };
  for (const TCase& c : halfWay) {
    Draw(11, c.variant, 0.5);
    EXPECT_EQ(Rgb(c.bx, c.by), kBlue) << c.variant;
    EXPECT_EQ(Rgb(c.ax, c.ay), kRed) << c.variant;
  }
  // Reversed, a quarter through, B has come in at the top left only.
  Draw(11, 9, 0.25);
  EXPECT_EQ(Rgb(10, 10), kBlue);
  EXPECT_EQ(Rgb(150, 50), kRed);
  for (const int variant : {2, 5, 9, 16}) {
    Draw(11, variant, 0);
    EXPECT_EQ(Rgb(100, 50), kRed) << variant;
    Draw(11, variant, 1);
    EXPECT_EQ(Rgb(100, 50), kBlue) << variant;
  }
}

TEST_F(TransitionTool, BroomReachesTheFarCornerAtAnyOffsetAndEdgesAreSoft) {
  // An offset of 400 pixels: the pivot is 600 and 500 pixels from the far
  // (bottom-left) corner, beyond w + h + b.
  Draw(11, 5, 0.9, "--param broomoffset=2.6667");
  EXPECT_EQ(Rgb(2, 97), kBlue);
  // A soft edge mixes both slides on the edge and neither away from it.
  Draw(11, 1, 0.5, "--param smoothline=0.1");
  EXPECT_GT(Red(100, 50), 40);
  EXPECT_LT(Red(100, 50), 215);
  EXPECT_EQ(Rgb(170, 50), kBlue);
  EXPECT_EQ(Rgb(30, 50), kRed);
}

TEST_F(TransitionTool, SweepVariantsTheyLackAreCrossFades) {
  for (const int variant : {0, 17}) {
    Draw(11, variant, 0.5);
    EXPECT_NEAR(Red(100, 50), 127, 3) << variant;
    EXPECT_NEAR(Red(5, 5), 127, 3) << variant;
  }
}

TEST_F(TransitionTool, TheMosaicSurvivesSillyCellCounts) {
  Draw(1, 1, 0.5, "--param mosaicdx=0 --param mosaicdy=-3");
  Draw(1, 1, 0.5, "--param mosaicdx=100000 --param mosaicdy=100000 --param mosaicsc=20");
  Draw(1, 1, 1, "--param mosaicdx=8 --param mosaicdy=4");
  EXPECT_EQ(Rgb(100, 50), kBlue);
}

TEST_F(TransitionTool, DescribePrintsTheScaledNumbers) {
  const auto run = RunProgram(std::string(ZELTOOL_PATH) +
                              " transition --describe --class 4 --variant 1 --frame 1280x720 --param smoothline=0.01"
                              " --param broomoffset=0.1");
  EXPECT_EQ(run.output, "class 4 variant 1 smooth 13 reverse 1 broom 100 roll 0\n");
}

TEST_F(TransitionTool, DescribeGivesTheClocksCentreAndTheBroomsPivotAndAngles) {
  const std::string tool = std::string(ZELTOOL_PATH) + " transition --describe --frame 300x120";
  const auto clock = RunProgram(tool + " --class 3 --variant 2 --progress 0.25");
  EXPECT_NE(clock.output.find("clock centre 150 60 soft 0.001 sweep counter-clockwise\n"), std::string::npos)
      << clock.output;
  EXPECT_NE(clock.output.find("clock angle " + Shortest(std::numbers::pi / 2)), std::string::npos) << clock.output;
  // An offset of 0.5 is half the mean of width and height: 105 pixels
  // beyond the bottom edge's middle.
  const auto broom = RunProgram(tool + " --class 11 --variant 11 --progress 0.5 --param broomoffset=0.5");
  EXPECT_NE(broom.output.find("broom direction 3 reverse 1 pivot 150 225 "), std::string::npos) << broom.output;
  EXPECT_NE(broom.output.find(" soft angle 0 start " + Shortest(1.5 * std::numbers::pi + std::atan(210.0 / 300))),
            std::string::npos)
      << broom.output;
  EXPECT_NE(broom.output.find("broom angle " + Shortest(2 * std::numbers::pi)), std::string::npos) << broom.output;
}

}  // namespace
}  // namespace zel
