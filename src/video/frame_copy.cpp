/*
 * Copies a decoded picture into a video image's planes, one function per layout. CopyPlane does
 * the row copies for luma, RGBA and YUV, while CopyGrey writes each luma byte through the grey
 * table as a 2-byte pixel. Every copy is clipped to the smaller of the image and the picture in
 * rows and bytes. A plane is reported with PlaneFilled only once its rows are in.
 */
#include "video/frame_copy.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log.h"

namespace zel {

namespace {

// Rows of one plane: the image's rows, as far as the picture has them,
// each as many bytes as both have.
bool CopyPlane(const TMediaFrameBuffer& picture, int pictureRows, int pictureRowBytes, int sourcePlane,
               TYUVImage& image, TYUVPlane plane) {
  const std::span<uint8_t* const> rows = image.PlaneRows(plane);
  const uint8_t* source = picture.Planes[static_cast<size_t>(sourcePlane)];
  if (rows.empty() || !source) return false;
  const int32_t stride = picture.Strides[static_cast<size_t>(sourcePlane)];
  // Copying only the bytes and rows both have keeps either buffer from being overrun: an image row
  // of 640 bytes and a picture row of 720 copy 640.
  const size_t bytes = static_cast<size_t>(std::min(image.PlaneRowBytes(plane), pictureRowBytes));
  const int count = std::min(static_cast<int>(rows.size()), pictureRows);
  for (int row = 0; row < count; ++row) {
    // The picture's rows may be padded, so each is found by its stride, not by the copied width.
    std::memcpy(rows[static_cast<size_t>(row)], source + static_cast<ptrdiff_t>(row) * stride, bytes);
  }
  image.PlaneFilled(plane);
  return true;
}

}  // namespace

TGreyTable MakeGreyTable() {
  TGreyTable table{};
  for (int i = 0; i < 256; ++i) {
    const int e = static_cast<int>(std::trunc(i * 0.8588235294117647 + 16));
    // e / 8 fills the two 5-bit fields (bit 11 and bit 0) and e / 4 the 6-bit field at bit 5: for
    // i = 0, e = 16 gives 2 * 2048 + 4 * 32 + 2 = 4226.
    table[static_cast<size_t>(i)] = static_cast<uint16_t>((e / 8) * 2048 + (e / 4) * 32 + (e / 8));
  }
  return table;
}

bool CopyLuma(const TMediaFrameBuffer& picture, TYUVImage& image) {
  if (CopyPlane(picture, picture.Height, picture.Width, 0, image, TYUVPlane::Y)) return true;
  Log().Write("Y data not found");
  return false;
}

bool CopyRgba(const TMediaFrameBuffer& picture, TYUVImage& image) {
  // Each RGBA pixel is 4 bytes, so a row holds Width * 4.
  if (CopyPlane(picture, picture.Height, picture.Width * 4, 0, image, TYUVPlane::Rgba)) return true;
  Log().Write("RGBA data not found");
  return false;
}

bool CopyGrey(const TMediaFrameBuffer& picture, const TGreyTable& grey, TYUVImage& image) {
  const std::span<uint8_t* const> rows = image.PlaneRows(TYUVPlane::Grey);
  if (rows.empty() || !picture.Planes[0]) {
    Log().Write("Y data not found");
    return false;
  }
  const int width = std::min(image.Width(), picture.Width);
  const int count = std::min(static_cast<int>(rows.size()), picture.Height);
  for (int row = 0; row < count; ++row) {
    const uint8_t* luma = picture.Planes[0] + static_cast<ptrdiff_t>(row) * picture.Strides[0];
    uint8_t* target = rows[static_cast<size_t>(row)];
    for (int x = 0; x < width; ++x) {
      const uint16_t value = grey[luma[x]];
      // memcpy stores the pixel whatever the target's alignment, in the machine's byte order.
      std::memcpy(target + static_cast<ptrdiff_t>(x) * 2, &value, 2);
    }
  }
  image.PlaneFilled(TYUVPlane::Grey);
  return true;
}

// Chroma rows cover the picture's odd last row and column too, so no row
// of the image is left as it was.
bool CopyYuv(const TMediaFrameBuffer& picture, TYUVImage& image) {
  // A height of 5 gives 3 chroma rows, so the odd last row still has chroma.
  const int chromaRows = (picture.Height + 1) / 2;
  const int chromaBytes = (picture.Width + 1) / 2;
  const bool complete = !image.PlaneRows(TYUVPlane::U).empty() && !image.PlaneRows(TYUVPlane::V).empty() &&
                        picture.Planes[1] && picture.Planes[2];
  if (!complete || !CopyPlane(picture, picture.Height, picture.Width, 0, image, TYUVPlane::Y)) {
    Log().Write("YUV data not found");
    return false;
  }
  // The check on complete already covered what CopyPlane tests, so these results need no check.
  CopyPlane(picture, chromaRows, chromaBytes, 1, image, TYUVPlane::U);
  CopyPlane(picture, chromaRows, chromaBytes, 2, image, TYUVPlane::V);
  return true;
}

}  // namespace zel
