/*
 * Answers what the player needs to know about the display through SDL's video subsystem: whether a
 * display exists, the desktop colour depth, monitor bounds and pixel density. It also shows
 * message and question boxes. RunningWithoutDisplay reads only environment variables, and
 * DesktopBitsPerPixel and ShowMessageBox check it before touching video. The monitor and scale
 * queries never start video themselves and give an empty list or 1 when it is down. Messages fall
 * back to stderr whenever a box cannot be shown.
 */
#include "platform/display.h"

#include <SDL.h>

#include "core/log.h"
#include "platform/sdl/sdl_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zel {

bool RunningWithoutDisplay() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  // The two headless drivers count as no display even when DISPLAY is set, so a run inside a
  // desktop session still takes the headless paths.
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return true;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // An empty DISPLAY or WAYLAND_DISPLAY counts as unset, so the answer is true only when neither
  // holds any text.
  return !(x11 && *x11) && !(wayland && *wayland);
}

std::optional<int> DesktopBitsPerPixel() {
  if (RunningWithoutDisplay()) return std::nullopt;
  // Video is started only if it was down and is quit again afterwards, so a caller that already
  // has it up keeps it running.
  const bool wasInitialised = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  if (!wasInitialised && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::nullopt;
  std::optional<int> bits;
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) bits = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
  if (!wasInitialised) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return bits;
}

std::vector<TRect> MonitorBounds() {
  std::vector<TRect> monitors;
  // When video is down, the list comes back empty; this function does not start video itself.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return monitors;
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_Rect r{};
    if (SDL_GetDisplayBounds(i, &r) == 0) monitors.push_back(TRect::FromSize(r.x, r.y, r.w, r.h));
  }
  return monitors;
}

double DisplayScale(int index) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return 1;
  float vertical = 0;
  if (SDL_GetDisplayDPI(index, nullptr, nullptr, &vertical) != 0 || !(vertical > 0)) return 1;
  // A monitor that reports a density far off any real one is taken at 1.
  const double scale = vertical / 96.0;
  // For example, 144 dots an inch gives 1.5, while a reported 480 gives 5, which is outside 0.5 to
  // 4 and so becomes 1.
  return scale >= 0.5 && scale <= 4 ? scale : 1;
}

TRect DesktopBounds(const std::vector<TRect>& monitors) {
  if (monitors.empty()) return {};
  // Starting from the first monitor rather than an empty rectangle keeps the origin out of the
  // union when no monitor touches it.
  TRect all = monitors.front();
  for (const TRect& m : monitors) {
    all.Left = std::min(all.Left, m.Left);
    all.Top = std::min(all.Top, m.Top);
    all.Right = std::max(all.Right, m.Right);
    all.Bottom = std::max(all.Bottom, m.Bottom);
  }
  return all;
}

TScreenSaverInhibitor::TScreenSaverInhibitor() { SDL_DisableScreenSaver(); }
TScreenSaverInhibitor::~TScreenSaverInhibitor() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_EnableScreenSaver();
}

void ShowMessageBox(const std::string& caption, const std::string& text, TMessageIcon icon) {
  Log().Write("Message box: " + caption + ": " + text);
  // Scripts that drive the player on a display of their own (the window
  // tests) ask for messages on stderr, where nobody has to click them away.
  const char* where = std::getenv("ZEL_MESSAGE_BOX");
  const bool toStderr = where && std::strcmp(where, "stderr") == 0;
  if (!toStderr && !RunningWithoutDisplay()) {
    const Uint32 flags = icon == TMessageIcon::Error     ? SDL_MESSAGEBOX_ERROR
                         : icon == TMessageIcon::Warning ? SDL_MESSAGEBOX_WARNING
                                                         : SDL_MESSAGEBOX_INFORMATION;
    // If the box could not be shown, execution falls through to stderr, so the text is still
    // printed.
    if (SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), nullptr) == 0) return;
  }
  // Message texts end lines with CR, as the shows expect; a terminal wants LF.
  std::string shown = text;
  for (char& c : shown) {
    if (c == '\r') c = '\n';
  }
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), shown.c_str());
}

size_t AskWithButtons(const TPlatformWindow* parentWindow, const std::string& caption, const std::string& text,
                      const std::vector<std::string>& buttons, size_t safeButton, std::string& error) {
  std::vector<SDL_MessageBoxButtonData> data;
  for (size_t i = 0; i < buttons.size(); ++i) {
    // Return and Escape both press the safe button; a safeButton past the end leaves neither key
    // with a default.
    const Uint32 keys =
        i == safeButton ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT : 0;
    // Each button's id is its index, so the pressed id maps straight back; the names point into
    // buttons, which lives through the call.
    data.push_back({keys, static_cast<int>(i), buttons[i].c_str()});
  }
  Uint32 flags = SDL_MESSAGEBOX_WARNING;
#if SDL_VERSION_ATLEAST(2, 0, 12)
  flags |= SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
#endif
  const SDL_MessageBoxData box{flags,        SdlWindowOf(parentWindow),     caption.c_str(),
                               text.c_str(), static_cast<int>(data.size()), data.data(),
                               nullptr};
  int pressed = -1;
  if (SDL_ShowMessageBox(&box, &pressed) != 0) {
    error = SDL_GetError();
    return safeButton;
  }
  // Closed with the window's own button: the safe answer.
  return pressed >= 0 && static_cast<size_t>(pressed) < buttons.size() ? static_cast<size_t>(pressed) : safeButton;
}

}  // namespace zel
