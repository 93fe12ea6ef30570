// The window system's SDL driver on SDL's offscreen video driver: windows
// made hidden at a size, titled, placed and shown through the window
// interface, as SDL itself then reports them; the SDL window behind a
// window only for windows of this driver.
#include "platform/sdl/sdl_window.h"

#include <gtest/gtest.h>

#include <SDL.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/dummy/dummy_window.h"
#include "render/gl_required.h"

namespace zel {
namespace {

class SdlWindowDriver : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(OpenWindowSystem()) << SDL_GetError();
    fOpen = true;
  }
  void TearDown() override {
    fWindow.reset();
    if (fOpen) CloseWindowSystem();
  }

  TPlatformWindow& Make(const TWindowSettings& settings) {
    std::string error;
    fWindow = CreatePlatformWindow(settings, error);
    EXPECT_NE(fWindow, nullptr) << error;
    EXPECT_TRUE(error.empty()) << error;
    return *fWindow;
  }
  SDL_Window* Sdl() const { return SdlWindowOf(fWindow.get()); }

  bool fOpen = false;
  std::unique_ptr<TPlatformWindow> fWindow;
};

TEST_F(SdlWindowDriver, AWindowIsMadeHiddenAtItsSizeUnderItsTitle) {
  TPlatformWindow& window = Make({"Holiday photos", 320, 200, false, TWindowSurface::Plain});
  ASSERT_NE(Sdl(), nullptr);
  EXPECT_EQ(window.Title(), "Holiday photos");
  EXPECT_STREQ(SDL_GetWindowTitle(Sdl()), "Holiday photos");
  EXPECT_EQ(window.ClientSize(), (TWindowSize{320, 200}));
  EXPECT_FALSE(window.Visible());
  EXPECT_NE(SDL_GetWindowFlags(Sdl()) & SDL_WINDOW_HIDDEN, 0u);
  EXPECT_EQ(SDL_GetWindowFlags(Sdl()) & SDL_WINDOW_OPENGL, 0u);
  EXPECT_TRUE(window.Bordered());
  EXPECT_FALSE(window.AlwaysOnTop());
}

TEST_F(SdlWindowDriver, AVisibleWindowIsShownAtOnce) {
  TPlatformWindow& window = Make({"shown", 64, 48, true, TWindowSurface::Plain});
  EXPECT_TRUE(window.Visible());
  EXPECT_NE(SDL_GetWindowFlags(Sdl()) & SDL_WINDOW_SHOWN, 0u);
}

TEST_F(SdlWindowDriver, ShowingTitlingAndPlacingReachTheSdlWindow) {
  TPlatformWindow& window = Make({"first", 100, 80, false, TWindowSurface::Plain});
  window.SetTitle("second");
  EXPECT_STREQ(SDL_GetWindowTitle(Sdl()), "second");
  EXPECT_EQ(window.Title(), "second");

  window.SetPosition({40, 30});
  window.SetClientSize({160, 120});
  int x = -1, y = -1, w = -1, h = -1;
  SDL_GetWindowPosition(Sdl(), &x, &y);
  SDL_GetWindowSize(Sdl(), &w, &h);
  EXPECT_EQ((TWindowPoint{x, y}), (TWindowPoint{40, 30}));
  EXPECT_EQ((TWindowSize{w, h}), (TWindowSize{160, 120}));
  EXPECT_EQ(window.Position(), (TWindowPoint{40, 30}));
  EXPECT_EQ(window.ClientSize(), (TWindowSize{160, 120}));

  window.Show();
  EXPECT_TRUE(window.Visible());
  EXPECT_NE(SDL_GetWindowFlags(Sdl()) & SDL_WINDOW_SHOWN, 0u);
  // SDL's offscreen driver keeps neither the on-top nor the resizable flag,
  // whatever is asked: they are not looked at here.
}

TEST_F(SdlWindowDriver, AGlWindowCanBeAskedFor) {
#if defined(__SANITIZE_ADDRESS__)
  // Mesa's EGL, loaded for the window, keeps allocations it never frees.
  __lsan::ScopedDisabler mesaKeepsItsAllocations;
#endif
  std::string error;
  auto window = CreatePlatformWindow({"gl", 32, 32, false, TWindowSurface::OpenGL}, error);
  // The offscreen driver draws GL through EGL, which a machine may lack.
  if (!window) ZEL_NO_GL_HERE();
  EXPECT_NE(SDL_GetWindowFlags(SdlWindowOf(window.get())) & SDL_WINDOW_OPENGL, 0u);
}

TEST_F(SdlWindowDriver, OnlyWindowsOfThisDriverHaveAnSdlWindow) {
  Make({"real", 16, 16, false, TWindowSurface::Plain});
  EXPECT_EQ(SDL_GetWindowFromID(SDL_GetWindowID(Sdl())), Sdl());
  const TDummyWindow dummy({"dummy", 16, 16, false, TWindowSurface::Plain});
  EXPECT_EQ(SdlWindowOf(&dummy), nullptr);
  EXPECT_EQ(SdlWindowOf(nullptr), nullptr);
}

TEST_F(SdlWindowDriver, TheWindowGoesWithItsObject) {
  Make({"going", 16, 16, false, TWindowSurface::Plain});
  const uint32_t id = SDL_GetWindowID(Sdl());
  ASSERT_NE(SDL_GetWindowFromID(id), nullptr);
  fWindow.reset();
  EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
}

}  // namespace
}  // namespace zel
