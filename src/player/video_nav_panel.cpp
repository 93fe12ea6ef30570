/*
 * Runs the video navigation panel. It owns the bar and the fader and turns pointer events into
 * actions. The bar's callbacks push actions into fPending, which Pointer clears before passing the
 * event on and hands back afterwards. Each call therefore returns only what that event caused.
 * Volume changes become no action; they go to the volumeChanged function given at construction.
 */
#include "player/video_nav_panel.h"

#include <algorithm>
#include <cmath>

#include "player/nav_actions.h"
#include "player/nav_panel.h"

namespace zel {

namespace {

bool Inside(const TRect& r, int32_t x, int32_t y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

}  // namespace

TVideoNavPanel::TVideoNavPanel(const TNavPanelOptions& options, const TRect& area, const TVideoNavMetrics& metrics,
                               int64_t length, double volume, double screenScale,
                               std::function<void(double)> volumeChanged)
    : fArea(area), fExit(options.videoExit),
      fBar(metrics,
           {[this](int32_t button) { fPending.push_back(VideoNavButtonAction(button, fBar.Buttons())); },
            [this](int64_t time) { fPending.push_back(NavSeekAction(time)); },
            [this](double v) {
              // The function may be empty, so it is checked before each call.
              if (fVolumeChanged) fVolumeChanged(v);
            }},
           options.videoExit),
      fFader(options), fVolumeChanged(std::move(volumeChanged)) {
  // The bar always spans the area's width. Its height is either viewScale percent of the area's
  // height, at least 1 (600 at 10 gives 60), or set by the screen's scale.
  fBar.SetWidth(area.Width());
  if (options.useVideoScale)
    fBar.SetHeight(std::max(1, static_cast<int32_t>(std::lround(area.Height() * options.viewScale / 100))));
  else
    fBar.SetScale(screenScale);
  fBar.SetButtons(options.buttons, length);
  fBar.SetVolume(volume);
}

TRect TVideoNavPanel::BarRect() const {
  const TVideoNavLayout& l = fBar.Layout();
  if (l.disabled) return {};
  return NavVideoBarRect(fArea, {l.width, l.height});
}

// A square with the bar's height as its side, in the area's top-right corner.
TRect TVideoNavPanel::ExitRect() const {
  const int32_t h = fBar.Layout().height;
  if (!fExit || fBar.Layout().disabled) return {};
  return TRect::FromSize(fArea.Right - h, fArea.Top, h, h);
}

// Above the area's middle only the exit button counts, in its own
// picture's pixels; below, the bar in its pixels.
std::vector<TZelActionInfo> TVideoNavPanel::Pointer(TNavPointerEvent event, int32_t x, int32_t y, bool leftButton) {
  if (event == TNavPointerEvent::Move) fFader.Moved(x, y);
  // The callbacks fired by fBar.Pointer below push into this list, so it must start empty.
  fPending.clear();
  const TRect bar = BarRect(), exit = ExitRect();
  // With an exit button, the upper half of the area goes to the exit; otherwise everything goes to
  // the bar. Coordinates are passed in the chosen rectangle's own pixels.
  const bool exitMode = fExit && y < fArea.Top + fArea.Height() / 2;
  const TRect& target = exitMode ? exit : bar;
  if (!target.IsEmpty()) fBar.Pointer(event, x - target.Left, y - target.Top, leftButton, exitMode);
  // Being over the panel counts either rectangle, whichever one got the event.
  fOver = Inside(bar, x, y) || Inside(exit, x, y);
  fFader.SetOverPanel(fOver);
  if (fPending.empty() && fOver) fPending.push_back({TActionKind::PanelTaken, 0, {}});
  // Moving leaves the member in an unspecified state, but each call clears it first.
  return std::move(fPending);
}

}  // namespace zel
