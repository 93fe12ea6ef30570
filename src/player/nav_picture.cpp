/*
 * Implements the pixel operations on TNavPicture in straight-alpha ARGB. CopyPicture and
 * BlendPicture share ForOverlap, which clips the source's placed rectangle to the target and
 * visits each overlapping pixel pair, while TilePicture clips to its area and wraps source
 * coordinates. Blending goes through Over, and hue rotation converts each pixel to HSL on 0..256
 * scales and back, keeping its alpha.
 */
#include "player/nav_picture.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

constexpr uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }
constexpr uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// Source-over for straight alpha; a fully opaque top wins and a fully transparent top leaves the
// bottom, skipping the arithmetic. Example: white at alpha 128 over opaque black gives outA = 128
// + 255 x 127 / 255 = 255, and each colour (255 x 128 x 255 + 0) / (255 x 255) = 128.
uint32_t Over(uint32_t top, uint32_t bottom) {
  const uint32_t ta = Channel(top, 24);
  if (ta == 255) return top;
  if (ta == 0) return bottom;
  const uint32_t ba = Channel(bottom, 24);
  // Straight alpha: the result's alpha first, then colours weighted by what
  // each layer contributes to it.
  const uint32_t outA = ta + ba * (255 - ta) / 255;
  if (outA == 0) return 0;
  auto mix = [&](int shift) {
    const uint32_t value = (Channel(top, shift) * ta * 255 + Channel(bottom, shift) * ba * (255 - ta)) / (outA * 255);
    return std::min<uint32_t>(value, 255);
  };
  return Pack(outA, mix(16), mix(8), mix(0));
}

// Hue, saturation and lightness on 0..255 scales.
struct THsl256 {
  double h, s, l;
};

// Hue comes out in [0, 256), the usual sextant value 0..6 scaled by 256 / 6; pure grey (highest
// equals lowest) gets hue and saturation 0.
THsl256 ToHsl256(uint32_t pixel) {
  const double r = Channel(pixel, 16) / 255.0, g = Channel(pixel, 8) / 255.0, b = Channel(pixel, 0) / 255.0;
  const double high = std::max({r, g, b}), low = std::min({r, g, b});
  const double l = (high + low) / 2, d = high - low;
  if (d <= 0) return {0, 0, l * 255};
  const double s = l > 0.5 ? d / (2 - high - low) : d / (high + low);
  double h = high == r ? (g - b) / d + (g < b ? 6 : 0) : high == g ? (b - r) / d + 2 : (r - g) / d + 4;
  return {h / 6 * 256, s * 255, l * 255};
}

double HueToChannel(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

// Inverse of ToHsl256, rounding each channel to the nearest byte and clamping it; zero saturation
// gives grey at the lightness.
uint32_t FromHsl256(const THsl256& hsl, uint32_t alpha) {
  const double h = hsl.h / 256, s = hsl.s / 255, l = hsl.l / 255;
  auto byte = [](double v) { return static_cast<uint32_t>(std::clamp(std::lround(v * 255), 0L, 255L)); };
  if (s <= 0) return Pack(alpha, byte(l), byte(l), byte(l));
  const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
  return Pack(alpha, byte(HueToChannel(p, q, h + 1.0 / 3)), byte(HueToChannel(p, q, h)),
              byte(HueToChannel(p, q, h - 1.0 / 3)));
}

template <typename F>
void ForOverlap(TNavPicture& target, const TNavPicture& source, int32_t x, int32_t y, F&& each) {
  // The source placed at (x, y) and clipped to the target, so the source coordinates tx - x and ty
  // - y never leave the source.
  const TRect area = TRect::FromSize(x, y, source.width, source.height).Intersect(target.Bounds());
  for (int32_t ty = area.Top; ty < area.Bottom; ++ty)
    for (int32_t tx = area.Left; tx < area.Right; ++tx) each(target.At(tx, ty), source.At(tx - x, ty - y));
}

}  // namespace

// Negative sizes become 0, so the pixel count is never negative.
TNavPicture::TNavPicture(int32_t w, int32_t h, uint32_t fill)
    : width(std::max(w, 0)), height(std::max(h, 0)), pixels(static_cast<size_t>(width) * height, fill) {}

TNavPicture CropPicture(const TNavPicture& source, const TRect& piece) {
  const TRect area = piece.Intersect(source.Bounds());
  // A rectangle wholly outside the source gives the default, empty picture.
  if (area.IsEmpty()) return {};
  TNavPicture result(area.Width(), area.Height());
  for (int32_t y = 0; y < result.height; ++y)
    for (int32_t x = 0; x < result.width; ++x) result.At(x, y) = source.At(area.Left + x, area.Top + y);
  return result;
}

void CopyPicture(TNavPicture& target, const TNavPicture& source, int32_t x, int32_t y) {
  ForOverlap(target, source, x, y, [](uint32_t& t, uint32_t s) { t = s; });
}

void BlendPicture(TNavPicture& target, const TNavPicture& source, int32_t x, int32_t y) {
  ForOverlap(target, source, x, y, [](uint32_t& t, uint32_t s) { t = Over(s, t); });
}

void TilePicture(TNavPicture& target, const TNavPicture& source, const TRect& area) {
  // An empty source would make the modulo below divide by zero.
  if (source.Empty()) return;
  const TRect clip = area.Intersect(target.Bounds());
  for (int32_t y = clip.Top; y < clip.Bottom; ++y)
    for (int32_t x = clip.Left; x < clip.Right; ++x) {
      uint32_t& pixel = target.At(x, y);
      // x and y never lie left of or above the area's corner, so the modulo stays non-negative; a
      // 4-pixel-wide source at area.Left 10 gives pixel 13 its column 3 and pixel 14 its column 0.
      pixel = Over(source.At((x - area.Left) % source.width, (y - area.Top) % source.height), pixel);
    }
}

void MakeGray(TNavPicture& picture) {
  for (uint32_t& pixel : picture.pixels) {
    // Integer division: red 255, green 0, blue 1 become 85 in each channel.
    const uint32_t mean = (Channel(pixel, 16) + Channel(pixel, 8) + Channel(pixel, 0)) / 3;
    pixel = Pack(Channel(pixel, 24), mean, mean, mean);
  }
}

int32_t HueSteps(int32_t degrees) {
  // The product stays exact in 64 bits; division truncates toward zero.
  const int64_t steps = int64_t{degrees} * 256 / 360;
  // Wraps negatives onto 0..255: 90 degrees gives 64, -90 gives -64 and then 192, 360 gives 256
  // and then 0.
  return static_cast<int32_t>(((steps % 256) + 256) % 256);
}

void RotateHue(TNavPicture& picture, int32_t degrees) {
  const int32_t steps = HueSteps(degrees);
  // A turn of zero steps, such as 1 degree (256 / 360 truncates to 0) or 360, leaves the picture
  // untouched.
  if (steps == 0) return;
  for (uint32_t& pixel : picture.pixels) {
    THsl256 hsl = ToHsl256(pixel);
    if (hsl.s <= 0) continue;  // grey has no hue to turn
    hsl.h = std::fmod(hsl.h + steps, 256.0);
    pixel = FromHsl256(hsl, Channel(pixel, 24));
  }
}

}  // namespace zel
