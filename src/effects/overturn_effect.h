// The overturn (class 16): the slide turns about its vertical or
// horizontal middle line like a card; the outgoing slide turns edge-on in
// the first half, the incoming one turns on from edge-on in the second.
#pragma once

#include <cstdint>

#include "effects/card_drawing.h"
#include "effects/draw_filter.h"

namespace zel {

// Modes 1 to 8: 1, 2, 5 and 6 turn about the vertical axis, the others
// about the horizontal one; 1, 3, 5 and 7 turn the other way round; from 5
// on the card turns about its middle instead of keeping its nearer edge in
// the screen plane.
bool IsOverturnMode(int32_t mode) noexcept;

// pi x p, or pi x EaseInOut(p) when smooth.
double OverturnAngle(double progress, bool smooth);
// round(|cos angle| x 155 + 100): darkest edge-on.
float OverturnBrightness(double angle);
// The slide rectangle turned by the angle; the curving scales how deep
// the turning edges go. Depths are limited for the view height.
TCard OverturnCard(int32_t mode, double angle, float curving, const TRect& rect, float viewHeight);

class TOverturnEffect : public TDrawFilter {
 public:
  // The mode must satisfy IsOverturnMode.
  TOverturnEffect(int32_t mode, bool smooth, float curving);

  int32_t Mode() const noexcept { return fMode; }
  double Angle() const { return OverturnAngle(Progress(), fSmooth); }
  // The cells cleared, then the card over the target at this progress.
  void DrawGeometry(TEffController& controller, double progress) const;

 protected:
  void DrawWithController(T3DDrawer& drawer, TCustomD3DEffecter& effecter, TDrawItem* slideA,
                          TDrawItem* slideB) override;

 private:
  int32_t fMode;
  bool fSmooth;
  float fCurving;
};

}  // namespace zel
