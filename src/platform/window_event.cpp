/*
 * Expands a mouse-button event into the inputs handlers receive, adding a double click right after
 * the press that completes one.
 */
#include "platform/window_event.h"

namespace zel {

std::vector<TMouseInput> MouseInputsOf(const TWindowEvent& event) {
  if (event.kind != TWindowEventKind::MouseButton) return {};
  std::vector<TMouseInput> inputs{event.mouse};
  if (event.doubleClick && event.mouse.type == TMouseEvent::Press) {
    TMouseInput second = event.mouse;
    second.type = TMouseEvent::DoubleClick;
    inputs.push_back(second);
  }
  return inputs;
}

}  // namespace zel
