// The codes of the messages between the interface thread, the engine and
// the slide loader, in one place.
#pragma once

#include <cstdint>
#include <optional>

namespace zel {

// To the engine's queue.
enum class TEngineMessage : uint32_t {
  Mouse = 11,
  GrabFrame = 13,
  CloseDialog = 15,
  OpenHelp = 16,
  SlideWindow = 101,  // a TSlideData from the slide loader
  Open = 102,
  Pause = 103,
};

// To the interface thread.
enum class TViewerMessage : uint32_t {
  FirstFrame = 1,
  Position = 2,
  Action = 12,
  GrabbedFrame = 14,
  WindowGeometry = 17,
  // What the pointer is over (a TPointerObject), sent when it changes.
  PointerObject = 18,
};

// What the pointer is over, for the cursor: the hand over an object that
// acts on a click; never hidden over the navigation panel.
enum class TPointerObject : int32_t { None = 0, Action = 1, NavPanel = 2 };

// The number a code travels as in a thread's queue and in the log.
constexpr uint32_t CodeNumber(TEngineMessage code) { return static_cast<uint32_t>(code); }
constexpr uint32_t CodeNumber(TViewerMessage code) { return static_cast<uint32_t>(code); }

// The engine's message a queue's number stands for; none for a number that
// no message of the engine's has.
constexpr std::optional<TEngineMessage> EngineMessageOf(uint32_t number) {
  const auto code = static_cast<TEngineMessage>(number);
  switch (code) {
    case TEngineMessage::Mouse:
    case TEngineMessage::GrabFrame:
    case TEngineMessage::CloseDialog:
    case TEngineMessage::OpenHelp:
    case TEngineMessage::SlideWindow:
    case TEngineMessage::Open:
    case TEngineMessage::Pause: return code;
  }
  return std::nullopt;
}

}  // namespace zel
