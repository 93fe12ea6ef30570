// What the window system tells the program, in the program's own terms:
// keys and mouse in the input codes, window changes, the request to end.
// The event loop turns each system event it has a use for into one of
// these and hands it out as a kWindowEventMessage; the others never leave
// the loop.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/input_codes.h"

namespace zel {

// The message number a window event travels under. Below the private
// message numbers; apart from the system's quit, timer and session ones.
constexpr uint32_t kWindowEventMessage = 0x0400;

// A key event. A held key's repeated presses come with repeat set, so that
// holding an arrow does not race through a show.
struct TKeyInput {
  int32_t virtualKey = 0;
  uint32_t modifiers = 0;
  TKeyEvent type = TKeyEvent::Pressed;
  bool repeat = false;
};

// A mouse event, the pointer in the window's client coordinates.
struct TMouseInput {
  uint32_t modifiers = 0;
  int32_t x = 0;
  int32_t y = 0;
  TMouseEvent type = TMouseEvent::Move;
  TMouseButton button = TMouseButton::None;
};

// A turn of the wheel: kWheelNotch units a notch, positive away from the
// user, whatever way the system is set to scroll.
struct TWheelInput {
  static constexpr int32_t kWheelNotch = 120;
  int32_t delta = 0;
  uint32_t modifiers = 0;
};

enum class TWindowEventKind : uint8_t {
  // The program is asked to end (a termination signal, the session).
  Quit,
  // The window's close button.
  Close,
  KeyDown,
  KeyUp,
  MouseMove,
  // A button pressed or released (mouse.type says which).
  MouseButton,
  Wheel,
  PointerEntered,
  PointerLeft,
  FocusGained,
  FocusLost,
  Minimized,
  Restored,
  // The client area has a new size (width and height).
  Resized,
  // Part of the window must be drawn again.
  Exposed,
  // Another thread woke the waiting loop; the loop keeps it to itself.
  WakeUp,
};

struct TWindowEvent {
  TWindowEventKind kind = TWindowEventKind::Quit;
  // KeyDown and KeyUp.
  TKeyInput key;
  // MouseMove and MouseButton.
  TMouseInput mouse;
  // MouseButton: the press completes a double click.
  bool doubleClick = false;
  // Wheel.
  TWheelInput wheel;
  // Resized.
  int32_t width = 0;
  int32_t height = 0;
};

// The mouse inputs of a MouseButton event: the press or release, and after
// a press that completes a double click, the double click. None for other
// events.
std::vector<TMouseInput> MouseInputsOf(const TWindowEvent& event);

}  // namespace zel
