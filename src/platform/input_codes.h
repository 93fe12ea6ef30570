// The codes keyboard and mouse input is described in, whatever window
// system reports it: virtual-key codes (the numbering shows are written
// for), modifier bits, key and mouse event types and mouse button numbers.
#pragma once

#include <cstdint>

namespace zel {

// Modifier state bits, as reported with every key and mouse event.
namespace input_modifier {
constexpr uint32_t kWindows = 1;
constexpr uint32_t kShift = 2;
constexpr uint32_t kAlt = 4;
constexpr uint32_t kCtrl = 8;
constexpr uint32_t kLeftButton = 16;
constexpr uint32_t kRightButton = 32;
constexpr uint32_t kMiddleButton = 64;
}  // namespace input_modifier

// Key event types: 1 is a press; every other value is a release.
enum class TKeyEvent : uint8_t { Released = 0, Pressed = 1 };

// Mouse event types. A double click arrives as a press followed by a
// double click.
enum class TMouseEvent : uint8_t { Move = 0, Press = 1, Release = 2, DoubleClick = 3 };

// Mouse buttons by their numbers in the event records.
enum class TMouseButton : uint8_t { None = 0, Left = 1, Right = 4, Middle = 5 };

// Virtual-key codes the input mapping binds; the key tables of the window
// systems give the others.
namespace virtual_key {
constexpr int32_t kReturn = 0x0D;
constexpr int32_t kPause = 0x13;
constexpr int32_t kEscape = 0x1B;
constexpr int32_t kSpace = 0x20;
constexpr int32_t kPageUp = 0x21;
constexpr int32_t kPageDown = 0x22;
constexpr int32_t kEnd = 0x23;
constexpr int32_t kHome = 0x24;
constexpr int32_t kLeft = 0x25;
constexpr int32_t kRight = 0x27;
constexpr int32_t kP = 0x50;
constexpr int32_t kF1 = 0x70;
constexpr int32_t kBrowserBack = 0xA6;
constexpr int32_t kBrowserForward = 0xA7;
constexpr int32_t kMediaNextTrack = 0xB0;
constexpr int32_t kMediaPrevTrack = 0xB1;
constexpr int32_t kMediaStop = 0xB2;
constexpr int32_t kMediaPlayPause = 0xB3;
}  // namespace virtual_key

}  // namespace zel
