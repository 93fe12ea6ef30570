// WebP pictures through libwebp: lossy (VP8) and lossless (VP8L) stills,
// with or without alpha. The header is read when the picture is loaded; the
// levels 0 to 3 are decoded by the library at full, half, quarter and
// eighth size (its scaler works while decoding), so a large photo shown
// small is never decoded at full size. An animated WebP gives its first
// frame's picture only when libwebp decodes it as a still; otherwise it is
// declined. A picture is "R8G8B8", or "A8R8G8B8" when it carries alpha.
// Chroma is upsampled as FFmpeg's decoder does it (by repetition), so the
// pixels match what FFmpeg gives for the same file.
#pragma once

#include <vector>

#include "imaging/image_loader.h"

namespace zel {

class TWebpBitmapStore : public TSysBitmapStore {
 public:
  // Keeps the file's bytes for the levels asked later; width and height
  // are the file's, the store reports them turned by the orientation.
  TWebpBitmapStore(TString name, int width, int height, bool alpha, std::vector<uint8_t> file, int orientation);

 protected:
  // EImageError when the data cannot be decoded.
  std::unique_ptr<TBitmap> ReadNativeLevel(int level) override;

 private:
  int fFileWidth;
  int fFileHeight;
  bool fAlpha;
  std::vector<uint8_t> fFile;
};

TRef<TBitmapStore> LoadWebpPicture(TStream& stream, const TString& name, const TLoadParams& params);

// Whether the bytes begin as a WebP file ("RIFF", size, "WEBP").
bool LooksLikeWebp(const uint8_t* data, size_t size);

}  // namespace zel
