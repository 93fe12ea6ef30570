// The colour key of a video object as the drawer compares it: the key
// colour's chroma, in the 0..1 range the frame's U and V planes are
// sampled in, and the tolerance on the same scale.
#pragma once

#include <array>

namespace zel {

struct TKeyChroma {
  float u = 0.5f, v = 0.5f;
  bool operator==(const TKeyChroma&) const = default;
};

// The chroma of a key colour (red, green, blue) in studio-range BT.601.
// The components are fractions of 1, or on the 0..255 scale when any of
// them is above 1.
TKeyChroma KeyChroma(const std::array<float, 3>& rgb);

// "ChromaDelta" as a fraction of the chroma range: a value above 1 is
// taken on the 0..255 scale; 0 or less (or not a number) keys nothing.
float KeyTolerance(float delta);

}  // namespace zel
