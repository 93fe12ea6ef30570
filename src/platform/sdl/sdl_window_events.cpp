/*
 * Translates one SDL_Event into an optional TWindowEvent. Window changes go through
 * FromWindowEvent, keys through KeyInputFromSdl, and mouse reports through the sdl_keys helpers.
 * The mouse helpers use the TSdlInputState the caller took when the event came off the queue,
 * because SDL's events lack the modifier state and held buttons. The wake event type is registered
 * on first use and compared before the switch.
 */
#include "platform/sdl/sdl_window_events.h"

#include <SDL.h>

#include <cmath>

#include "platform/sdl/sdl_keys.h"

namespace zel {

namespace {

// Only the kind is set; every other field keeps its default.
TWindowEvent OfKind(TWindowEventKind kind) {
  TWindowEvent event;
  event.kind = kind;
  return event;
}

// Only the window changes the program follows; SDL reports a size twice
// (resized by the user, and changed for any reason), the second is kept.
std::optional<TWindowEvent> FromWindowEvent(const SDL_WindowEvent& window) {
  switch (window.event) {
    case SDL_WINDOWEVENT_CLOSE: return OfKind(TWindowEventKind::Close);
    case SDL_WINDOWEVENT_ENTER: return OfKind(TWindowEventKind::PointerEntered);
    case SDL_WINDOWEVENT_LEAVE: return OfKind(TWindowEventKind::PointerLeft);
    case SDL_WINDOWEVENT_FOCUS_GAINED: return OfKind(TWindowEventKind::FocusGained);
    case SDL_WINDOWEVENT_FOCUS_LOST: return OfKind(TWindowEventKind::FocusLost);
    case SDL_WINDOWEVENT_MINIMIZED: return OfKind(TWindowEventKind::Minimized);
    case SDL_WINDOWEVENT_RESTORED: return OfKind(TWindowEventKind::Restored);
    case SDL_WINDOWEVENT_EXPOSED: return OfKind(TWindowEventKind::Exposed);
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      TWindowEvent event = OfKind(TWindowEventKind::Resized);
      // For SIZE_CHANGED, SDL puts the new width in data1 and the height in data2.
      event.width = window.data1;
      event.height = window.data2;
      return event;
    }
    default: return std::nullopt;
  }
}

std::optional<TWindowEvent> FromKeyEvent(const SDL_KeyboardEvent& key) {
  const std::optional<TKeyInput> input = KeyInputFromSdl(key);
  if (!input) return std::nullopt;
  // The kind follows the SDL event type, and the key data from KeyInputFromSdl already carries
  // Pressed or Released to match.
  TWindowEvent event = OfKind(key.type == SDL_KEYDOWN ? TWindowEventKind::KeyDown : TWindowEventKind::KeyUp);
  event.key = *input;
  return event;
}

}  // namespace

TSdlInputState CurrentSdlInputState() {
  // Passing null pointers makes SDL_GetMouseState return only the button mask, skipping the
  // position.
  return {static_cast<uint16_t>(SDL_GetModState()), SDL_GetMouseState(nullptr, nullptr)};
}

uint32_t SdlWakeEventType() {
  // The function-local static runs SDL_RegisterEvents once, even with concurrent first callers, so
  // every caller sees the same type.
  static const uint32_t type = SDL_RegisterEvents(1);
  return type;
}

int32_t WheelDeltaFromSdl(const SDL_MouseWheelEvent& wheel) {
  // SDL's fractional movement is scaled to notch units and rounded. If that rounds to 0, as for a
  // tiny move or a zero preciseY, the whole-notch count y is used instead.
  auto delta = static_cast<int32_t>(std::lround(wheel.preciseY * static_cast<float>(TWheelInput::kWheelNotch)));
  if (delta == 0) delta = wheel.y * TWheelInput::kWheelNotch;
  // A flipped wheel is negated so that the same turn gives the same sign either way.
  return wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -delta : delta;
}

std::optional<TWindowEvent> WindowEventFromSdl(const SDL_Event& event, const TSdlInputState& state) {
  // The registered number is only known at run time, so it cannot be a case label and is checked
  // before the switch.
  if (event.type == SdlWakeEventType()) return OfKind(TWindowEventKind::WakeUp);
  switch (event.type) {
    case SDL_QUIT: return OfKind(TWindowEventKind::Quit);
    case SDL_WINDOWEVENT: return FromWindowEvent(event.window);
    case SDL_KEYDOWN:
    case SDL_KEYUP: return FromKeyEvent(event.key);
    case SDL_MOUSEMOTION: {
      TWindowEvent moved = OfKind(TWindowEventKind::MouseMove);
      moved.mouse = MouseInputFromSdl(event.motion, state.keyMod);
      return moved;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return MouseButtonEventFromSdl(event.button, state.keyMod, state.mouseButtons);
    case SDL_MOUSEWHEEL: {
      TWindowEvent turned = OfKind(TWindowEventKind::Wheel);
      turned.wheel.delta = WheelDeltaFromSdl(event.wheel);
      turned.wheel.modifiers = ModifiersFromSdl(state.keyMod, state.mouseButtons);
      return turned;
    }
    default: return std::nullopt;
  }
}

}  // namespace zel
