// Makes a show's navigation panel: its skin read through the show's file
// accessor (the textures beside it), the bar of the skin's style, and the
// video bar's time-display glyphs from the text producer.
#pragma once

#include <functional>
#include <memory>

#include "core/geometry.h"
#include "player/nav_options.h"
#include "player/show_nav_panel.h"

namespace zel {

class TFileAccessor;

// A picture of the show's files as the bars draw them; empty (logged) when
// it cannot be had.
TNavPicture LoadNavPicture(TFileAccessor& accessor, const TString& name);

// The display's twelve glyphs in opaque white.
TVideoNavGlyphs MakeVideoNavGlyphs();

struct TNavPanelSetting {
  TRect area;              // the window's frame or the slide area
  int64_t length = 0;      // the show's, in ms
  double volume = 1;       // 0 to 1
  double screenScale = 1;  // the screen's vertical density over 96
  std::function<void(double)> volumeChanged;
  bool glyphs = true;  // false leaves the video bar's time display out
};

// The panel, or none when the skin is missing or malformed (logged): the
// show then plays without one.
std::unique_ptr<TShowNavPanel> MakeShowNavPanel(TFileAccessor& accessor, const TNavPanelOptions& options,
                                                TNavPanelSetting setting);

}  // namespace zel
