// A video image as the drawer draws it: the device textures of its planes
// (luminance Y, chroma U and V; or one RGBA, 16-bit grey or luminance
// plane), uploaded on the drawing thread whenever the decoder has copied a
// new frame into the image. The planes stay in the image's memory, so a
// lost device costs only an upload.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "render/custom_texture.h"
#include "video/yuv_image.h"

namespace zel {

// How the drawer draws an image.
enum class TVideoPath : uint8_t {
  Yuv,      // three planes converted by a pixel shader
  Mask,     // the luminance plane alone, as a mask
  Picture,  // one 32-bit or 16-bit picture plane
};

// The content extent of a plane texture: one column (row) wider than the
// frame when the device texture has room, filled with the last one, so
// that linear filtering at the frame's edge does not blend in what lies
// beyond it. A frame as wide as its device texture is clamped there.
int PaddedPlaneExtent(int extent);

// One plane of a video image as a texture.
class TVideoPlaneTexture : public TCustomTexture {
 public:
  TVideoPlaneTexture(T3DScreen* screen, TRef<TYUVImage> image, TYUVPlane plane, uint8_t kind);
  void FillLevel(TBitmap& level) override;

 private:
  TRef<TYUVImage> fImage;
  TYUVPlane fPlane;
};

// The Y, U and V planes of an image converted to one 32-bit picture on the
// CPU, for drawers without pixel shaders.
class TConvertedVideoTexture : public TCustomTexture {
 public:
  TConvertedVideoTexture(T3DScreen* screen, TRef<TYUVImage> image);
  void FillLevel(TBitmap& level) override;

 private:
  TRef<TYUVImage> fImage;
};

class T3DYUV {
 public:
  // With shaders a three-plane image is drawn from its planes; without, it
  // is converted to a picture.
  T3DYUV(T3DScreen* screen, TRef<TYUVImage> image, bool shaders);

  TYUVImage& Image() const { return *fImage; }
  TVideoPath Path() const { return fPath; }
  // The plane textures in sampler order.
  std::span<TCustomTexture* const> Planes() const { return fPlaneList; }
  // Makes the device textures and uploads the image's latest frame when
  // the decoder filled it since; false when a texture could not be had.
  bool Refresh();
  // How many frames were uploaded.
  int32_t Uploads() const { return fUploads; }

 private:
  void AddPlane(std::unique_ptr<TCustomTexture> texture);

  TRef<TYUVImage> fImage;
  TVideoPath fPath = TVideoPath::Picture;
  std::vector<std::unique_ptr<TCustomTexture>> fPlanes;
  std::vector<TCustomTexture*> fPlaneList;
  int32_t fUploadedFrames = -1;
  int32_t fUploads = 0;
};

}  // namespace zel
