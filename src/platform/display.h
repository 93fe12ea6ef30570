// What the player asks of the display before it opens a window.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/geometry.h"

namespace zel {

class TPlatformWindow;

// True when SDL would draw without a real display: the offscreen or dummy
// video driver, or no X11 or Wayland display at all.
bool RunningWithoutDisplay();

// The bits per pixel of the primary display's desktop mode; nothing when
// there is no display to ask.
std::optional<int> DesktopBitsPerPixel();

// The monitors' bounds in desktop coordinates, the primary one first;
// empty when there is no display to ask. Needs SDL's video subsystem.
std::vector<TRect> MonitorBounds();
// The vertical pixel density of a monitor (0-based) over the 96 pixels an
// inch that pictures are drawn for; 1 when there is no display to ask or
// it does not say.
double DisplayScale(int index);
// The smallest rectangle holding every monitor.
TRect DesktopBounds(const std::vector<TRect>& monitors);

// Keeps the desktop's screen saver off while it lives (and lets it run
// again afterwards).
class TScreenSaverInhibitor {
 public:
  TScreenSaverInhibitor();
  ~TScreenSaverInhibitor();
  TScreenSaverInhibitor(const TScreenSaverInhibitor&) = delete;
  TScreenSaverInhibitor& operator=(const TScreenSaverInhibitor&) = delete;
};

enum class TMessageIcon { Information, Warning, Error };

// A message box on the display; on stderr when there is none or when
// ZEL_MESSAGE_BOX is "stderr". Every message is also logged.
void ShowMessageBox(const std::string& caption, const std::string& text, TMessageIcon icon);

// A warning box with buttons, left to right, above the window given (none:
// on its own); Escape and Return press the safe button. The index of the
// button pressed; the safe one's when the box cannot be shown (the reason
// in error) or is closed without an answer.
size_t AskWithButtons(const TPlatformWindow* parentWindow, const std::string& caption, const std::string& text,
                      const std::vector<std::string>& buttons, size_t safeButton, std::string& error);

}  // namespace zel
