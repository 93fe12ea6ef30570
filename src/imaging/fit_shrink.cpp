/*
 * Shrinks a bitmap by averaging the source pixels each target pixel covers. ShrinkToFit converts
 * the source to A8R8G8B8 and gets the target size from FittedSize. For each target row it takes
 * the source rows from Span, and ShrinkRow does the same for columns, summing pixels with AddPixel
 * and averaging them with StorePixel.
 */
#include "imaging/fit_shrink.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace zel {

namespace {

// The source range [first, last) that target index i of count covers.
void Span(int i, int count, int sourceLength, int& first, int& last) {
  first = static_cast<int>(static_cast<int64_t>(i) * sourceLength / count);
  // Integer division floors the bounds, so with i=1, count=3, sourceLength=10 the span is [3, 6);
  // the max keeps at least one source pixel, and the 64-bit product avoids overflow.
  last = std::max(first + 1, static_cast<int>(static_cast<int64_t>(i + 1) * sourceLength / count));
}

// Sums of one target pixel: alpha-weighted blue, green, red, then alpha.
using TSums = std::array<uint64_t, 4>;

void AddPixel(TSums& sums, const uint8_t* p) {
  const uint64_t a = p[3];
  sums[0] += p[0] * a;
  sums[1] += p[1] * a;
  sums[2] += p[2] * a;
  sums[3] += a;
}

void StorePixel(const TSums& sums, uint64_t count, uint8_t* out) {
  // Colour is divided by the alpha sum and rounded; where every covered pixel has alpha 0 the
  // colour is 0.
  for (int c = 0; c < 3; ++c) out[c] = sums[3] ? static_cast<uint8_t>((sums[c] + sums[3] / 2) / sums[3]) : 0;
  // Alpha is the plain rounded mean over all covered pixels, transparent ones included.
  out[3] = static_cast<uint8_t>((sums[3] + count / 2) / count);
}

void ShrinkRow(const TBitmap& source, int y0, int y1, TBitmap& target, int ty) {
  uint8_t* out = target.ScanLine(ty);
  for (int tx = 0; tx < target.Width(); ++tx, out += 4) {
    int x0 = 0, x1 = 0;
    Span(tx, target.Width(), source.Width(), x0, x1);
    TSums sums{};
    for (int y = y0; y < y1; ++y) {
      const uint8_t* p = source.ScanLine(y) + static_cast<size_t>(x0) * 4;
      for (int x = x0; x < x1; ++x, p += 4) AddPixel(sums, p);
    }
    StorePixel(sums, static_cast<uint64_t>(x1 - x0) * static_cast<uint64_t>(y1 - y0), out);
  }
}

}  // namespace

TSize FittedSize(TSize size, int limit) {
  if (size.Width <= limit && size.Height <= limit) return size;
  const int64_t longer = std::max(size.Width, size.Height);
  // For example, 4000x3000 with limit 1000 gives 1000x750.
  const auto scaled = [&](int side) { return std::max(1, static_cast<int>(int64_t{side} * limit / longer)); };
  return {scaled(size.Width), scaled(size.Height)};
}

std::unique_ptr<TBitmap> ShrinkToFit(const TBitmap& source, int limit) {
  std::unique_ptr<TBitmap> straight = source.CloneAs(FormatA8R8G8B8(), TBitmapClass::Direct);
  const TSize size = FittedSize({source.Width(), source.Height()}, limit);
  if (size == TSize{source.Width(), source.Height()}) return straight;
  auto target = std::make_unique<TDirectBitmap>(size.Width, size.Height, FormatA8R8G8B8());
  for (int ty = 0; ty < size.Height; ++ty) {
    int y0 = 0, y1 = 0;
    Span(ty, size.Height, source.Height(), y0, y1);
    ShrinkRow(*straight, y0, y1, *target, ty);
  }
  return target;
}

}  // namespace zel
