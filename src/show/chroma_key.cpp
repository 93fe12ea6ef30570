/*
 * Turns a video object's key colour into the U and V values its frame planes are sampled in. It
 * also turns its tolerance into the same 0..1 scale. Out-of-range, infinite or NaN inputs are
 * clamped or made zero.
 */
#include "show/chroma_key.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

float ComponentOf255(float value, bool wide) {
  // NaN and infinite components count as 0.
  if (!std::isfinite(value)) return 0;
  return std::clamp(wide ? value : value * 255.0f, 0.0f, 255.0f);
}

}  // namespace

// With rgb {0, 1, 0}, the components are read as fractions, g becomes 255, cb = 128 - 0.331264 ×
// 224 ≈ 53.8 and cr = 128 - 0.418688 × 224 ≈ 34.2, so the result is about {0.211, 0.134}.
TKeyChroma KeyChroma(const std::array<float, 3>& rgb) {
  // A single component above 1 switches all three to the 0..255 scale.
  const bool wide = rgb[0] > 1 || rgb[1] > 1 || rgb[2] > 1;
  const float r = ComponentOf255(rgb[0], wide), g = ComponentOf255(rgb[1], wide), b = ComponentOf255(rgb[2], wide);
  // Chroma spans 224 of the 256 codes around 128.
  constexpr float kRange = 224.0f / 255.0f;
  const float cb = 128.0f + (-0.168736f * r - 0.331264f * g + 0.5f * b) * kRange;
  const float cr = 128.0f + (0.5f * r - 0.418688f * g - 0.081312f * b) * kRange;
  return {cb / 255.0f, cr / 255.0f};
}

float KeyTolerance(float delta) {
  // 0.2 stays 0.2, 51 becomes 0.2, 300 is capped at 1, and NaN, infinity, zero or negative key
  // nothing.
  if (!(delta > 0) || !std::isfinite(delta)) return 0;
  return delta > 1 ? std::min(delta, 255.0f) / 255.0f : delta;
}

}  // namespace zel
