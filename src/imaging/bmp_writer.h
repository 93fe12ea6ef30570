// Writes a bitmap as an uncompressed BMP file: 24 bits per pixel for an
// opaque picture, 32 (blue, green, red, alpha) for one that carries alpha,
// so that a transparent picture keeps its transparency where a reader
// honours it.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/bitmap.h"

namespace zel {

std::vector<uint8_t> EncodeBmp(const TBitmap& bitmap);

}  // namespace zel
