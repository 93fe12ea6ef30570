// The window of a small modal dialog: it shows a picture the dialog painted
// and hands back what the user did, in the dialog's own terms (typed text,
// the few keys a dialog reacts to, clicks, closing). The dialog's logic and
// painting live above (player/dialog_form, player/dialog_painter); this is
// only the display's side.
//
// The window system's driver makes the real one (platform/sdl); the
// scripted one (platform/dummy) replays inputs for tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "platform/window.h"

namespace zel {

enum class TDialogInputKind : uint8_t {
  // Characters typed (text, UTF-8).
  Text,
  // One of the dialog keys (key).
  Key,
  // The left button released over the client area (x, y).
  Click,
  // The window's close button, or the program asked to end.
  Close,
};

enum class TDialogKey : uint8_t { Enter, Escape, Tab, BackTab, Backspace };

struct TDialogInput {
  TDialogInputKind kind = TDialogInputKind::Close;
  std::string text;
  TDialogKey key = TDialogKey::Escape;
  int32_t x = 0;
  int32_t y = 0;
};

class TDialogWindow {
 public:
  virtual ~TDialogWindow() = default;
  // Shows the picture: width x height pixels, 0xAARRGGBB, row after row.
  virtual void Present(const std::vector<uint32_t>& pixels, int32_t width, int32_t height) = 0;
  // Waits for the next input.
  virtual TDialogInput WaitInput() = 0;
};

// A dialog window of the client size, centred on the monitor, above other
// windows and modal for the parent when there is one; none when it cannot
// be made (the reason in error). Opens the window system for its lifetime.
std::unique_ptr<TDialogWindow> CreateDialogWindow(const std::string& title, TWindowSize size, const TRect& monitor,
                                                  const TPlatformWindow* parent, std::string& error);

}  // namespace zel
