// A dialog window for tests: it replays the inputs a test queued (Close
// once they run out) and keeps what it was asked to show.
#pragma once

#include <deque>

#include "platform/dialog_window.h"

namespace zel {

class TScriptedDialogWindow final : public TDialogWindow {
 public:
  explicit TScriptedDialogWindow(std::deque<TDialogInput> inputs) : fInputs(std::move(inputs)) {}

  void Present(const std::vector<uint32_t>& pixels, int32_t width, int32_t height) override;
  TDialogInput WaitInput() override;

  int PresentCount() const { return fPresentCount; }
  const std::vector<uint32_t>& LastPixels() const { return fPixels; }
  TWindowSize LastSize() const { return fSize; }

 private:
  std::deque<TDialogInput> fInputs;
  std::vector<uint32_t> fPixels;
  TWindowSize fSize;
  int fPresentCount = 0;
};

// Inputs for scripts.
TDialogInput TypedText(std::string text);
TDialogInput PressedKey(TDialogKey key);
TDialogInput ClickAt(int32_t x, int32_t y);

}  // namespace zel
