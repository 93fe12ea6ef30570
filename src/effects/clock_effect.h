// The clock sweep (class 3): the incoming slide is uncovered by a hand
// turning once around the centre, clockwise from twelve o'clock, or the
// other way round with the reverse sweep.
#pragma once

#include <memory>

#include "effects/arrow.h"
#include "effects/mask_filters.h"

namespace zel {

class TClockEffect : public TFlatGeometry {
 public:
  // The centre as fractions of the working rectangle, rounded to whole
  // pixels.
  TClockEffect(const TRect& workingRect, float smoothWidth, float centreX, float centreY, bool reverseSweep);

  void DrawGeometry(TEffController& controller, double progress) const override;

  // Radians, clockwise from straight up: one turn over the effect.
  static double AngleAt(double progress);
  bool ReverseSweep() const noexcept { return fReverseSweep; }
  const TArrow& Arrow() const noexcept { return *fArrow; }
  const TRect& WorkingRect() const noexcept { return fWorkingRect; }

 private:
  TRect fWorkingRect;
  bool fReverseSweep;
  std::unique_ptr<TArrow> fArrow;
};

}  // namespace zel
