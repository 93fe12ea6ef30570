/*
 * Turns a YUV video image into device textures according to its layout. Shader playback gets one
 * luminance texture per Y, U and V plane; without shaders the three planes are converted on the
 * CPU into one RGBA texture. Luma, RGBA and 16-bit grey images get a single plane texture. T3DYUV
 * owns the textures, and its Refresh uploads them when the image's frame counter has moved.
 */
#include "render/video_planes.h"

#include <algorithm>
#include <cstring>

namespace zel {

namespace {

int BytesPerPixel(uint8_t kind) {
  if (kind == kTexKindLuminance) return 1;
  if (kind == kTexKindRgb565) return 2;
  return 4;
}

// The plane's texture kind; none for a plane the image does not have.
uint8_t PlaneKind(TYUVPlane plane) {
  switch (plane) {
    case TYUVPlane::Y:
    case TYUVPlane::U:
    case TYUVPlane::V: return kTexKindLuminance;
    case TYUVPlane::Grey: return kTexKindRgb565;
    case TYUVPlane::Rgba: return kTexKindPicture;
  }
  // Reached only for a value outside the listed planes.
  return kTexKindPicture;
}

// Derived from row bytes, so any row padding counts as width: 1280 bytes give 1280 pixels in a
// luminance plane but 320 in an RGBA plane.
int PlaneWidth(const TYUVImage& image, TYUVPlane plane) {
  return image.PlaneRowBytes(plane) / BytesPerPixel(PlaneKind(plane));
}

// Studio-range BT.601 to 8-bit RGB, in 16.16 fixed point.
uint8_t Clamp8(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

// U and V hold one sample per two pixels, hence x / 2. Adding 32768 before the shift rounds to
// nearest: black (Y 16, U and V 128) gives 0 on every channel, and Y 235 gives (219 * 76309 +
// 32768) >> 16 = 255.
void ConvertRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, uint8_t* bgra) {
  for (int x = 0; x < width; ++x) {
    const int luma = (y[x] - 16) * 76309;
    const int cb = u[x / 2] - 128, cr = v[x / 2] - 128;
    bgra[4 * x + 0] = Clamp8((luma + 132251 * cb + 32768) >> 16);
    bgra[4 * x + 1] = Clamp8((luma - 25624 * cb - 53280 * cr + 32768) >> 16);
    bgra[4 * x + 2] = Clamp8((luma + 104597 * cr + 32768) >> 16);
    bgra[4 * x + 3] = 255;
  }
}

}  // namespace

int PaddedPlaneExtent(int extent) {
  if (extent <= 0) return 0;
  // Adds one pixel when the device size for that extent is wider than it, leaving room for the
  // repeated edge row or column that FillLevel writes; an extent that already fills it stays as it
  // is.
  return extent < DeviceSizeFor(extent, extent).Width ? extent + 1 : extent;
}

// ---------------------------------------------------------------------------

TVideoPlaneTexture::TVideoPlaneTexture(T3DScreen* screen, TRef<TYUVImage> image, TYUVPlane plane, uint8_t kind)
    : TCustomTexture(screen, kind), fImage(std::move(image)), fPlane(plane) {
  SetSize(PaddedPlaneExtent(PlaneWidth(*fImage, plane)), PaddedPlaneExtent(fImage->PlaneRowCount(plane)));
}

void TVideoPlaneTexture::FillLevel(TBitmap& level) {
  const auto rows = fImage->PlaneRows(fPlane);
  const int pixel = BytesPerPixel(Kind());
  const int width = std::min(PlaneWidth(*fImage, fPlane), level.Width());
  const int height = std::min(static_cast<int>(rows.size()), level.Height());
  // An empty plane leaves the level as it is.
  if (width <= 0 || height <= 0) return;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(pixel);
  for (int y = 0; y < level.Height(); ++y) {
    // Rows below the frame repeat its last row.
    uint8_t* out = level.ScanLine(y);
    std::memcpy(out, rows[static_cast<size_t>(std::min(y, height - 1))], bytes);
    // Columns beyond it repeat its last column.
    for (int x = width; x < level.Width(); ++x) std::memcpy(out + x * pixel, out + (width - 1) * pixel, pixel);
  }
}

// ---------------------------------------------------------------------------

TConvertedVideoTexture::TConvertedVideoTexture(T3DScreen* screen, TRef<TYUVImage> image)
    : TCustomTexture(screen, kTexKindPicture), fImage(std::move(image)) {
  SetSize(fImage->Width(), fImage->Height());
}

void TConvertedVideoTexture::FillLevel(TBitmap& level) {
  const auto y = fImage->PlaneRows(TYUVPlane::Y);
  const auto u = fImage->PlaneRows(TYUVPlane::U);
  const auto v = fImage->PlaneRows(TYUVPlane::V);
  // Each chroma row also covers two luma rows, so twice the U plane's row count bounds the height.
  const int height = std::min({level.Height(), static_cast<int>(y.size()), static_cast<int>(u.size()) * 2});
  const int width = std::min(level.Width(), fImage->Width());
  for (int row = 0; row < height; ++row) {
    const size_t chroma = static_cast<size_t>(row / 2);
    ConvertRow(y[static_cast<size_t>(row)], u[chroma], v[chroma], width, level.ScanLine(row));
  }
}

// ---------------------------------------------------------------------------

T3DYUV::T3DYUV(T3DScreen* screen, TRef<TYUVImage> image, bool shaders) : fImage(std::move(image)) {
  switch (fImage->Layout()) {
    case TYUVLayout::Yuv:
      if (shaders) {
        fPath = TVideoPath::Yuv;
        for (const TYUVPlane plane : {TYUVPlane::Y, TYUVPlane::U, TYUVPlane::V}) {
          AddPlane(std::make_unique<TVideoPlaneTexture>(screen, fImage, plane, kTexKindLuminance));
        }
      } else {
        AddPlane(std::make_unique<TConvertedVideoTexture>(screen, fImage));
      }
      break;
    case TYUVLayout::Luma:
      fPath = TVideoPath::Mask;
      AddPlane(std::make_unique<TVideoPlaneTexture>(screen, fImage, TYUVPlane::Y, kTexKindLuminance));
      break;
    case TYUVLayout::Rgba:
      AddPlane(std::make_unique<TVideoPlaneTexture>(screen, fImage, TYUVPlane::Rgba, kTexKindPicture));
      break;
    case TYUVLayout::Grey16:
      AddPlane(std::make_unique<TVideoPlaneTexture>(screen, fImage, TYUVPlane::Grey, kTexKindRgb565));
      break;
  }
}

// fPlaneList views the owned textures in the same order, which is Y, U, V for shader playback.
void T3DYUV::AddPlane(std::unique_ptr<TCustomTexture> texture) {
  fPlaneList.push_back(texture.get());
  fPlanes.push_back(std::move(texture));
}

bool T3DYUV::Refresh() {
  const int32_t frames = fImage->FramesDone();
  bool fresh = false;
  for (const auto& plane : fPlanes) {
    const bool had = plane->DeviceTexture() != nullptr;
    // A new device texture is filled as it is made.
    if (!plane->GetTexture()) return false;
    if (!had) {
      fresh = true;
    } else if (frames != fUploadedFrames) {
      plane->Upload();
      fresh = true;
    }
  }
  // Uploads counts the calls that made or refilled at least one plane.
  if (fresh) ++fUploads;
  fUploadedFrames = frames;
  return true;
}

}  // namespace zel
