// The YUV frame reader on GL: the back buffer is copied into a texture, a
// shader pass writes the three planes into one single-channel target
// (width x 1.5 height: the Y rows, then the U and the V plane each packed
// into rows of the full width) and glReadPixels sends it into one of a few
// pixel buffer objects, mapped only when the frame is taken.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "render/yuv_frame_reader.h"

namespace zel {

class T3DRendererGL;
class TDevStore;

class TYuvFrameReaderGL final : public TYuvFrameReader {
 public:
  // The frame is the back buffer's drawing area, width x height (even).
  TYuvFrameReaderGL(T3DRendererGL& renderer, int32_t width, int32_t height, int depth);
  ~TYuvFrameReaderGL() override;

  int Depth() const override { return static_cast<int>(fBuffers.size()); }
  bool Queue() override;
  int Pending() const override { return static_cast<int>(fPending.size()); }
  bool TakeOldest(uint8_t* planes) override;

 private:
  struct TBuffer {
    GLuint pixels = 0;
    GLsync fence = nullptr;
  };
  bool Make(TDevStore& store);
  bool Convert(TDevStore& store);
  void Free(TDevStore& store);

  T3DRendererGL& fRenderer;
  int32_t fWidth, fHeight;
  bool fMade = false, fFailed = false;
  GLuint fProgram = 0, fVertexArray = 0, fSource = 0, fTarget = 0, fFramebuffer = 0;
  GLint fSourceSizeLocation = -1;
  std::vector<TBuffer> fBuffers;
  std::deque<size_t> fPending;  // buffers under way, oldest first
  size_t fNext = 0;
};

}  // namespace zel
