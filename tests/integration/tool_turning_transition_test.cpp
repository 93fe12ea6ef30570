// zeltool transition: frames of the roll, the overturn and the swap between
// a red slide A and a blue slide B on a black 200 x 100 view, probed where
// the roll's geometry and the screen's perspective put the slides'
// edges, and the numbers --describe prints for them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

#include "imaging/image_lib_store.h"
#include "imaging/image_loader.h"
#include "render/projection.h"
#include "run_program.h"
#include "transition_frames.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;

constexpr double kPi = std::numbers::pi;
constexpr float kW = 200, kH = 100;

// Where the view's perspective shows a point at depth z: the eye one view
// height in front of the middle.
TFloatPoint Seen(float x, float y, float z) {
  const TScreenPerspective eye{kW / 2, kH / 2, kH};
  TFloatPoint seen;
  eye.Project(x, y, z, seen.x, seen.y);
  return seen;
}

double Ease(double x) { return x < 0.5 ? 2 * x * x : 1 - 2 * (1 - x) * (1 - x); }

class TurningTransitionTool : public testing_support::TransitionFrames {
 protected:
  uint32_t Rgb(float x, float y) const {
    // A frame that failed to draw matches no colour (the failure is told).
    if (!fImage) return 0x1000000;
    return fImage->GetMipLevel(0)->PixelColor(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))) &
           0xFFFFFF;
  }
  int Red(float x, float y) const { return static_cast<int>(Rgb(x, y) >> 16); }
  int Green(float x, float y) const { return static_cast<int>((Rgb(x, y) >> 8) & 0xFF); }
  int Blue(float x, float y) const { return static_cast<int>(Rgb(x, y) & 0xFF); }
  // Only A's colour, only B's, or nothing, whatever the shading.
  bool IsA(float x, float y) const { return Red(x, y) > 40 && Green(x, y) == 0 && Blue(x, y) == 0; }
  bool IsB(float x, float y) const { return Blue(x, y) > 40 && Red(x, y) == 0 && Green(x, y) == 0; }
  bool IsBlack(float x, float y) const { return Rgb(x, y) == 0; }
  void ExpectAll(uint32_t colour) const {
    for (const float x : {2.0f, 60.0f, 100.0f, 140.0f, 197.0f})
      for (const float y : {2.0f, 50.0f, 97.0f}) EXPECT_EQ(Rgb(x, y), colour) << x << " " << y;
  }
};

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;

TEST_F(TurningTransitionTool, RollVariantOneLaysBFromTheLeftWithTheRestFoldedBackOnTop) {
  // Radius 20, half a turn; the back of the sheet in green.
  const std::string params =
      "--param rolldiameter=0.1 --param rollvariants=0 --param rollusebackcolor=1"
      " --param rollbackcolor=65280";
  const float r = 20;
  Draw(14, 1, 0, params);
  ExpectAll(kRed);
  for (const double p : {0.25, 0.5}) {
    Draw(14, 1, p, params);
    const float line = static_cast<float>(-r + (kW + r) * p);
    const float folded = static_cast<float>(kW - line - kPi * r);  // the length past the half turn
    // Laid flat left of where the folded part ends, green on top of it up
    // to the cylinder, A beyond the cylinder.
    if (line - folded > 4) {
      EXPECT_TRUE(IsB((line - folded) / 2, 50)) << p;
    }
    EXPECT_GT(Green(line - std::min(folded, line) / 2, 50), 200) << p;
    EXPECT_EQ(Red(line - 3, 50), 0) << p;
    EXPECT_TRUE(IsA(line + r + 4, 50)) << p;
    EXPECT_EQ(Rgb(kW - 3, 50), kRed) << p;
  }
  Draw(14, 1, 1, params);
  ExpectAll(kBlue);
}

TEST_F(TurningTransitionTool, RollsOfEveryVariantStartOnAAndEndOnB) {
  for (const int effectClass : {14, 15}) {
    for (int variant = 1; variant <= 8; ++variant) {
      Draw(effectClass, variant, 0, "--param rolldiameter=0.1 --param roll3d=" + std::to_string(variant % 2));
      ExpectAll(kRed);
      // Half-way both slides show.
      Draw(effectClass, variant, 0.5, "--param rolldiameter=0.1");
      int a = 0, b = 0;
      for (const float x : {3.0f, 197.0f})
        for (const float y : {3.0f, 97.0f}) a += IsA(x, y) ? 1 : 0, b += IsB(x, y) ? 1 : 0;
      EXPECT_GT(a, 0) << effectClass << " " << variant;
      EXPECT_GT(b, 0) << effectClass << " " << variant;
    }
  }
  Draw(15, 1, 1);
  ExpectAll(kBlue);
}

TEST_F(TurningTransitionTool, OverturnNarrowsAToEdgeOnThenWidensB) {
  const std::string params = "--param flipsmooth=0 --param flipcurving=0.5";
  Draw(16, 1, 0, params);
  ExpectAll(kRed);
  // A quarter turn's half: the left edge goes back by twice the curve's
  // depth, the right one stays in the screen plane.
  Draw(16, 1, 0.25, params);
  const float c = static_cast<float>(std::cos(kPi / 4) * 100), e = static_cast<float>(std::sin(kPi / 4) * 50);
  const TFloatPoint left = Seen(100 - c, 50, 2 * e), topLeft = Seen(100 - c, 0, 2 * e);
  const TFloatPoint right = Seen(100 + c, 50, 0);
  EXPECT_TRUE(IsBlack(left.x - 3, 50));
  EXPECT_TRUE(IsA(left.x + 3, 50));
  EXPECT_NEAR(Red(left.x + 3, 50), std::round(std::cos(kPi / 4) * 155 + 100), 3);
  EXPECT_TRUE(IsA(right.x - 3, 50));
  EXPECT_TRUE(IsBlack(right.x + 3, 50));
  EXPECT_TRUE(IsBlack(left.x + 3, topLeft.y - 3));
  EXPECT_TRUE(IsA(left.x + 3, topLeft.y + 4));
  EXPECT_TRUE(IsA(right.x - 3, 3));
  // Edge-on half-way: nothing but the background.
  Draw(16, 1, 0.5, params);
  for (const float x : {10.0f, 50.0f, 90.0f, 110.0f, 150.0f, 190.0f}) EXPECT_TRUE(IsBlack(x, 50)) << x;
  // B widens with its left edge in the plane now.
  Draw(16, 1, 0.75, params);
  const TFloatPoint bRight = Seen(100 + c, 50, 2 * e);
  EXPECT_TRUE(IsBlack(100 - c - 3, 50));
  EXPECT_TRUE(IsB(100 - c + 3, 50));
  EXPECT_TRUE(IsB(bRight.x - 3, 50));
  EXPECT_TRUE(IsBlack(bRight.x + 3, 50));
  Draw(16, 1, 1, params);
  ExpectAll(kBlue);
  // Turning about the horizontal axis narrows A vertically.
  Draw(16, 3, 0.3, params);
  EXPECT_TRUE(IsA(100, 50));
  EXPECT_TRUE(IsBlack(100, 2));
}

TEST_F(TurningTransitionTool, SwapMovesARightAndBackWhileBComesFromTheLeft) {
  Draw(17, 1, 0);
  ExpectAll(kRed);
  // Depth 4, width 1, 60 degrees: A at the amount a, B at 1 - a.
  const double a = Ease(0.25);
  const float mA = static_cast<float>(std::sin(kPi * a)), mB = static_cast<float>(std::sin(kPi * (1 - a)));
  const float sinA = static_cast<float>(std::sin(a * kPi / 3)), sinB = static_cast<float>(std::sin((1 - a) * kPi / 3));
  const float zA = static_cast<float>(a * kH * 4), zB = static_cast<float>((1 - a) * kH * 4);
  const TFloatPoint aLeft = Seen(kW * mA, 50, zA + kW * sinA), aTop = Seen(kW * mA, 0, zA + kW * sinA);
  const TFloatPoint bLeft = Seen(-kW * mB, 50, zB), bRight = Seen(kW - kW * mB, 50, zB + kW * sinB);
  Draw(17, 1, 0.25);
  EXPECT_TRUE(IsA(aLeft.x + 3, 50));
  EXPECT_TRUE(IsA(197, 50));
  EXPECT_TRUE(IsBlack(aLeft.x + 3, aTop.y - 3));
  // B, small and far, comes out from under A on its left.
  EXPECT_GT(aLeft.x, bRight.x - 30);
  EXPECT_TRUE(IsBlack(bLeft.x - 3, 50));
  EXPECT_TRUE(IsB(bLeft.x + 3, 50));
  EXPECT_TRUE(IsB(aLeft.x - 3, 50));
  // Half-way both cards are out by the full width, the middle is empty,
  // and each has its reflection below it.
  Draw(17, 1, 0.5);
  const float sin30 = 0.5f;
  const TFloatPoint aEdge = Seen(kW, 50, 200 + kW * sin30), aBottom = Seen(kW + 50, kH, 200 + 50 * sin30);
  const TFloatPoint bEdge = Seen(0, 50, 200 + kW * sin30);
  EXPECT_TRUE(IsBlack(100, 50));
  EXPECT_TRUE(IsA(aEdge.x + 4, 50));
  EXPECT_TRUE(IsB(bEdge.x - 4, 50));
  EXPECT_TRUE(IsA(aBottom.x, aBottom.y + 3));
  EXPECT_LT(Red(aBottom.x, aBottom.y + 3), 160);  // dimmed
  Draw(17, 2, 0.5);
  EXPECT_TRUE(IsA(kW - aEdge.x - 4, 50));
  EXPECT_TRUE(IsA(kW - aBottom.x, aBottom.y + 3));
  // Variant 3 moves A down, without reflections.
  Draw(17, 3, 0.5);
  EXPECT_TRUE(IsA(100, 90));
  EXPECT_TRUE(IsB(100, 10));
  EXPECT_TRUE(IsBlack(100, 50));
  Draw(17, 1, 0.75);
  EXPECT_TRUE(IsB(197, 50) || IsB(100, 50));
  Draw(17, 4, 1);
  ExpectAll(kBlue);
}

TEST_F(TurningTransitionTool, VariantsTheClassesLackAreCrossFades) {
  for (const auto& [effectClass, variant] : {std::pair{14, 9}, {15, 0}, {17, 5}, {16, 9}}) {
    Draw(effectClass, variant, 0.5);
    EXPECT_NEAR(Red(100, 50), 127, 3) << effectClass << " " << variant;
    EXPECT_NEAR(Red(5, 5), 127, 3) << effectClass << " " << variant;
  }
}

TEST_F(TurningTransitionTool, DescribePrintsAnglesBrightnessStripsAndOffsets) {
  auto run = RunProgram(std::string(ZELTOOL_PATH) +
                        " transition --describe --class 16 --variant 2 --progress 0.25 --param flipsmooth=0");
  EXPECT_NE(run.output.find("overturn mode 2 progress 0.25 angle 0.785398 brightness 210\n"), std::string::npos)
      << run.output;
  run = RunProgram(std::string(ZELTOOL_PATH) + " transition --describe --class 17 --variant 3 --progress 0.5");
  EXPECT_NE(run.output.find("swap variant 3 progress 0.5 amount 0.500000 offsets 1.000000 1.000000 first A "
                            "reflections 0\n"),
            std::string::npos)
      << run.output;
  run = RunProgram(std::string(ZELTOOL_PATH) +
                   " transition --describe --class 14 --variant 1 --frame 1500x100 --param rolldiameter=0.1");
  EXPECT_NE(run.output.find("radius 150 span 4.712389 strip width 8 cylinder strips 89"), std::string::npos)
      << run.output;
  run = RunProgram(std::string(ZELTOOL_PATH) +
                   " transition --describe --class 14 --variant 1 --frame 400x100 --param rolldiameter=0.1"
                   " --param rollvariants=0");
  EXPECT_NE(run.output.find("radius 40 span 3.141593 strip width 4 cylinder strips 32"), std::string::npos)
      << run.output;
}

}  // namespace
}  // namespace zel
