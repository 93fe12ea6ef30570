// The page roll (classes 14 and 15): the incoming slide unrolls over the
// outgoing one from an edge or a corner, the part still rolled up lying on
// top as a cylinder with the rest of the sheet folded back over it;
// variants above 4 roll the outgoing slide up instead, uncovering the
// incoming one.
#pragma once

#include <cstdint>

#include "effects/draw_filter.h"
#include "effects/roller.h"

namespace zel {

class TRollEffect2 : public TDrawFilter {
 public:
  // The class must be 14 or 15 and the variant 1 to 8 (RollDirectionOf
  // gives a direction); the parameters are scaled to pixels.
  TRollEffect2(int32_t effectClass, int32_t variant, const TEffectParams& params);

  int32_t Direction() const noexcept { return fDirection; }
  // The roller over the bounds, its roll line where the progress puts it.
  TRoller3 RollerAt(const TRect& bounds, double progress) const;
  // The sheet over every cell that meets the controller's bounds: the
  // front parts, then the backs on top.
  void DrawGeometry(TEffController& controller, double progress) const;

 protected:
  void DrawWithController(T3DDrawer& drawer, TCustomD3DEffecter& effecter, TDrawItem* slideA,
                          TDrawItem* slideB) override;

 private:
  int32_t fDirection;
  TRollShape fShape;
  bool fUseBackColour;
  TRgbColor fBackColour;
};

}  // namespace zel
