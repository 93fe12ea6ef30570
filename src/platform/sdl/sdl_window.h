// The window system's driver on SDL: a TPlatformWindow that owns an SDL
// window. Backends that draw into a window (render/gl) get the SDL window
// through SdlWindowOf.
#pragma once

#include "platform/window.h"

struct SDL_Window;

namespace zel {

class TSdlWindow final : public TPlatformWindow {
 public:
  // Takes the window over; it is destroyed with this object.
  explicit TSdlWindow(SDL_Window* window) : fWindow(window) {}
  ~TSdlWindow() override;
  TSdlWindow(const TSdlWindow&) = delete;
  TSdlWindow& operator=(const TSdlWindow&) = delete;

  SDL_Window* Handle() const { return fWindow; }

  void SetTitle(const std::string& title) override;
  std::string Title() const override;
  void Show() override;
  bool Visible() const override;
  TWindowPoint Position() const override;
  void SetPosition(TWindowPoint position) override;
  TWindowSize ClientSize() const override;
  void SetClientSize(TWindowSize size) override;
  std::optional<TFrameBorders> FrameBorders() const override;
  bool Bordered() const override;
  void SetBordered(bool bordered) override;
  void SetResizable(bool resizable) override;
  bool AlwaysOnTop() const override;
  void SetAlwaysOnTop(bool onTop) override;

 private:
  SDL_Window* fWindow;
};

// The SDL window behind a window of this driver; null for none and for a
// window of another driver (the dummy one).
SDL_Window* SdlWindowOf(const TPlatformWindow* window);

}  // namespace zel
