// The dummy window driver: a window in memory keeps what is set on it, so
// the code that places and shows windows can be checked without a display.
#include "platform/dummy/dummy_window.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

TEST(DummyWindow, StartsAsItsSettingsSay) {
  const TDummyWindow hidden({"Holiday", 320, 200, false, TWindowSurface::OpenGL});
  EXPECT_EQ(hidden.Title(), "Holiday");
  EXPECT_EQ(hidden.ClientSize(), (TWindowSize{320, 200}));
  EXPECT_EQ(hidden.Position(), (TWindowPoint{0, 0}));
  EXPECT_FALSE(hidden.Visible());
  EXPECT_TRUE(hidden.Bordered());
  EXPECT_FALSE(hidden.Resizable());
  EXPECT_FALSE(hidden.AlwaysOnTop());
  EXPECT_EQ(hidden.FrameBorders(), std::nullopt);
  const TDummyWindow shown({"", 1, 1, true, TWindowSurface::Plain});
  EXPECT_TRUE(shown.Visible());
}

TEST(DummyWindow, KeepsWhatIsSetOnIt) {
  TDummyWindow window({"first", 10, 10, false, TWindowSurface::Plain});
  TPlatformWindow& used = window;
  used.SetTitle("second");
  used.SetPosition({-5, 7});
  used.SetClientSize({640, 480});
  used.SetBordered(false);
  used.SetResizable(true);
  used.SetAlwaysOnTop(true);
  used.Show();
  EXPECT_EQ(used.Title(), "second");
  EXPECT_EQ(used.Position(), (TWindowPoint{-5, 7}));
  EXPECT_EQ(used.ClientSize(), (TWindowSize{640, 480}));
  EXPECT_FALSE(used.Bordered());
  EXPECT_TRUE(window.Resizable());
  EXPECT_TRUE(used.AlwaysOnTop());
  EXPECT_TRUE(used.Visible());
  window.SetFrameBorders({30, 4, 4, 4});
  EXPECT_EQ(used.FrameBorders(), (TFrameBorders{30, 4, 4, 4}));
}

}  // namespace
}  // namespace zel
