// A drawn transition whose geometry throws, on a real GL drawer: the frame
// shows the incoming slide, the failure is logged once however many frames
// fail, and the work targets go back to the pool.
#include <stdexcept>

#include "drawer_test_support.h"
#include "effects/draw_filter.h"
#include "effects/slide_rendering.h"
#include "log_capture.h"
#include "render/d3d_effecter.h"
#include "render/drawer_3d.h"

namespace zel {
namespace {

using testing_support::FullBox;
using testing_support::GLDrawerTest;
using testing_support::SolidBox;
using testing_support::TLambdaItem;
using testing_support::TLogCapture;

const ::testing::Environment* const kOffscreen =
    ::testing::AddGlobalTestEnvironment(new testing_support::TOffscreenEnvironment);

constexpr TColor kRed = 0xFFFF0000;
constexpr TColor kBlue = 0xFF0000FF;

// Draws the outgoing slide, renders the incoming one into the work target
// and then fails half way through its geometry.
class TFailingFilter : public TDrawFilter {
 protected:
  void DrawWithController(T3DDrawer& drawer, TCustomD3DEffecter& effecter, TDrawItem* slideA,
                          TDrawItem* slideB) override {
    TWorkTargetsHeld held(effecter);
    DrawEffectSlide(drawer, slideA);
    effecter.RenderSlide(false, [&] { DrawEffectSlide(drawer, slideB); });
    throw std::runtime_error("no triangles today");
  }
};

using EffectFailure = GLDrawerTest;

TEST_F(EffectFailure, ShowsTheIncomingSlideAndIsLoggedOnce) {
  TLambdaItem red = FullBox(kRed, Width(), Height());
  TLambdaItem blue = FullBox(kBlue, Width(), Height());
  TFailingFilter filter;
  filter.SetKind(3, 2);
  filter.Init({0, 0, Width(), Height()}, 0, 1000);
  filter.SetTargetRect({0, 0, Width(), Height()});
  filter.SetTime(300);
  TLogCapture log;
  for (int frame = 0; frame < 3; ++frame) {
    DrawFrame([&](TDeviceDrawer& drawer) { filter.Draw(drawer, &red, &blue); });
    EXPECT_COLOR_NEAR(Pixel(Width() / 2, Height() / 2), kBlue, 0) << frame;
    EXPECT_COLOR_NEAR(Pixel(2, 2), kBlue, 0) << frame;
    EXPECT_EQ(fDrawer->Effecter().WorkTarget(1), nullptr);
  }
  EXPECT_EQ(log.Containing("transition class 3 variant 2 failed"), 1);
  EXPECT_EQ(log.Containing("no triangles today"), 1);
}

}  // namespace
}  // namespace zel
