/*
 * Turns a bitmap or a picture file into a document picture. Bitmaps are copied to 32-bit ARGB,
 * halved until both sides fit kMaxPrintSide and flattened over white into RGB bytes. A JPEG file
 * within the limit passes as its own bytes. Any other file is decoded, and its first mip level
 * takes the bitmap path.
 */
#include "player/print_picture.h"

#include <memory>
#include <span>
#include <string_view>

#include "core/log.h"
#include "core/streams.h"
#include "imaging/bitmap_store.h"
#include "imaging/image_loader.h"
#include "imaging/pixel_format.h"
#include "player/picture_callback.h"

namespace zel {

namespace {

// Straight alpha over white, as the picture would look on paper.
uint8_t OverWhite(uint32_t pixel, int shift) {
  const uint32_t alpha = pixel >> 24;
  const uint32_t channel = (pixel >> shift) & 0xFF;
  // Rounded division: alpha 255 keeps the channel, alpha 0 gives 255, and channel 0 at alpha 128
  // gives (0 + 32385 + 127) / 255 = 127.
  return static_cast<uint8_t>((channel * alpha + 255 * (255 - alpha) + 127) / 255);
}

std::optional<TPdfPicture> RgbOf(const TBitmap& bitmap) {
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(bitmap.Width()) * static_cast<size_t>(bitmap.Height()) * 3);
  std::vector<uint32_t> row(static_cast<size_t>(bitmap.Width()));
  for (int y = 0; y < bitmap.Height(); ++y) {
    bitmap.GetPixels32(0, y, row, 0, bitmap.Width());
    for (const uint32_t pixel : row) {
      rgb.push_back(OverWhite(pixel, 16));
      rgb.push_back(OverWhite(pixel, 8));
      rgb.push_back(OverWhite(pixel, 0));
    }
  }
  return PdfRgbPicture(bitmap.Width(), bitmap.Height(), std::move(rgb));
}

}  // namespace

std::optional<TPdfPicture> PrintPictureFromBitmap(const TBitmap& bitmap) {
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0) return std::nullopt;
  // The A8R8G8B8 copy puts alpha in the top byte and red, green and blue at the shifts 16, 8 and 0
  // that RgbOf reads.
  std::unique_ptr<TBitmap> copy = bitmap.CloneAs(FormatA8R8G8B8(), TBitmapClass::Direct);
  // Both sides halve together, so 20000x5000 becomes 10000x2500 and then 5000x1250, keeping the
  // aspect.
  while (copy->Width() > kMaxPrintSide || copy->Height() > kMaxPrintSide)
    copy = HalveBitmap(*copy, TBitmapClass::Direct, {});
  return RgbOf(*copy);
}

std::optional<TPdfPicture> PrintPictureFromFile(std::vector<uint8_t> bytes, const TString& name) {
  if (IsJpegName(name)) {
    std::optional<TPdfPicture> jpeg = PdfJpegPicture(bytes);
    // A JPEG over the limit, or one PdfJpegPicture rejects, falls through to decoding and halving.
    if (jpeg && jpeg->width <= kMaxPrintSide && jpeg->height <= kMaxPrintSide) return jpeg;
  }
  TStringStream stream(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  try {
    const std::unique_ptr<TImage> image = LoadImage(stream, name);
    if (!image) return std::nullopt;
    const TBitmap* bitmap = image->GetMipLevel(0);
    return bitmap ? PrintPictureFromBitmap(*bitmap) : std::nullopt;
  } catch (const std::exception& e) {
    Log().Write(std::string("Print: the picture cannot be read: ") + e.what());
    return std::nullopt;
  }
}

}  // namespace zel
