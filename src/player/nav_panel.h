// The navigation panel: a standard bar placed in its area by the show's
// options, the pointer events turned into actions, and the hiding fade.
// It works in screen pixels; the bar in its picture's pixels.
#pragma once

#include <memory>

#include "core/geometry.h"
#include "player/nav_bar.h"
#include "player/nav_fader.h"
#include "player/nav_options.h"
#include "show/action_info.h"

namespace zel {

// The standard bar's rectangle: round(area height x view scale / 100) high
// (at least one pixel), as wide as the picture's proportions give, placed by
// "opt_cp" and "opt_nav_offset".
TRect NavBarRect(const TNavPanelOptions& options, const TRect& area, TSize picture);
// The video bar keeps its size, its bottom centre on the area's.
TRect NavVideoBarRect(const TRect& area, TSize picture);

class TNavPanel {
 public:
  TNavPanel(const TNavPanelOptions& options, const TRect& area, std::unique_ptr<TNavBar> bar);

  // A pointer event at a screen position: the fired button's action, the
  // no-op kind when the panel took the event otherwise, else nothing.
  TZelActionInfo Pointer(TNavPointerEvent event, int32_t x, int32_t y, bool leftButton);
  // Brings the hiding fade up to the clock; true when the opacity moved.
  bool Tick() { return fFader.Tick(); }
  // The pause button's face follows whether the show plays.
  void SetPlaying(bool playing) { fBar->SetPlaying(playing); }

  TRect BarRect() const;
  double Opacity() const noexcept { return fFader.Opacity(); }
  bool OverPanel() const noexcept { return fOver; }
  const TNavFader& Fader() const noexcept { return fFader; }
  TNavBar& Bar() { return *fBar; }
  const TNavBar& Bar() const { return *fBar; }

 private:
  TNavPanelOptions fOptions;
  TRect fArea;
  std::unique_ptr<TNavBar> fBar;
  TNavFader fFader;
  bool fOver = false;
};

}  // namespace zel
