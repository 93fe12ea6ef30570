// The draw device on windows of the dummy driver: its bounds and origin
// come from the window it is made on, the window's rectangle is asked of
// the window each time, and the GL engine makes no renderer on a window it
// cannot draw on.
#include "render/draw_device.h"

#include <gtest/gtest.h>

#include "gl_test_support.h"
#include "platform/dummy/dummy_window.h"
#include "render/engine_3d.h"
#include "render/screen.h"

namespace zel {
namespace {

TEST(DrawDevice, TakesItsBoundsAndOriginFromTheWindow) {
  TDummyWindow window({"device", 320, 200, false, TWindowSurface::OpenGL});
  window.SetPosition({40, 30});
  const TDrawDevice device(&window);
  EXPECT_EQ(device.Window(), &window);
  EXPECT_EQ(device.Bounds(), (TRect{0, 0, 320, 200}));
  EXPECT_EQ(device.Origin(), (TPoint{40, 30}));
  EXPECT_EQ(device.WindowRect(), (TRect{40, 30, 360, 230}));
  EXPECT_FALSE(device.FullScreen());
}

TEST(DrawDevice, TheWindowRectangleFollowsTheWindow) {
  TDummyWindow window({"device", 320, 200, false, TWindowSurface::OpenGL});
  TDrawDevice device(&window);
  window.SetPosition({-100, 5});
  window.SetClientSize({64, 48});
  EXPECT_EQ(device.WindowRect(), (TRect{-100, 5, -36, 53}));
  // The bounds are the device's own until they are set.
  EXPECT_EQ(device.Bounds(), (TRect{0, 0, 320, 200}));
  device.SetBounds({0, 0, 64, 48}, {-100, 5}, false);
  EXPECT_EQ(device.Bounds(), (TRect{0, 0, 64, 48}));
}

TEST(DrawDevice, WithoutAWindowTheRectangleIsTheBoundsAtTheOrigin) {
  TDrawDevice device(nullptr);
  EXPECT_EQ(device.Window(), nullptr);
  EXPECT_EQ(device.WindowRect(), (TRect{}));
  device.SetBounds({0, 0, 50, 40}, {10, 20}, true);
  EXPECT_EQ(device.WindowRect(), (TRect{10, 20, 60, 60}));
  EXPECT_TRUE(device.FullScreen());
}

TEST(DrawDevice, NoRendererIsMadeOnAWindowWithoutASurfaceToDrawOn) {
  if (!Get3DEngine()) ZEL_NO_GL_HERE();
  TDummyWindow window({"device", 64, 48, false, TWindowSurface::OpenGL});
  TDrawDevice device(&window);
  T3DScreen screen;
  screen.AssignDevice(&device);
  EXPECT_EQ(screen.Renderer(), nullptr);
  EXPECT_FALSE(screen.BeginScene());
  EXPECT_FALSE(screen.IsReady());
}

}  // namespace
}  // namespace zel
