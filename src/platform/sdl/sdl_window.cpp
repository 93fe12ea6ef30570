/*
 * Each method forwards to one SDL call on the owned handle. The flag queries read
 * SDL_GetWindowFlags and test a single bit. The destructor destroys the window, so a copy of this
 * object would destroy the same window twice.
 */
#include "platform/sdl/sdl_window.h"

#include <SDL.h>

namespace zel {

TSdlWindow::~TSdlWindow() { SDL_DestroyWindow(fWindow); }

void TSdlWindow::SetTitle(const std::string& title) { SDL_SetWindowTitle(fWindow, title.c_str()); }

std::string TSdlWindow::Title() const { return SDL_GetWindowTitle(fWindow); }

void TSdlWindow::Show() {
  SDL_ShowWindow(fWindow);
  // Showing alone may leave the window behind others, so raising it also asks for it to come to
  // the front and take input focus.
  SDL_RaiseWindow(fWindow);
}

bool TSdlWindow::Visible() const { return (SDL_GetWindowFlags(fWindow) & SDL_WINDOW_SHOWN) != 0; }

TWindowPoint TSdlWindow::Position() const {
  TWindowPoint position;
  SDL_GetWindowPosition(fWindow, &position.x, &position.y);
  return position;
}

void TSdlWindow::SetPosition(TWindowPoint position) { SDL_SetWindowPosition(fWindow, position.x, position.y); }

TWindowSize TSdlWindow::ClientSize() const {
  TWindowSize size;
  SDL_GetWindowSize(fWindow, &size.width, &size.height);
  return size;
}

void TSdlWindow::SetClientSize(TWindowSize size) { SDL_SetWindowSize(fWindow, size.width, size.height); }

std::optional<TFrameBorders> TSdlWindow::FrameBorders() const {
  TFrameBorders borders;
  // SDL's argument order here is top, left, bottom, right. A nonzero result, where SDL cannot
  // report borders, gives none rather than zeroes.
  if (SDL_GetWindowBordersSize(fWindow, &borders.top, &borders.left, &borders.bottom, &borders.right) != 0) {
    return std::nullopt;
  }
  return borders;
}

bool TSdlWindow::Bordered() const { return (SDL_GetWindowFlags(fWindow) & SDL_WINDOW_BORDERLESS) == 0; }

void TSdlWindow::SetBordered(bool bordered) { SDL_SetWindowBordered(fWindow, bordered ? SDL_TRUE : SDL_FALSE); }

void TSdlWindow::SetResizable(bool resizable) { SDL_SetWindowResizable(fWindow, resizable ? SDL_TRUE : SDL_FALSE); }

bool TSdlWindow::AlwaysOnTop() const { return (SDL_GetWindowFlags(fWindow) & SDL_WINDOW_ALWAYS_ON_TOP) != 0; }

void TSdlWindow::SetAlwaysOnTop(bool onTop) { SDL_SetWindowAlwaysOnTop(fWindow, onTop ? SDL_TRUE : SDL_FALSE); }

SDL_Window* SdlWindowOf(const TPlatformWindow* window) {
  // dynamic_cast gives null both for a null pointer and for a window of another class, and both
  // cases end in null here.
  const auto* sdl = dynamic_cast<const TSdlWindow*>(window);
  return sdl ? sdl->Handle() : nullptr;
}

}  // namespace zel
