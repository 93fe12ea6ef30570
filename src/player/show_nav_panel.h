// The navigation panel as the layer above the slides holds it: either
// style behind one face that takes pointer events, follows the show's time
// and playing state, and hands out the pictures to draw where they go.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/geometry.h"
#include "player/nav_bar.h"
#include "player/nav_panel.h"
#include "player/video_nav_painter.h"
#include "player/video_nav_panel.h"
#include "show/action_info.h"

namespace zel {

struct TNavPanelPicture {
  const TNavPicture* picture = nullptr;
  TRect rect;            // on screen
  uint32_t version = 0;  // changes whenever the pixels do
};

class TShowNavPanel {
 public:
  virtual ~TShowNavPanel() = default;
  // The actions of one pointer event, in the order they happened; the
  // panel's no-op alone when the pointer is over the panel and nothing
  // fired; none when the event is not the panel's.
  virtual std::vector<TZelActionInfo> Pointer(TNavPointerEvent event, int32_t x, int32_t y, bool leftButton) = 0;
  // The show's time and playing state; true when anything drawn changed
  // since the last call (a picture or the hiding fade).
  virtual bool Tick(int64_t timeMs, bool playing) = 0;
  virtual double Opacity() const = 0;
  virtual bool OverPanel() const = 0;
  virtual std::vector<TNavPanelPicture> Pictures() const = 0;
  // The hiding fade's times on the program's clock (see TNavFader).
  virtual const TNavFader& Fader() const = 0;
};

class TStandardShowNavPanel final : public TShowNavPanel {
 public:
  TStandardShowNavPanel(const TNavPanelOptions& options, const TRect& area, std::unique_ptr<TNavBar> bar);
  std::vector<TZelActionInfo> Pointer(TNavPointerEvent event, int32_t x, int32_t y, bool leftButton) override;
  bool Tick(int64_t timeMs, bool playing) override;
  double Opacity() const override { return fPanel.Opacity(); }
  bool OverPanel() const override { return fPanel.OverPanel(); }
  std::vector<TNavPanelPicture> Pictures() const override;
  const TNavFader& Fader() const override { return fPanel.Fader(); }
  TNavPanel& Panel() { return fPanel; }

 private:
  TNavPanel fPanel;
  uint32_t fShownVersion = 0;
};

class TVideoShowNavPanel final : public TShowNavPanel {
 public:
  // glyphs: the time display's, from the text producer; may be empty
  // pictures (the display is then left out).
  TVideoShowNavPanel(const TNavPanelOptions& options, const TRect& area, TVideoNavSkin skin,
                     const TVideoNavGlyphs& glyphs, int64_t length, double volume, double screenScale,
                     std::function<void(double)> volumeChanged);
  std::vector<TZelActionInfo> Pointer(TNavPointerEvent event, int32_t x, int32_t y, bool leftButton) override;
  bool Tick(int64_t timeMs, bool playing) override;
  double Opacity() const override { return fPanel.Opacity(); }
  bool OverPanel() const override { return fPanel.OverPanel(); }
  std::vector<TNavPanelPicture> Pictures() const override;
  const TNavFader& Fader() const override { return fPanel.Fader(); }
  TVideoNavPanel& Panel() { return fPanel; }

 private:
  // Repaints the pictures whose parts the bar redrew; true when one was.
  bool Repaint();

  TVideoNavSkin fSkin;
  TVideoNavGlyphs fGlyphs;
  TVideoNavPanel fPanel;
  TNavPicture fBarPicture, fExitPicture;
  uint32_t fBarVersion = 0, fExitVersion = 0;
};

}  // namespace zel
