// The S-curve the clock and the broom shape their soft edges with: 256
// integer steps from 0 to 255, flat at both ends and point-symmetric about
// the middle, so that two complementary ramps always add up to 255.
#pragma once

#include <cstdint>

namespace zel {

// R[i] = (i x i) div 128 below 128 and 255 - R[255 - i] from there; an
// index outside 0 .. 255 is taken at the nearer end.
uint8_t SweepCurve(int index);

// The curve at a ramp value limited to 0 .. 255 (NaN counts as 0),
// linear between the steps, so that SweepCurveOfRamp(255 - x) is exactly
// 255 - SweepCurveOfRamp(x).
float SweepCurveOfRamp(double ramp);

}  // namespace zel
