// The cross-fade: the outgoing slide is drawn as it is, and the incoming
// one, rendered into a work target, is laid over it with an alpha that
// grows with the effect's progress. While both slides are kept from the
// last frame and an export asks for them, the fade's two ends are read
// back once (render/fade_ends.h).
#pragma once

#include <cstdint>

#include "effects/draw_filter.h"
#include "render/fade_ends.h"

namespace zel {

// The incoming slide's alpha at a progress: progress x 255 rounded, within
// 0 .. 255.
uint8_t CrossFadeAlpha(double progress);

class TAlphaFilter : public TDrawFilter {
 protected:
  void DrawWithController(T3DDrawer& drawer, TCustomD3DEffecter& effecter, TDrawItem* slideA,
                          TDrawItem* slideB) override;

 private:
  // The work target over the target rectangle: two triangles, every corner
  // white with the alpha.
  void DrawTargetWithAlpha(T3DDrawer& drawer, TCustomD3DEffecter& effecter, uint8_t alpha) const;
  // Reads the ends: the screen as the outgoing slide left it, then with the
  // incoming one laid over it in full; then puts the outgoing slide back.
  void ReadFadeEnds(T3DDrawer& drawer, TCustomD3DEffecter& effecter, TDrawItem* slideA) const;
  TFadeKey FadeKey(const TCustomD3DEffecter& effecter) const;
};

}  // namespace zel
