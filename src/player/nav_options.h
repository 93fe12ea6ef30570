// The show's options for its navigation panel, read from the project's
// "main" section when the show asks for a panel at all ("opt_fcp").
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/strings.h"

namespace zel {

class TIniIdentList;

struct TNavPanelOptions {
  TString skin;                  // "opt_nav_inifile"
  std::vector<TString> buttons;  // "opt_newnavbutton" 1..N
  int32_t placeCode = 8;         // "opt_cp", a code of PlacementFor
  float offset = 0;              // "opt_nav_offset", percent
  double viewScale = 10;         // "opt_nav_viewscale", percent of the area's height
  bool useVideoScale = false;
  bool showBackground = false;
  int32_t hue = 0;
  bool videoExit = true;
  bool windowBottom = true;
  bool hide = false;  // "opt_hidenavbar"
  bool hideOnStartup = false;
  int32_t hideIntervalS = 0;
  int32_t hideFadeOutMs = 1000;
  int32_t fadeInMs = 500;
};

// No options (no panel) unless "opt_fcp" is true.
std::optional<TNavPanelOptions> ReadNavPanelOptions(const TIniIdentList& main);

// The code of one of the nine place names (without regard to case); any
// other name is the centre.
int32_t NavPlaceCode(TStringView name);

}  // namespace zel
