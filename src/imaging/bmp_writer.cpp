/*
 * Turns a bitmap into BMP bytes: a 14-byte file header and a 40-byte info header, then rows from
 * the bottom up, each padded to 4 bytes and taken from a straight "A8R8G8B8" copy of the bitmap.
 */
#include "imaging/bmp_writer.h"

#include <memory>

namespace zel {

namespace {

constexpr uint32_t kHeadersSize = 14 + 40;

// Values go out little-endian.
void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

bool HasAlpha(const TBitmap& bitmap) {
  // Only these two formats are written with 32 bits per pixel.
  return bitmap.Format() == FormatA8R8G8B8() || bitmap.Format() == FormatA8r8g8b8();
}

void PutHeaders(std::vector<uint8_t>& out, const TBitmap& bitmap, uint32_t bits, uint32_t stride) {
  const uint32_t dataSize = stride * static_cast<uint32_t>(bitmap.Height());
  out.push_back('B');
  out.push_back('M');
  Put32(out, kHeadersSize + dataSize);
  Put32(out, 0);
  // The pixels follow the headers directly, with no palette between them.
  Put32(out, kHeadersSize);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(bitmap.Width()));
  // Positive: the rows are stored bottom-up, as every reader expects.
  Put32(out, static_cast<uint32_t>(bitmap.Height()));
  Put16(out, 1);
  Put16(out, bits);
  Put32(out, 0);  // no compression
  Put32(out, dataSize);
  Put32(out, 2835);  // 72 dots per inch
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
}

}  // namespace

std::vector<uint8_t> EncodeBmp(const TBitmap& bitmap) {
  const bool alpha = HasAlpha(bitmap);
  const uint32_t bits = alpha ? 32 : 24;
  const uint32_t width = static_cast<uint32_t>(bitmap.Width());
  // Rows pad to 4 bytes: 3 pixels at 24 bits give 9 bytes, rounded up to 12.
  const uint32_t stride = (width * bits / 8 + 3) & ~3u;
  std::vector<uint8_t> out;
  out.reserve(kHeadersSize + static_cast<size_t>(stride) * static_cast<size_t>(bitmap.Height()));
  PutHeaders(out, bitmap, bits, stride);
  // One conversion to straight "A8R8G8B8" (blue, green, red, alpha in
  // memory) instead of a conversion for each pixel.
  const std::unique_ptr<TBitmap> straight = bitmap.CloneAs(FormatA8R8G8B8(), TBitmapClass::Direct);
  for (int y = bitmap.Height() - 1; y >= 0; --y) {
    const size_t rowStart = out.size();
    const uint8_t* pixel = straight->ScanLine(y);
    // In 24-bit output each pixel's first three bytes, blue, green and red, are taken and its
    // alpha is dropped.
    for (uint32_t x = 0; x < width; ++x, pixel += 4) out.insert(out.end(), pixel, pixel + (alpha ? 4 : 3));
    // Zero bytes fill the row out to its stride.
    out.resize(rowStart + stride, 0);
  }
  return out;
}

}  // namespace zel
