// Translation of SDL's keyboard and mouse reports into the program's input
// codes: virtual-key codes (the numbering shows are written for), modifier
// bits, mouse event types and button numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/input_codes.h"
#include "platform/window_event.h"

struct SDL_KeyboardEvent;
struct SDL_MouseButtonEvent;
struct SDL_MouseMotionEvent;

namespace zel {

// One row of the key table: an SDL key code (SDL_Keycode) and its
// virtual-key code.
struct TSdlKeyEntry {
  int32_t sdlKey;
  int32_t virtualKey;
};

// The whole table, each SDL key once.
std::span<const TSdlKeyEntry> SdlKeyTable();

// The virtual-key code of an SDL key code; none for keys without one.
// (Key names go through VirtualKeyFromKeyName, platform/key_names.h.)
std::optional<int32_t> VirtualKeyFromSdl(int32_t sdlKey);

// The modifier bits of SDL's key modifier state (SDL_Keymod) and mouse
// button mask (SDL_BUTTON_LMASK ...). Caps Lock, Num Lock, Scroll Lock and
// AltGr's mode key are toggles or layout switches, never modifiers.
uint32_t ModifiersFromSdl(uint16_t keyMod, uint32_t mouseButtonMask);

// SDL's button numbers (SDL_BUTTON_LEFT ...) as the program numbers them;
// extra buttons are None.
TMouseButton MouseButtonFromSdl(uint8_t sdlButton);

// A key event in the program's terms; none for keys without a virtual-key
// code.
std::optional<TKeyInput> KeyInputFromSdl(const SDL_KeyboardEvent& event);

// A mouse button event in the program's terms: a MouseButton window event
// (TWindowEvent). The key modifier state is SDL's at the time
// (SDL_GetModState). The button mask of a press holds the pressed button
// and that of a release no longer does, whatever SDL reported. SDL counts
// the clicks: every even press completes a double click.
TWindowEvent MouseButtonEventFromSdl(const SDL_MouseButtonEvent& event, uint16_t keyMod, uint32_t mouseButtonMask);
// The same as mouse inputs (MouseInputsOf): one input, and after the
// second press of a double click the double click.
std::vector<TMouseInput> MouseInputsFromSdl(const SDL_MouseButtonEvent& event, uint16_t keyMod,
                                            uint32_t mouseButtonMask);
// A pointer movement, with the buttons SDL reports held.
TMouseInput MouseInputFromSdl(const SDL_MouseMotionEvent& event, uint16_t keyMod);

}  // namespace zel
