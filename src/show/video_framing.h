// The framing of a video object: which part of the frame it shows and how
// large the object is, with the pixels widened to the file's display
// aspect.
#pragma once

#include <cstdint>

#include "show/picture_framing.h"
#include "show/video_frame_source.h"

namespace zel {

// How wide one frame pixel is shown: 1 for square pixels, height x 4/3 /
// width for a 4:3 display, height x 16/9 / width for 16:9.
double HorizontalPixelScale(int32_t width, int32_t height, TVideoDisplayAspect aspect);

struct TVideoFraming {
  TFloatRect source;  // the part of the frame shown, in frame pixels
  float border = 0;
  double pixelScale = 1;
  int32_t width = 0, height = 0;  // the object's size
};

// The frame is framed as a picture (aspect, border, crop); the object is
// the shown part widened by the pixel scale, with the border on each side.
TVideoFraming FrameVideo(int32_t width, int32_t height, TVideoDisplayAspect aspect, const TBorderParams& border);

}  // namespace zel
