// The dialog window on SDL's offscreen video driver: made where it belongs,
// its own window's keys, text and clicks as dialog inputs, other windows'
// input dropped, and the program's own events handed back when it goes.
#include <gtest/gtest.h>

#include <SDL.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog_window.h"

namespace zel {
namespace {

class SdlDialogWindow : public testing::Test {
 protected:
#if defined(__SANITIZE_ADDRESS__)
  // The offscreen driver's renderer loads Mesa's EGL, which keeps
  // allocations it never frees.
  __lsan::ScopedDisabler fMesaKeepsItsAllocations;
#endif
  void SetUp() override {
    // The driver has to be chosen before the window system opens, so no display is needed.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(OpenWindowSystem()) << SDL_GetError();
    // The flag lets TearDown close only what SetUp opened, since a failed ASSERT leaves SetUp
    // early.
    fOpen = true;
    // The queue is cleared so that events from opening the window system cannot reach the dialog's
    // first WaitInput.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    std::string error;
    // The monitor rectangle is given as left, top, right and bottom, so it is 800 by 600 at (100,
    // 50).
    fDialog = CreateDialogWindow("Locked show", {200, 100}, TRect{100, 50, 900, 650}, nullptr, error);
    ASSERT_NE(fDialog, nullptr) << error;
    fSdl = Find("Locked show");
    ASSERT_NE(fSdl, nullptr);
  }
  void TearDown() override {
    // The dialog is destroyed before the window system closes, so its window goes while SDL is
    // still up.
    fDialog.reset();
    if (fOpen) CloseWindowSystem();
  }

  // Finds the dialog's SDL window by its title, since the tests need its id to address events to
  // it.
  static SDL_Window* Find(const char* title) {
    for (Uint32 id = 1; id < 256; ++id) {
      SDL_Window* window = SDL_GetWindowFromID(id);
      if (window && std::strcmp(SDL_GetWindowTitle(window), title) == 0) return window;
    }
    return nullptr;
  }
  Uint32 Id() const { return SDL_GetWindowID(fSdl); }
  static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
  void PushKey(SDL_Keycode key, Uint32 window, Uint16 mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = window;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    Push(event);
  }

  bool fOpen = false;
  std::unique_ptr<TDialogWindow> fDialog;
  SDL_Window* fSdl = nullptr;
};

TEST_F(SdlDialogWindow, IsCentredOnTheMonitorAtItsSize) {
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(fSdl, &x, &y);
  SDL_GetWindowSize(fSdl, &w, &h);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 100);
  // Centred: x = 100 + (800 - 200) / 2 = 400 and y = 50 + (600 - 100) / 2 = 300.
  EXPECT_EQ(x, 100 + (800 - 200) / 2);
  EXPECT_EQ(y, 50 + (600 - 100) / 2);
}

TEST_F(SdlDialogWindow, ItsKeysTextAndClicksBecomeDialogInputs) {
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  text.text.windowID = Id();
  // Multi-byte UTF-8 text must come back byte for byte.
  std::strcpy(text.text.text, "p\xC3\xA4");
  Push(text);
  // Shift with Tab becomes BackTab.
  PushKey(SDLK_TAB, Id(), KMOD_LSHIFT);
  PushKey(SDLK_BACKSPACE, Id());
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONUP;
  click.button.windowID = Id();
  click.button.button = SDL_BUTTON_LEFT;
  click.button.x = 12;
  click.button.y = 34;
  Push(click);

  TDialogInput input = fDialog->WaitInput();
  EXPECT_EQ(input.kind, TDialogInputKind::Text);
  EXPECT_EQ(input.text, "p\xC3\xA4");
  input = fDialog->WaitInput();
  EXPECT_EQ(input.kind, TDialogInputKind::Key);
  EXPECT_EQ(input.key, TDialogKey::BackTab);
  EXPECT_EQ(fDialog->WaitInput().key, TDialogKey::Backspace);
  input = fDialog->WaitInput();
  EXPECT_EQ(input.kind, TDialogInputKind::Click);
  EXPECT_EQ(input.x, 12);
  EXPECT_EQ(input.y, 34);
}

TEST_F(SdlDialogWindow, OtherWindowsKeysAndKeysWithoutAUseAreDropped) {
  // The key with a foreign window id and the key 'a' with no dialog use are consumed without a
  // result, so Escape is the first input.
  PushKey(SDLK_RETURN, Id() + 1000);
  PushKey(SDLK_a, Id());
  PushKey(SDLK_ESCAPE, Id());
  const TDialogInput input = fDialog->WaitInput();
  EXPECT_EQ(input.kind, TDialogInputKind::Key);
  EXPECT_EQ(input.key, TDialogKey::Escape);
  fDialog.reset();
  SDL_Event event{};
  // Once the dialog is gone, the queue is empty, so dropped events were taken out rather than left
  // behind.
  EXPECT_EQ(SDL_PollEvent(&event), 0) << event.type;
}

TEST_F(SdlDialogWindow, QuitClosesItAndComesBackWithTheProgramsEventsWhenItGoes) {
  // A registered event type stands for the program's own events. The dialog must keep it aside and
  // give it back, rather than drop it.
  const Uint32 own = SDL_RegisterEvents(1);
  ASSERT_NE(own, static_cast<Uint32>(-1));
  SDL_Event wake{};
  wake.type = own;
  Push(wake);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  // SDL_QUIT closes the dialog, yet it still reappears in the queue after the program's own event.
  EXPECT_EQ(fDialog->WaitInput().kind, TDialogInputKind::Close);
  fDialog.reset();
  // The window's own going adds its window events; the program's come after
  // them in the order they came.
  std::vector<Uint32> types;
  SDL_Event event{};
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
    if (event.type != SDL_WINDOWEVENT) types.push_back(event.type);
  EXPECT_EQ(types, (std::vector<Uint32>{own, SDL_QUIT}));
}

}  // namespace
}  // namespace zel
