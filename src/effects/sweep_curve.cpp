#include "effects/sweep_curve.h"

#include <array>
#include <cmath>

namespace zel {

uint8_t SweepCurve(int index) {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 128; ++i) {
      t[i] = static_cast<uint8_t>((i * i) / 128);
      t[255 - i] = static_cast<uint8_t>(255 - t[i]);
    }
    return t;
  }();
  if (index <= 0) return table[0];
  return index >= 255 ? table[255] : table[index];
}

float SweepCurveOfRamp(double ramp) {
  // Written so that NaN fails the test and lands at 0.
  if (!(ramp > 0)) return SweepCurve(0);
  if (ramp >= 255) return SweepCurve(255);
  // Between the steps linearly rather than rounded: rounding takes both
  // of two complementary ramps at 127.5 up, and their curves would no
  // longer add up to 255.
  const int step = static_cast<int>(ramp);
  const double fraction = ramp - step;
  return static_cast<float>(SweepCurve(step) + (SweepCurve(step + 1) - SweepCurve(step)) * fraction);
}

}  // namespace zel
