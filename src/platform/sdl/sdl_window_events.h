// SDL's events as window events (window_event.h): the one place that
// knows SDL's event types. The event loop translates each event it takes;
// tests give it events of their own making.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/window_event.h"

union SDL_Event;
struct SDL_MouseWheelEvent;

namespace zel {

// What SDL keeps apart from its events and a translation needs: the key
// modifiers (SDL_GetModState) and the mouse buttons held (SDL_GetMouseState)
// when the event is taken.
struct TSdlInputState {
  uint16_t keyMod = 0;
  uint32_t mouseButtons = 0;
};
TSdlInputState CurrentSdlInputState();

// The SDL event type that wakes the waiting loop: registered on first use,
// once a process (SDL never hands the number back).
uint32_t SdlWakeEventType();

// None for an event the program has no use for (and for keys without a
// virtual-key code).
std::optional<TWindowEvent> WindowEventFromSdl(const SDL_Event& event, const TSdlInputState& state);

// Wheel units as the show counts them (TWheelInput): SDL's precise
// movement when it has one, its whole notches otherwise; a flipped wheel
// turned back.
int32_t WheelDeltaFromSdl(const SDL_MouseWheelEvent& wheel);

}  // namespace zel
