// A slide's picture made ready for the printed document: a main picture
// that is a JPEG file goes in as its own bytes, so the printer gets the
// photograph itself; any other picture goes in as RGB rows, transparent
// parts over the paper's white. Pictures larger than the print system
// handles well are halved until they fit.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/strings.h"
#include "imaging/bitmap.h"
#include "imaging/pdf_writer.h"

namespace zel {

// The longest side, in pixels, that goes into a document.
inline constexpr int kMaxPrintSide = 8192;

// Nothing for a bitmap without pixels.
std::optional<TPdfPicture> PrintPictureFromBitmap(const TBitmap& bitmap);

// A picture file by its name: a JPEG (".jpg", ".jpeg", ".jpe", ".jfif")
// within the size limit as it is, else decoded. Nothing when it cannot be
// read.
std::optional<TPdfPicture> PrintPictureFromFile(std::vector<uint8_t> bytes, const TString& name);

}  // namespace zel
