// A picture that a frame of video is copied into. The drawer owns one per
// pool entry (its texture); it says which layout it wants, hands out the
// rows of each plane to fill, and is told when a plane and the whole frame
// are done. This class keeps the planes in memory; a drawer that uploads
// them elsewhere overrides PlaneFilled and Done.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "video/monitor.h"

namespace zel {

// The planes, numbered as the drawer's shaders know them.
enum class TYUVPlane : uint8_t { Y = 0, U = 1, V = 2, Grey = 3, Rgba = 4 };
constexpr int kYUVPlaneCount = 5;

// What the image wants a frame turned into.
enum class TYUVLayout : uint8_t {
  Luma,    // the Y plane only
  Rgba,    // 32-bit pixels, bytes B, G, R, A
  Grey16,  // 16-bit 5-6-5 grey from the luma
  Yuv,     // Y at full size, U and V at half width and height
};

class TYUVImage : public TMonitor {
 public:
  TYUVImage(int32_t width, int32_t height, TYUVLayout layout);

  int32_t Width() const { return fWidth; }
  int32_t Height() const { return fHeight; }
  TYUVLayout Layout() const { return fLayout; }
  // The bytes of one row and the number of rows of a plane in this image.
  int32_t PlaneRowBytes(TYUVPlane plane) const;
  int32_t PlaneRowCount(TYUVPlane plane) const;

  // The row table of a plane: empty when this image has no such plane.
  virtual std::span<uint8_t* const> PlaneRows(TYUVPlane plane);
  // A plane was filled; then the whole frame.
  virtual void PlaneFilled(TYUVPlane plane) { (void)plane; }
  virtual void Done() { fFramesDone.fetch_add(1, std::memory_order_acq_rel); }
  // How many frames were copied in: tells a reader that new content came.
  int32_t FramesDone() const { return fFramesDone.load(std::memory_order_acquire); }

  // The content is not valid (never filled, or lost by the drawer).
  bool Stale() const { return fStale.load(std::memory_order_acquire); }
  void SetStale(bool stale) { fStale.store(stale, std::memory_order_release); }

  // Who is told when the image loses its content (its extractor).
  using TContentLostHandler = std::function<void(TYUVImage& image)>;
  void SetContentLostHandler(TContentLostHandler handler);
  // The drawer lost the content (its device was reset): the image turns
  // stale and its extractor is told, to decode the frame again.
  void ContentLost();

 private:
  struct TPlane {
    std::vector<uint8_t> Pixels;
    std::vector<uint8_t*> Rows;
  };

  bool HasPlane(TYUVPlane plane) const;

  int32_t fWidth;
  int32_t fHeight;
  TYUVLayout fLayout;
  TPlane fPlanes[kYUVPlaneCount];
  std::atomic<bool> fStale{true};
  std::atomic<int32_t> fFramesDone{0};
  std::mutex fHandlerLock;
  TContentLostHandler fContentLost;
};

}  // namespace zel
