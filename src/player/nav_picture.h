// The navigation panel's pictures: plain 32-bit ARGB pixels with straight
// alpha, and the few operations the bars draw with (copy, blend, tile,
// grey, hue rotation). The bars build their pictures here in memory; only
// the finished picture goes to the drawer.
#pragma once

#include <cstdint>
#include <vector>

#include "core/geometry.h"

namespace zel {

struct TNavPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;  // row by row, 0xAARRGGBB

  TNavPicture() = default;
  TNavPicture(int32_t w, int32_t h, uint32_t fill = 0);
  bool Empty() const noexcept { return width <= 0 || height <= 0; }
  TRect Bounds() const noexcept { return {0, 0, width, height}; }
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  uint32_t& At(int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The piece of the picture inside the rectangle (clipped to the picture).
TNavPicture CropPicture(const TNavPicture& source, const TRect& piece);
// Replaces the target's pixels with the source's, clipped to the target.
void CopyPicture(TNavPicture& target, const TNavPicture& source, int32_t x, int32_t y);
// Blends the source over the target ("source over"), clipped.
void BlendPicture(TNavPicture& target, const TNavPicture& source, int32_t x, int32_t y);
// Repeats the source over the area from its top-left corner, blending.
void TilePicture(TNavPicture& target, const TNavPicture& source, const TRect& area);
// Red, green and blue become their integer mean; alpha stays.
void MakeGray(TNavPicture& picture);
// Rotates every pixel's hue, on a circle of 256 steps, by
// trunc(degrees x 256 / 360) steps; saturation, lightness and alpha stay.
void RotateHue(TNavPicture& picture, int32_t degrees);
// The steps RotateHue turns by, 0 to 255.
int32_t HueSteps(int32_t degrees);

}  // namespace zel
