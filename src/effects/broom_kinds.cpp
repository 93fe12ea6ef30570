/*
 * Gives each broom kind its pivot, the distance its soft band is measured at, and its leading and
 * trailing angles; MakeBroom picks the kind by direction. Side kinds sweep symmetrically about the
 * direction facing their side, between pi/2 + g and 3 pi/2 - g for up, for example. Corner kinds
 * run from the far corner along one adjacent side to the far corner along the other.
 */
#include "effects/broom_kinds.h"

#include <cmath>
#include <numbers>

namespace zel {

namespace {

constexpr double kPi = std::numbers::pi;

TEffPoint At(double x, double y) { return {static_cast<float>(x), static_cast<float>(y)}; }

}  // namespace

// The side kinds: g = arctan(2b / side) is how far the pivot sees the
// near corners off the side's direction; atan2 keeps a rectangle without
// width finite.

TEffPoint TBroomUp::Pivot() const { return At(Left() + Width() / 2, Top() - Offset()); }
double TBroomUp::SoftDistance() const { return Offset() + Height() / 2; }
// Example: with b = w / 2, g = pi / 4 and the up kind runs from 3 pi / 4 to 5 pi / 4; with b = 0
// it spans the whole half turn below the pivot.
double TBroomUp::LeadingAngle() const { return kPi / 2 + std::atan2(2.0 * Offset(), Width()); }
double TBroomUp::TrailingAngle() const { return 3 * kPi / 2 - std::atan2(2.0 * Offset(), Width()); }

TEffPoint TBroomRight::Pivot() const { return At(Left() + Width() + Offset(), Top() + Height() / 2); }
double TBroomRight::SoftDistance() const { return Offset() + Width() / 2; }
// The angles centre on 3 pi / 2, pointing left into the rectangle.
double TBroomRight::LeadingAngle() const { return kPi + std::atan2(2.0 * Offset(), Height()); }
double TBroomRight::TrailingAngle() const { return 2 * kPi - std::atan2(2.0 * Offset(), Height()); }

TEffPoint TBroomDown::Pivot() const { return At(Left() + Width() / 2, Top() + Height() + Offset()); }
double TBroomDown::SoftDistance() const { return Offset() + Height() / 2; }
double TBroomDown::LeadingAngle() const { return 3 * kPi / 2 + std::atan2(2.0 * Offset(), Width()); }
// These angles pass 2 pi (straight up), which is why the fan samples from pi.
double TBroomDown::TrailingAngle() const { return 5 * kPi / 2 - std::atan2(2.0 * Offset(), Width()); }
double TBroomDown::FirstSampleAngle() const { return kPi; }

TEffPoint TBroomLeft::Pivot() const { return At(Left() - Offset(), Top() + Height() / 2); }
double TBroomLeft::SoftDistance() const { return Offset() + Width() / 2; }
// The angles centre on pi / 2, pointing right into the rectangle.
double TBroomLeft::LeadingAngle() const { return std::atan2(2.0 * Offset(), Height()); }
double TBroomLeft::TrailingAngle() const { return kPi - std::atan2(2.0 * Offset(), Height()); }

// Example: b = 0, w = 6, h = 8 gives hypot(3, 4) = 5.
double TCornerBroom::SoftDistance() const { return std::hypot(Offset() + Width() / 2, Offset() + Height() / 2); }
// With b = 0 both turns are 0, so a corner kind runs exactly along its two sides.
double TCornerBroom::HeightTurn() const { return std::atan2(Offset(), Offset() + Height()); }
double TCornerBroom::WidthTurn() const { return std::atan2(Offset(), Offset() + Width()); }

TEffPoint TBroomUpRight::Pivot() const { return At(Left() + Width() + Offset(), Top() - Offset()); }
// The far corner below the pivot lies at pi + HeightTurn, and the far corner to its left at 3 pi /
// 2 - WidthTurn.
double TBroomUpRight::LeadingAngle() const { return kPi + HeightTurn(); }
double TBroomUpRight::TrailingAngle() const { return 3 * kPi / 2 - WidthTurn(); }

TEffPoint TBroomDownRight::Pivot() const { return At(Left() + Width() + Offset(), Top() + Height() + Offset()); }
double TBroomDownRight::LeadingAngle() const { return 3 * kPi / 2 + WidthTurn(); }
double TBroomDownRight::TrailingAngle() const { return 2 * kPi - HeightTurn(); }

TEffPoint TBroomDownLeft::Pivot() const { return At(Left() - Offset(), Top() + Height() + Offset()); }
double TBroomDownLeft::LeadingAngle() const { return HeightTurn(); }
double TBroomDownLeft::TrailingAngle() const { return kPi / 2 - WidthTurn(); }

TEffPoint TBroomUpLeft::Pivot() const { return At(Left() - Offset(), Top() - Offset()); }
double TBroomUpLeft::LeadingAngle() const { return kPi / 2 + WidthTurn(); }
double TBroomUpLeft::TrailingAngle() const { return kPi - HeightTurn(); }

std::unique_ptr<TBroom> MakeBroom(int direction, const TRect& rect, float softWidth, float offset) {
  switch (direction) {
    case 1: return std::make_unique<TBroomUp>(rect, softWidth, offset);
    case 2: return std::make_unique<TBroomRight>(rect, softWidth, offset);
    case 3: return std::make_unique<TBroomDown>(rect, softWidth, offset);
    case 4: return std::make_unique<TBroomLeft>(rect, softWidth, offset);
    case 5: return std::make_unique<TBroomUpRight>(rect, softWidth, offset);
    case 6: return std::make_unique<TBroomDownRight>(rect, softWidth, offset);
    case 7: return std::make_unique<TBroomDownLeft>(rect, softWidth, offset);
    case 8: return std::make_unique<TBroomUpLeft>(rect, softWidth, offset);
    default: return nullptr;
  }
}

}  // namespace zel
