/*
 * Reads the navigation panel options from the project's main section and gives none unless
 * "opt_fcp" is true. NavPlaceCode turns the place name into the numeric code the placement uses.
 */
#include "player/nav_options.h"

#include <algorithm>
#include <array>

#include "ini/ini_document.h"

namespace zel {

int32_t NavPlaceCode(TStringView name) {
  static constexpr std::array<const char16_t*, 9> kNames = {
      u"Left-Top", u"Top", u"Right-Top", u"Right", u"Right-Bottom", u"Bottom", u"Left-Bottom", u"Left", u"Center"};
  for (size_t i = 0; i < kNames.size(); ++i)
    if (SameText(name, kNames[i])) return static_cast<int32_t>(i);
  // An unknown name falls back to 8, the index of "Center".
  return 8;
}

std::optional<TNavPanelOptions> ReadNavPanelOptions(const TIniIdentList& main) {
  if (!main.ReadBool(u"opt_fcp", false)) return std::nullopt;
  TNavPanelOptions o;
  o.skin = main.ReadString(u"opt_nav_inifile", u"");
  // As many names as the count says, however large a damaged count is: the
  // keys that are not there end the list.
  const int32_t count = main.ReadInteger(u"opt_newnavbuttons_count", 0);
  for (int32_t i = 1; i <= count; ++i) {
    const TIniIdent* key = main.FindKey(u"opt_newnavbutton" + IntToStr(i));
    // A gap ends the list: with a count of 5 and keys 1, 2 and 4, only the first two names are
    // kept.
    if (!key) break;
    o.buttons.push_back(key->Value());
  }
  o.placeCode = NavPlaceCode(main.ReadString(u"opt_cp", u"Center"));
  o.offset = static_cast<float>(main.ReadFloat(u"opt_nav_offset", 0));
  o.viewScale = main.ReadFloat(u"opt_nav_viewscale", 10);
  o.useVideoScale = main.ReadBool(u"opt_nav_usevideoscale", false);
  o.showBackground = main.ReadBool(u"opt_nav_showbg", false);
  o.hue = main.ReadInteger(u"opt_nav_hue", 0);
  o.videoExit = main.ReadBool(u"opt_nav_videoexit", true);
  o.windowBottom = main.ReadBool(u"opt_nav_wndbottom", true);
  o.hide = main.ReadBool(u"opt_hidenavbar", false);
  o.hideOnStartup = main.ReadBool(u"opt_nav_hideonstartup", false);
  // Negative intervals and fade lengths are raised to 0, because the fader casts them to unsigned.
  o.hideIntervalS = std::max(main.ReadInteger(u"opt_nav_hideinterval", 0), 0);
  o.hideFadeOutMs = std::max(main.ReadInteger(u"opt_nav_hidefadeout", 1000), 0);
  o.fadeInMs = std::max(main.ReadInteger(u"opt_nav_fadein", 500), 0);
  return o;
}

}  // namespace zel
