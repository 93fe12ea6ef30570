// HEIF pictures through libheif: HEIC (HEVC) and AVIF (AV1) stills, the
// primary picture of the file, with the file's own turns, mirrors and crop
// applied as the format says (its EXIF orientation is not applied again).
// The header is read when the picture is loaded and the pixels on the
// first request for level 0 (smaller levels are halved from it). A picture
// is "R8G8B8", or "A8R8G8B8" when it carries alpha; pictures of more than
// 8 bits a channel are reduced to 8.
#pragma once

#include <vector>

#include "imaging/image_loader.h"

namespace zel {

class THeifBitmapStore : public TSysBitmapStore {
 public:
  // Keeps the file's bytes until level 0 has been read; width and height
  // are the primary picture's, after its own transformations.
  THeifBitmapStore(TString name, int width, int height, bool alpha, std::vector<uint8_t> file, int orientation);

 protected:
  // EImageError when the data cannot be decoded.
  std::unique_ptr<TBitmap> ReadNativeLevel(int level) override;

 private:
  int fFileWidth;
  int fFileHeight;
  bool fAlpha;
  std::vector<uint8_t> fFile;
};

TRef<TBitmapStore> LoadHeifPicture(TStream& stream, const TString& name, const TLoadParams& params);

// Whether the bytes begin as a HEIF file libheif reads (an "ftyp" box with
// a HEIF or AVIF brand).
bool LooksLikeHeif(const uint8_t* data, size_t size);

// The EXIF block of the file's primary picture, as "Exif\0\0" followed by
// the TIFF structure, or nothing. Never throws.
std::vector<uint8_t> HeifExifBlock(const uint8_t* data, size_t size);

}  // namespace zel
