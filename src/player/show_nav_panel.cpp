/*
 * Adapts the standard navigation bar and the video bar to the common TShowNavPanel interface. The
 * standard panel lets its bar paint its own picture and only tracks that picture's version, so it
 * knows when to report a redraw. The video panel keeps separate bar and exit pictures and repaints
 * them from the skin after each pointer event and tick, for the groups the bar reports as redrawn.
 * It bumps a version for each repainted picture so drawers can tell new pixels from old.
 */
#include "player/show_nav_panel.h"

namespace zel {

TStandardShowNavPanel::TStandardShowNavPanel(const TNavPanelOptions& options, const TRect& area,
                                             std::unique_ptr<TNavBar> bar)
    : fPanel(options, area, std::move(bar)), fShownVersion(fPanel.Bar().PictureVersion()) {}

std::vector<TZelActionInfo> TStandardShowNavPanel::Pointer(TNavPointerEvent event, int32_t x, int32_t y,
                                                           bool leftButton) {
  // An empty action means the event fired nothing, and it is not reported.
  TZelActionInfo action = fPanel.Pointer(event, x, y, leftButton);
  if (action.Empty()) return {};
  return {std::move(action)};
}

bool TStandardShowNavPanel::Tick(int64_t, bool playing) {
  fPanel.SetPlaying(playing);
  const bool faded = fPanel.Tick();
  const uint32_t version = fPanel.Bar().PictureVersion();
  // The comparison is against the version seen at the last tick, so a repaint caused by a pointer
  // event between ticks is still reported once.
  const bool redrawn = version != fShownVersion;
  fShownVersion = version;
  return faded || redrawn;
}

std::vector<TNavPanelPicture> TStandardShowNavPanel::Pictures() const {
  return {{&fPanel.Bar().Picture(), fPanel.BarRect(), fPanel.Bar().PictureVersion()}};
}

TVideoShowNavPanel::TVideoShowNavPanel(const TNavPanelOptions& options, const TRect& area, TVideoNavSkin skin,
                                       const TVideoNavGlyphs& glyphs, int64_t length, double volume, double screenScale,
                                       std::function<void(double)> volumeChanged)
    : fSkin(std::move(skin)), fGlyphs(glyphs),
      fPanel(options, area, fSkin.metrics, length, volume, screenScale, std::move(volumeChanged)) {
  // Paints whatever the new bar already reports as redrawn, before any tick or pointer event.
  Repaint();
}

std::vector<TZelActionInfo> TVideoShowNavPanel::Pointer(TNavPointerEvent event, int32_t x, int32_t y, bool leftButton) {
  std::vector<TZelActionInfo> actions = fPanel.Pointer(event, x, y, leftButton);
  Repaint();
  return actions;
}

bool TVideoShowNavPanel::Tick(int64_t timeMs, bool playing) {
  fPanel.SetTime(timeMs, playing);
  const bool faded = fPanel.TickFade();
  // Repaint comes first so it always runs; with the fade on the left, || would skip the repaint
  // whenever the fade changed.
  return Repaint() || faded;
}

bool TVideoShowNavPanel::Repaint() {
  const uint32_t groups = fPanel.Bar().TakeRedrawn();
  if (groups == 0) return false;
  // A glyph set whose first picture is empty is passed as null, which leaves out the time display.
  const TVideoNavGlyphs* glyphs = fGlyphs[0].Empty() ? nullptr : &fGlyphs;
  constexpr uint32_t kExitBit = 1u << static_cast<uint32_t>(TVideoNavGroup::Exit);
  // Any group other than Exit repaints the whole bar picture, while the Exit bit repaints only the
  // exit picture, so an exit-only change skips painting the bar.
  if (groups & ~kExitBit) {
    fBarPicture = PaintVideoNavBar(fSkin, fPanel.Bar(), glyphs);
    ++fBarVersion;
  }
  if (groups & kExitBit) {
    fExitPicture = PaintVideoNavExit(fSkin, fPanel.Bar());
    ++fExitVersion;
  }
  return true;
}

std::vector<TNavPanelPicture> TVideoShowNavPanel::Pictures() const {
  std::vector<TNavPanelPicture> pictures;
  if (!fBarPicture.Empty()) pictures.push_back({&fBarPicture, fPanel.BarRect(), fBarVersion});
  const TRect exit = fPanel.ExitRect();
  // The exit picture is listed only while the panel gives it a non-empty rectangle.
  if (!fExitPicture.Empty() && !exit.IsEmpty()) pictures.push_back({&fExitPicture, exit, fExitVersion});
  return pictures;
}

}  // namespace zel
