/*
 * Keeps a picture texture in step with a video image by comparing the image's completed-frame
 * counter with the one recorded at the last fill.
 */
#include "render/video_frame_texture.h"

#include <algorithm>
#include <cstring>

namespace zel {

TVideoFrameTexture::TVideoFrameTexture(T3DScreen* screen, TRef<TYUVImage> image)
    : TCustomTexture(screen, kTexKindPicture), fImage(std::move(image)) {
  SetSize(fImage->Width(), fImage->Height());
}

T3DTexture* TVideoFrameTexture::Refresh() {
  const int32_t frames = fImage->FramesDone();
  const bool had = DeviceTexture() != nullptr;
  // A new device texture is filled as it is made.
  T3DTexture* texture = GetTexture();
  // Only an existing texture is uploaded again; FillLevel records the counter, so a texture just
  // made already counts as current.
  if (texture && had && frames != fUploadedFrames) Upload();
  return texture;
}

void TVideoFrameTexture::FillLevel(TBitmap& level) {
  fUploadedFrames = fImage->FramesDone();
  ++fUploads;
  const auto rows = fImage->PlaneRows(TYUVPlane::Rgba);
  const int height = std::min(level.Height(), static_cast<int>(rows.size()));
  const size_t bytes = static_cast<size_t>(std::min(level.Width(), fImage->Width())) * 4;
  for (int y = 0; y < height; ++y) std::memcpy(level.ScanLine(y), rows[static_cast<size_t>(y)], bytes);
}

}  // namespace zel
