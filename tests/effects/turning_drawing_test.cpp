// The overturn drawn by a real GL drawer on the offscreen driver, on a
// canvas smaller than its place on the screen: the turning edge's depth
// must be seen through the same perspective as its position.
#include <cmath>
#include <numbers>

#include "render/projection.h"
#include "show/zel_filter.h"
#include "transition_drawing_support.h"

namespace zel {
namespace {

using testing_support::FullBox;
using testing_support::GLTransitionTest;
using testing_support::SolidBox;
using testing_support::TLambdaItem;

const ::testing::Environment* const kOffscreen =
    ::testing::AddGlobalTestEnvironment(new testing_support::TOffscreenEnvironment);

constexpr TColor kRed = 0xFFFF0000;
constexpr TColor kBlue = 0xFF0000FF;

class TurningDrawing : public GLTransitionTest {};

TEST_F(TurningDrawing, TheOverturnsDepthFollowsTheCanvasScale) {
  // A canvas of 96 x 72 pixels on a screen rectangle twice that size.
  const TRect canvas{32, 24, 224, 168};
  fDrawer->SetCanvas(canvas, {96, 72});
  TLambdaItem red = FullBox(kRed, 96, 72);
  TLambdaItem blue = FullBox(kBlue, 96, 72);
  TSlideEffect effect;
  effect.effectClass = 16;
  effect.variant = 2;
  effect.duration = 1000;
  effect.params.flipSmooth = false;
  effect.params.flipCurving = 1;
  TZelFilter filter(effect);
  filter.SetTime(250);
  DrawFrame([&](TDeviceDrawer& drawer) { drawer.DrawTransition(&red, &blue, filter); });
  // Mode 2 at a quarter turn's half: the right edge goes back by twice
  // sin(pi/4) x half the width, in screen pixels; the eye lies the
  // canvas's height in front of its middle.
  const float half = canvas.Width() / 2.0f, middleX = (canvas.Left + canvas.Right) / 2.0f;
  const float middleY = (canvas.Top + canvas.Bottom) / 2.0f;
  const float c = half * static_cast<float>(std::cos(std::numbers::pi / 4));
  const float z = 2 * half * static_cast<float>(std::sin(std::numbers::pi / 4));
  const TScreenPerspective eye{middleX, middleY, static_cast<float>(canvas.Height())};
  float rightX = 0, rightY = 0, topY = 0, unused = 0;
  ASSERT_TRUE(eye.Project(middleX + c, middleY, z, rightX, rightY));
  ASSERT_TRUE(eye.Project(middleX + c, static_cast<float>(canvas.Top), z, unused, topY));
  const int y = static_cast<int>(middleY);
  EXPECT_GT(Red(static_cast<int>(rightX) - 3, y), 100u);
  EXPECT_EQ(Red(static_cast<int>(rightX) + 3, y), 0u);
  EXPECT_EQ(Red(static_cast<int>(rightX) - 3, static_cast<int>(topY) - 3), 0u);
  EXPECT_GT(Red(static_cast<int>(rightX) - 3, static_cast<int>(topY) + 3), 100u);
  // The left edge stays in the screen plane.
  EXPECT_GT(Red(static_cast<int>(middleX - c) + 3, y), 100u);
  EXPECT_EQ(Red(static_cast<int>(middleX - c) - 3, y), 0u);
}

}  // namespace
}  // namespace zel
