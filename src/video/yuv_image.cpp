/*
 * Allocates each plane the layout has as one zeroed buffer, with a table of row pointers into it,
 * sized by PlaneRowBytes and PlaneRowCount. Planes the layout lacks stay empty, so PlaneRows hands
 * out an empty table for them. The content-lost handler sits behind its own mutex. ContentLost
 * marks the image stale and then calls a copy of the handler outside that mutex.
 */
#include "video/yuv_image.h"

#include <algorithm>

namespace zel {

TYUVImage::TYUVImage(int32_t width, int32_t height, TYUVLayout layout)
    : fWidth(std::max(width, 0)), fHeight(std::max(height, 0)), fLayout(layout) {
  for (int number = 0; number < kYUVPlaneCount; ++number) {
    const auto plane = static_cast<TYUVPlane>(number);
    if (!HasPlane(plane)) continue;
    TPlane& memory = fPlanes[number];
    const size_t rowBytes = static_cast<size_t>(PlaneRowBytes(plane));
    const size_t rows = static_cast<size_t>(PlaneRowCount(plane));
    memory.Pixels.assign(rowBytes * rows, 0);
    memory.Rows.resize(rows);
    // Pixels is sized only here, so these pointers stay valid for the image's life.
    for (size_t row = 0; row < rows; ++row) memory.Rows[row] = memory.Pixels.data() + row * rowBytes;
  }
}

bool TYUVImage::HasPlane(TYUVPlane plane) const {
  switch (fLayout) {
    case TYUVLayout::Luma: return plane == TYUVPlane::Y;
    case TYUVLayout::Rgba: return plane == TYUVPlane::Rgba;
    case TYUVLayout::Grey16: return plane == TYUVPlane::Grey;
    case TYUVLayout::Yuv: return plane == TYUVPlane::Y || plane == TYUVPlane::U || plane == TYUVPlane::V;
  }
  return false;
}

int32_t TYUVImage::PlaneRowBytes(TYUVPlane plane) const {
  switch (plane) {
    case TYUVPlane::Y: return fWidth;
    // Chroma covers an odd last column and row too.
    case TYUVPlane::U:
    // For width 5, chroma rows are 3 bytes, and for height 5 there are 3 chroma rows.
    case TYUVPlane::V: return (fWidth + 1) / 2;
    // Two bytes per pixel.
    case TYUVPlane::Grey: return fWidth * 2;
    case TYUVPlane::Rgba: return fWidth * 4;
  }
  return 0;
}

int32_t TYUVImage::PlaneRowCount(TYUVPlane plane) const {
  return plane == TYUVPlane::U || plane == TYUVPlane::V ? (fHeight + 1) / 2 : fHeight;
}

std::span<uint8_t* const> TYUVImage::PlaneRows(TYUVPlane plane) {
  const auto number = static_cast<size_t>(plane);
  // Guards against a value cast into TYUVPlane that lies outside the five planes.
  if (number >= kYUVPlaneCount) return {};
  return fPlanes[number].Rows;
}

void TYUVImage::SetContentLostHandler(TContentLostHandler handler) {
  std::lock_guard lock(fHandlerLock);
  fContentLost = std::move(handler);
}

void TYUVImage::ContentLost() {
  // The image turns stale before the handler runs. GiveBack therefore still sees the flag for an
  // entry that was out of the pool, where ImageLost cannot reach it.
  SetStale(true);
  TContentLostHandler handler;
  {
    std::lock_guard lock(fHandlerLock);
    // A copy is called, so clearing or replacing the handler meanwhile cannot destroy it mid-call,
    // and fHandlerLock is not held during the call.
    handler = fContentLost;
  }
  if (handler) handler(*this);
}

}  // namespace zel
