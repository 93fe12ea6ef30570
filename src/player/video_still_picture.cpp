/*
 * Decodes a still picture into an RGBA video image. The decoders give a bitmap store; the first
 * mip level with both sides within kMaxStillPictureSide is taken in A8R8G8B8 format and copied row
 * by row. Any std::exception is logged and gives null, while EAbort passes through.
 */
#include "player/video_still_picture.h"

#include <cstring>

#include "core/exceptions.h"
#include "core/log.h"
#include "imaging/bitmap_store.h"
#include "imaging/pixel_format.h"
#include "package/picture_cache.h"

namespace zel {

namespace {

// The first resolution level whose sides are both within the limit.
int LevelWithin(int width, int height, int maxSide) {
  int level = 0;
  while (width > maxSide || height > maxSide) {
    // Sides are halved rounding up, as 8193 to 4097. 20000 by 10000 with a limit of 8192 takes one
    // step, to 10000 by 5000, giving level 1.
    width = (width + 1) / 2;
    height = (height + 1) / 2;
    ++level;
  }
  return level;
}

TRef<TYUVImage> RgbaCopy(const TBitmap& bitmap) {
  auto image = MakeRef<TYUVImage>(bitmap.Width(), bitmap.Height(), TYUVLayout::Rgba);
  const std::span<uint8_t* const> rows = image->PlaneRows(TYUVPlane::Rgba);
  const size_t rowBytes = static_cast<size_t>(bitmap.Width()) * 4;
  // Copied one row at a time with 4 bytes per pixel, keeping the byte order as it is.
  for (int y = 0; y < bitmap.Height(); ++y) std::memcpy(rows[static_cast<size_t>(y)], bitmap.ScanLine(y), rowBytes);
  image->PlaneFilled(TYUVPlane::Rgba);
  image->Done();
  image->SetStale(false);
  return image;
}

}  // namespace

TRef<TYUVImage> DecodeStillPicture(std::unique_ptr<TStream> stream, TStringView name) {
  // A missing stream gives null without logging.
  if (!stream) return nullptr;
  try {
    const TRef<TRefObj> decoded = DecodePicture(std::move(stream), name, 0);
    // Only a bitmap store with a positive size is accepted.
    auto* store = dynamic_cast<TBitmapStore*>(decoded.Get());
    if (!store || store->Width() <= 0 || store->Height() <= 0) return nullptr;
    const int level = LevelWithin(store->Width(), store->Height(), kMaxStillPictureSide);
    // "A8R8G8B8" pixels are little-endian words: bytes B, G, R, A.
    const TBitmap* bitmap = store->GetMipLevel(level, FormatA8R8G8B8());
    if (!bitmap || bitmap->Width() <= 0 || bitmap->Height() <= 0) return nullptr;
    return RgbaCopy(*bitmap);
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& error) {
    Log().Write("Video file " + StringToUtf8(name) + " cannot be read as a picture: " + error.what());
    return nullptr;
  }
}

}  // namespace zel
