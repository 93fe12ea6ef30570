/*
 * Translates SDL's keyboard and mouse reports into the program's virtual-key codes, modifier bits
 * and mouse events, and keeps no state between calls. One constant table pairs each SDL key code
 * with a virtual-key code. VirtualKeyFromSdl scans that table, and both the key-name lookup and
 * KeyInputFromSdl go through it, so a key missing from the table is unknown everywhere. Mouse
 * button events become a MouseButton window event whose modifier bits are corrected for the button
 * that changed. MouseInputsFromSdl reuses that event through MouseInputsOf.
 */
#include "platform/sdl/sdl_keys.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "platform/key_names.h"

namespace zel {

namespace {

// SDL key code to virtual-key code. Left and right variants of Shift, Ctrl,
// Alt share one code, as key events of the original platform report them;
// the keypad's Enter is Return.
// clang-format off
constexpr TSdlKeyEntry kKeyTable[] = {
    // Letters (SDL reports the unshifted character) and digits.
    {SDLK_a, 0x41}, {SDLK_b, 0x42}, {SDLK_c, 0x43}, {SDLK_d, 0x44}, {SDLK_e, 0x45}, {SDLK_f, 0x46},
    {SDLK_g, 0x47}, {SDLK_h, 0x48}, {SDLK_i, 0x49}, {SDLK_j, 0x4A}, {SDLK_k, 0x4B}, {SDLK_l, 0x4C},
    {SDLK_m, 0x4D}, {SDLK_n, 0x4E}, {SDLK_o, 0x4F}, {SDLK_p, 0x50}, {SDLK_q, 0x51}, {SDLK_r, 0x52},
    {SDLK_s, 0x53}, {SDLK_t, 0x54}, {SDLK_u, 0x55}, {SDLK_v, 0x56}, {SDLK_w, 0x57}, {SDLK_x, 0x58},
    {SDLK_y, 0x59}, {SDLK_z, 0x5A},
    {SDLK_0, 0x30}, {SDLK_1, 0x31}, {SDLK_2, 0x32}, {SDLK_3, 0x33}, {SDLK_4, 0x34},
    {SDLK_5, 0x35}, {SDLK_6, 0x36}, {SDLK_7, 0x37}, {SDLK_8, 0x38}, {SDLK_9, 0x39},
    // Function keys.
    {SDLK_F1, 0x70}, {SDLK_F2, 0x71}, {SDLK_F3, 0x72}, {SDLK_F4, 0x73}, {SDLK_F5, 0x74}, {SDLK_F6, 0x75},
    {SDLK_F7, 0x76}, {SDLK_F8, 0x77}, {SDLK_F9, 0x78}, {SDLK_F10, 0x79}, {SDLK_F11, 0x7A}, {SDLK_F12, 0x7B},
    {SDLK_F13, 0x7C}, {SDLK_F14, 0x7D}, {SDLK_F15, 0x7E}, {SDLK_F16, 0x7F}, {SDLK_F17, 0x80}, {SDLK_F18, 0x81},
    {SDLK_F19, 0x82}, {SDLK_F20, 0x83}, {SDLK_F21, 0x84}, {SDLK_F22, 0x85}, {SDLK_F23, 0x86}, {SDLK_F24, 0x87},
    // Editing and navigation.
    {SDLK_BACKSPACE, 0x08}, {SDLK_TAB, 0x09}, {SDLK_CLEAR, 0x0C}, {SDLK_RETURN, 0x0D}, {SDLK_KP_ENTER, 0x0D},
    {SDLK_PAUSE, 0x13}, {SDLK_ESCAPE, 0x1B}, {SDLK_SPACE, 0x20}, {SDLK_PAGEUP, 0x21}, {SDLK_PAGEDOWN, 0x22},
    {SDLK_END, 0x23}, {SDLK_HOME, 0x24}, {SDLK_LEFT, 0x25}, {SDLK_UP, 0x26}, {SDLK_RIGHT, 0x27},
    {SDLK_DOWN, 0x28}, {SDLK_SELECT, 0x29}, {SDLK_EXECUTE, 0x2B}, {SDLK_PRINTSCREEN, 0x2C},
    {SDLK_INSERT, 0x2D}, {SDLK_DELETE, 0x2E}, {SDLK_HELP, 0x2F},
    // Modifier and lock keys themselves.
    {SDLK_LSHIFT, 0x10}, {SDLK_RSHIFT, 0x10}, {SDLK_LCTRL, 0x11}, {SDLK_RCTRL, 0x11}, {SDLK_LALT, 0x12},
    {SDLK_RALT, 0x12}, {SDLK_CAPSLOCK, 0x14}, {SDLK_LGUI, 0x5B}, {SDLK_RGUI, 0x5C}, {SDLK_APPLICATION, 0x5D},
    {SDLK_SLEEP, 0x5F}, {SDLK_NUMLOCKCLEAR, 0x90}, {SDLK_SCROLLLOCK, 0x91},
    // Keypad.
    {SDLK_KP_0, 0x60}, {SDLK_KP_1, 0x61}, {SDLK_KP_2, 0x62}, {SDLK_KP_3, 0x63}, {SDLK_KP_4, 0x64},
    {SDLK_KP_5, 0x65}, {SDLK_KP_6, 0x66}, {SDLK_KP_7, 0x67}, {SDLK_KP_8, 0x68}, {SDLK_KP_9, 0x69},
    {SDLK_KP_MULTIPLY, 0x6A}, {SDLK_KP_PLUS, 0x6B}, {SDLK_KP_MINUS, 0x6D}, {SDLK_KP_PERIOD, 0x6E},
    {SDLK_KP_DIVIDE, 0x6F},
    // Browser and media keys.
    {SDLK_AC_BACK, 0xA6}, {SDLK_AC_FORWARD, 0xA7}, {SDLK_AC_REFRESH, 0xA8}, {SDLK_AC_STOP, 0xA9},
    {SDLK_AC_SEARCH, 0xAA}, {SDLK_AC_BOOKMARKS, 0xAB}, {SDLK_AC_HOME, 0xAC}, {SDLK_AUDIOMUTE, 0xAD},
    {SDLK_VOLUMEDOWN, 0xAE}, {SDLK_VOLUMEUP, 0xAF}, {SDLK_AUDIONEXT, 0xB0}, {SDLK_AUDIOPREV, 0xB1},
    {SDLK_AUDIOSTOP, 0xB2}, {SDLK_AUDIOPLAY, 0xB3}, {SDLK_MAIL, 0xB4}, {SDLK_MEDIASELECT, 0xB5},
    // Punctuation, as on a US layout.
    {SDLK_SEMICOLON, 0xBA}, {SDLK_EQUALS, 0xBB}, {SDLK_COMMA, 0xBC}, {SDLK_MINUS, 0xBD}, {SDLK_PERIOD, 0xBE},
    {SDLK_SLASH, 0xBF}, {SDLK_BACKQUOTE, 0xC0}, {SDLK_LEFTBRACKET, 0xDB}, {SDLK_BACKSLASH, 0xDC},
    {SDLK_RIGHTBRACKET, 0xDD}, {SDLK_QUOTE, 0xDE},
};
// clang-format on

uint32_t ButtonBit(TMouseButton button) {
  // Gives the modifier bit that stands for a button in the held-button mask. None, which is what
  // extra buttons become in MouseButtonFromSdl, maps to 0, so clearing or setting it in
  // MouseButtonEventFromSdl leaves the mask as it was.
  switch (button) {
    case TMouseButton::Left: return input_modifier::kLeftButton;
    case TMouseButton::Right: return input_modifier::kRightButton;
    case TMouseButton::Middle: return input_modifier::kMiddleButton;
    case TMouseButton::None: break;
  }
  // Reached for None and for any value outside the listed enumerators. The switch has no default,
  // so the compiler can still flag a newly added button.
  return 0;
}

}  // namespace

// The span views the static array, so it stays valid for the whole process.
std::span<const TSdlKeyEntry> SdlKeyTable() { return kKeyTable; }

std::optional<int32_t> VirtualKeyFromSdl(int32_t sdlKey) {
  // A linear scan, stopping at the first row whose SDL code matches. SDL codes with no row, such
  // as keys the table leaves out, give none.
  const auto* entry = std::find_if(std::begin(kKeyTable), std::end(kKeyTable),
                                   [sdlKey](const TSdlKeyEntry& e) { return e.sdlKey == sdlKey; });
  if (entry == std::end(kKeyTable)) return std::nullopt;
  return entry->virtualKey;
}

std::optional<int32_t> VirtualKeyFromKeyName(const std::string& name) {
  // SDL looks names up in its own tables; no subsystem needs to be up.
  const SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
  // SDL_GetKeyFromName answers SDLK_UNKNOWN for a name it does not know. A name SDL does know can
  // still give none at the next line if its key has no row in the table.
  if (key == SDLK_UNKNOWN) return std::nullopt;
  return VirtualKeyFromSdl(key);
}

// Each KMOD_ mask covers both the left and the right key, so either side sets the bit. Lock and
// mode bits are never tested and so never show up. For example, keyMod holding KMOD_LCTRL with
// mask SDL_BUTTON_LMASK gives kCtrl | kLeftButton.
uint32_t ModifiersFromSdl(uint16_t keyMod, uint32_t mouseButtonMask) {
  uint32_t bits = 0;
  if (keyMod & KMOD_GUI) bits |= input_modifier::kWindows;
  if (keyMod & KMOD_SHIFT) bits |= input_modifier::kShift;
  if (keyMod & KMOD_ALT) bits |= input_modifier::kAlt;
  if (keyMod & KMOD_CTRL) bits |= input_modifier::kCtrl;
  if (mouseButtonMask & SDL_BUTTON_LMASK) bits |= input_modifier::kLeftButton;
  if (mouseButtonMask & SDL_BUTTON_RMASK) bits |= input_modifier::kRightButton;
  if (mouseButtonMask & SDL_BUTTON_MMASK) bits |= input_modifier::kMiddleButton;
  return bits;
}

TMouseButton MouseButtonFromSdl(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return TMouseButton::Left;
    case SDL_BUTTON_RIGHT: return TMouseButton::Right;
    case SDL_BUTTON_MIDDLE: return TMouseButton::Middle;
    default: return TMouseButton::None;
  }
}

// Presses and releases both come through here. The modifiers come from the event's own snapshot,
// with an empty button mask, and repeat is true only for presses SDL auto-repeats.
std::optional<TKeyInput> KeyInputFromSdl(const SDL_KeyboardEvent& event) {
  const std::optional<int32_t> key = VirtualKeyFromSdl(event.keysym.sym);
  if (!key) return std::nullopt;
  TKeyInput input;
  input.virtualKey = *key;
  input.modifiers = ModifiersFromSdl(event.keysym.mod, 0);
  input.type = event.type == SDL_KEYDOWN ? TKeyEvent::Pressed : TKeyEvent::Released;
  input.repeat = event.repeat != 0;
  return input;
}

TWindowEvent MouseButtonEventFromSdl(const SDL_MouseButtonEvent& event, uint16_t keyMod, uint32_t mouseButtonMask) {
  TWindowEvent result;
  result.kind = TWindowEventKind::MouseButton;
  TMouseInput& input = result.mouse;
  input.button = MouseButtonFromSdl(event.button);
  const bool pressed = event.type == SDL_MOUSEBUTTONDOWN;
  // SDL's mask may or may not already show the change. Clearing the button's bit and then setting
  // it only on a press means a press always holds the button and a release never does. For
  // example, a left release reported with SDL_BUTTON_LMASK still set ends up without kLeftButton.
  input.modifiers = ModifiersFromSdl(keyMod, mouseButtonMask) & ~ButtonBit(input.button);
  if (pressed) input.modifiers |= ButtonBit(input.button);
  input.type = pressed ? TMouseEvent::Press : TMouseEvent::Release;
  input.x = event.x;
  input.y = event.y;
  // SDL counts the clicks; every even one completes a double click.
  result.doubleClick = pressed && event.clicks >= 2 && event.clicks % 2 == 0;
  return result;
}

std::vector<TMouseInput> MouseInputsFromSdl(const SDL_MouseButtonEvent& event, uint16_t keyMod,
                                            uint32_t mouseButtonMask) {
  // The button event is built once and then split by MouseInputsOf, so both entry points agree on
  // modifiers and double clicks.
  return MouseInputsOf(MouseButtonEventFromSdl(event, keyMod, mouseButtonMask));
}

// The motion event's state already carries the held buttons, so no outside mask is needed. The
// button stays at TMouseInput's default.
TMouseInput MouseInputFromSdl(const SDL_MouseMotionEvent& event, uint16_t keyMod) {
  TMouseInput input;
  input.modifiers = ModifiersFromSdl(keyMod, event.state);
  input.x = event.x;
  input.y = event.y;
  input.type = TMouseEvent::Move;
  return input;
}

}  // namespace zel
