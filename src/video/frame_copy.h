// Copying a decoded picture into a video image's planes, one function per
// layout. Each hands every filled plane back to the image; the caller says
// "done" once all are in.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "video/media_library.h"
#include "video/yuv_image.h"

namespace zel {

// Full-range grey 0..255 as video-range 5-6-5 pixels.
using TGreyTable = std::array<uint16_t, 256>;
TGreyTable MakeGreyTable();

// Each returns false, having logged the missing plane, when the picture or
// the image lacks a plane it needs.
bool CopyLuma(const TMediaFrameBuffer& picture, TYUVImage& image);
bool CopyGrey(const TMediaFrameBuffer& picture, const TGreyTable& grey, TYUVImage& image);
bool CopyYuv(const TMediaFrameBuffer& picture, TYUVImage& image);
// From a 32-bit picture (bytes B, G, R, A).
bool CopyRgba(const TMediaFrameBuffer& picture, TYUVImage& image);

}  // namespace zel
