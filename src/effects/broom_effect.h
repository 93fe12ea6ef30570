// The broom (class 11): an edge turning around a pivot beyond a side or a
// corner uncovers the incoming slide; reversed, it turns back and takes
// the outgoing slide away (the filter then draws that one through it).
#pragma once

#include <memory>

#include "effects/broom.h"
#include "effects/mask_filters.h"

namespace zel {

class TBroomEffect : public TFlatGeometry {
 public:
  // The direction 1 .. 8 (see MakeBroom); the offset in pixels.
  TBroomEffect(const TRect& workingRect, float smoothWidth, float offset, int direction, bool reverse);

  void DrawGeometry(TEffController& controller, double progress) const override;

  // From the start angle to the end angle; backwards when reversed.
  double AngleAt(double progress) const;
  int Direction() const noexcept { return fDirection; }
  bool Reverse() const noexcept { return fReverse; }
  const TBroom& Broom() const noexcept { return *fBroom; }

 private:
  TRect fWorkingRect;
  int fDirection;
  bool fReverse;
  std::unique_ptr<TBroom> fBroom;
};

// Variants 1 to 8 are the directions, 9 to 16 the same reversed; none for
// any other variant.
std::unique_ptr<TBroomEffect> MakeBroomEffect(const TRect& workingRect, float smoothWidth, float offset, int variant);

}  // namespace zel
