// Reading drawn frames back as YUV 4:2:0 for a video encoder: the device
// converts the frame (BT.709, limited range, each chroma sample the mean of
// its 2 x 2 pixels) and writes the three planes one after the other, Y then
// U then V, each row packed (width, then width / 2 bytes a row), 1.5 bytes
// a pixel in all. The read-back is started when a frame is queued and
// waited for only when it is taken, so the next frame can be drawn
// meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zel {

// The bytes of one frame's planes; width and height are even.
constexpr size_t Yuv420Bytes(int32_t width, int32_t height) {
  return static_cast<size_t>(width) * static_cast<size_t>(height) * 3 / 2;
}

class TYuvFrameReader {
 public:
  virtual ~TYuvFrameReader() = default;
  // How many frames may be under way at once; Queue fails past it.
  virtual int Depth() const = 0;
  // Converts the back buffer as drawn now and starts reading it back;
  // false when the device failed or Depth frames are under way.
  virtual bool Queue() = 0;
  // Frames queued and not yet taken.
  virtual int Pending() const = 0;
  // Waits for the oldest frame queued and copies its planes into planes
  // (Yuv420Bytes of them); false when none is pending or the device failed.
  virtual bool TakeOldest(uint8_t* planes) = 0;
};

}  // namespace zel
