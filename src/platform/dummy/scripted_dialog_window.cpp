/*
 * A test double for a dialog window. Present keeps a copy of the last picture and its size and
 * counts the calls. WaitInput hands the queued inputs back in order. The three helpers build those
 * inputs, each leaving the fields it does not set at their defaults.
 */
#include "platform/dummy/scripted_dialog_window.h"

#include <utility>

namespace zel {

void TScriptedDialogWindow::Present(const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
  fPixels = pixels;
  fSize = {width, height};
  ++fPresentCount;
}

TDialogInput TScriptedDialogWindow::WaitInput() {
  if (fInputs.empty()) return TDialogInput{};
  TDialogInput next = std::move(fInputs.front());
  fInputs.pop_front();
  return next;
}

TDialogInput TypedText(std::string text) {
  TDialogInput input;
  input.kind = TDialogInputKind::Text;
  input.text = std::move(text);
  return input;
}

TDialogInput PressedKey(TDialogKey key) {
  TDialogInput input;
  input.kind = TDialogInputKind::Key;
  input.key = key;
  return input;
}

TDialogInput ClickAt(int32_t x, int32_t y) {
  TDialogInput input;
  input.kind = TDialogInputKind::Click;
  input.x = x;
  input.y = y;
  return input;
}

}  // namespace zel
