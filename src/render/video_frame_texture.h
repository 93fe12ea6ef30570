// A video frame as a picture texture: the RGBA plane of a video image,
// uploaded on the drawing thread whenever the decoder has copied a new
// frame into the image.
#pragma once

#include <cstdint>

#include "render/custom_texture.h"
#include "video/yuv_image.h"

namespace zel {

class TVideoFrameTexture : public TCustomTexture {
 public:
  TVideoFrameTexture(T3DScreen* screen, TRef<TYUVImage> image);

  // The device texture with the image's latest frame: uploaded again when
  // the decoder has filled the image since the last upload.
  T3DTexture* Refresh();
  // The frame's RGBA rows (bytes B, G, R, A) into the level.
  void FillLevel(TBitmap& level) override;
  TYUVImage& Image() const { return *fImage; }
  // How many uploads filled the texture.
  int32_t Uploads() const { return fUploads; }

 private:
  TRef<TYUVImage> fImage;
  int32_t fUploadedFrames = -1;
  int32_t fUploads = 0;
};

}  // namespace zel
