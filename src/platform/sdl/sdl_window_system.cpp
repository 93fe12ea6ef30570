// The window system on SDL: its video subsystem, its windows and its
// pointer.
#include <SDL.h>

#include <atomic>

#include "platform/sdl/sdl_window.h"

namespace zel {

namespace {

// The pointer's visibility asked for: SDL can show or hide it only once its
// video subsystem is up (before, SDL_ShowCursor crashes), so a wish made
// earlier (a show that hides the cursor, opened before its window) is
// carried out when a window is made.
std::atomic<bool> gCursorVisible{true};

void ApplyCursorVisibility() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_ShowCursor(gCursorVisible.load() ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace

std::unique_ptr<TPlatformWindow> CreatePlatformWindow(const TWindowSettings& settings, std::string& error) {
  uint32_t flags = settings.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
  if (settings.surface == TWindowSurface::OpenGL) flags |= SDL_WINDOW_OPENGL;
  SDL_Window* window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        settings.width, settings.height, flags);
  if (!window) {
    error = SDL_GetError();
    return nullptr;
  }
  ApplyCursorVisibility();
  return std::make_unique<TSdlWindow>(window);
}

bool OpenWindowSystem() { return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }

void CloseWindowSystem() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

std::string WindowSystemError() { return SDL_GetError(); }

void SetCursorVisible(bool visible) {
  gCursorVisible.store(visible);
  ApplyCursorVisibility();
}

void SetCursorShape(TCursorShape shape) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  // Made once each and kept for the process: SDL frees them at its end.
  static SDL_Cursor* const arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  static SDL_Cursor* const hand = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
  SDL_Cursor* wanted = shape == TCursorShape::Hand ? hand : arrow;
  if (wanted && SDL_GetCursor() != wanted) SDL_SetCursor(wanted);
}

}  // namespace zel
