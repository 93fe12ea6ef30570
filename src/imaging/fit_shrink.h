// Shrinks a picture whose side exceeds a limit so that both sides fit, the
// aspect kept: each target pixel is the average of the source pixels it
// covers, alpha-weighted so that transparent pixels lend no colour.
#pragma once

#include <memory>

#include "imaging/bitmap.h"

namespace zel {

// The size the picture gets: itself when both sides fit, else scaled down
// so that the longer side is the limit (no side below 1).
TSize FittedSize(TSize size, int limit);

// A new "A8R8G8B8" bitmap of FittedSize; a copy when it already fits.
std::unique_ptr<TBitmap> ShrinkToFit(const TBitmap& source, int limit);

}  // namespace zel
