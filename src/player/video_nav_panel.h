// The navigation panel in the video style: the video bar on the bottom
// centre of its area, the separate exit button in the area's top right
// corner, pointer events turned into actions (a seek is the seek action)
// and the same hiding fade as the standard panel.
#pragma once

#include <functional>
#include <vector>

#include "core/geometry.h"
#include "player/nav_fader.h"
#include "player/nav_options.h"
#include "player/video_nav_bar.h"
#include "show/action_info.h"

namespace zel {

class TVideoNavPanel {
 public:
  // screenScale is the screen's vertical pixel density over 96; it sizes
  // the bar unless the options ask for the view scale.
  TVideoNavPanel(const TNavPanelOptions& options, const TRect& area, const TVideoNavMetrics& metrics, int64_t length,
                 double volume, double screenScale, std::function<void(double)> volumeChanged);

  // The actions of one event in the order they happened (the end of a
  // drag seeks and then resumes play); the panel's no-op alone when the
  // pointer is over the panel and nothing happened; none otherwise.
  std::vector<TZelActionInfo> Pointer(TNavPointerEvent event, int32_t x, int32_t y, bool leftButton);
  // The show's time and playing state for the track, display and play button.
  void SetTime(int64_t time, bool playing) { fBar.Tick(time, playing); }
  bool TickFade() { return fFader.Tick(); }

  TRect BarRect() const;
  // Empty without the exit button.
  TRect ExitRect() const;
  double Opacity() const noexcept { return fFader.Opacity(); }
  bool OverPanel() const noexcept { return fOver; }
  const TNavFader& Fader() const noexcept { return fFader; }
  TVideoNavBar& Bar() { return fBar; }
  const TVideoNavBar& Bar() const { return fBar; }

 private:
  TRect fArea;
  bool fExit;
  TVideoNavBar fBar;
  TNavFader fFader;
  std::function<void(double)> fVolumeChanged;
  std::vector<TZelActionInfo> fPending;
  bool fOver = false;
};

}  // namespace zel
