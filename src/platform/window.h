// A top-level window of the window system, as the program uses one: made
// hidden or shown at a size, placed, given a border or not, a title, kept
// above others; what it draws with (a GL surface) is chosen when it is
// made. Full screen is a borderless window over a monitor.
//
// The window system's driver makes the real ones (platform/sdl); the dummy
// driver (platform/dummy) keeps the same state in memory for tests. Events
// of every window arrive through the event loop (window_event.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zel {

// What a window must be able to draw with.
enum class TWindowSurface : uint8_t { Plain, OpenGL };

struct TWindowSettings {
  std::string title;
  int32_t width = 0;
  int32_t height = 0;
  bool visible = false;
  TWindowSurface surface = TWindowSurface::Plain;
};

struct TWindowPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const TWindowPoint&) const = default;
};

struct TWindowSize {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const TWindowSize&) const = default;
};

// What a bordered window adds around its client area, on each side.
struct TFrameBorders {
  int32_t top = 0;
  int32_t left = 0;
  int32_t bottom = 0;
  int32_t right = 0;
  bool operator==(const TFrameBorders&) const = default;
};

class TPlatformWindow {
 public:
  virtual ~TPlatformWindow() = default;

  virtual void SetTitle(const std::string& title) = 0;
  virtual std::string Title() const = 0;

  // Shows the window and brings it to the front.
  virtual void Show() = 0;
  virtual bool Visible() const = 0;

  // The client area's top-left corner in desktop coordinates.
  virtual TWindowPoint Position() const = 0;
  virtual void SetPosition(TWindowPoint position) = 0;
  virtual TWindowSize ClientSize() const = 0;
  virtual void SetClientSize(TWindowSize size) = 0;
  // None when the window system cannot tell (no frame yet, no display).
  virtual std::optional<TFrameBorders> FrameBorders() const = 0;

  virtual bool Bordered() const = 0;
  virtual void SetBordered(bool bordered) = 0;
  virtual void SetResizable(bool resizable) = 0;
  virtual bool AlwaysOnTop() const = 0;
  virtual void SetAlwaysOnTop(bool onTop) = 0;
};

// A window of the window system; none when it cannot be made (the reason
// in error). The window system must be open (OpenWindowSystem).
std::unique_ptr<TPlatformWindow> CreatePlatformWindow(const TWindowSettings& settings, std::string& error);

// Brings the window system up; false when there is none to use. Every
// successful open is matched by a close.
bool OpenWindowSystem();
void CloseWindowSystem();
// Why the window system last failed to open, as it says.
std::string WindowSystemError();

// Shows or hides the pointer over the program's windows.
void SetCursorVisible(bool visible);

enum class TCursorShape : uint8_t { Arrow, Hand };
// The pointer's shape over the program's windows: the hand over what a
// click would act on.
void SetCursorShape(TCursorShape shape);

}  // namespace zel
