// What a frame source reports about its clip, and the arithmetic of frame
// indexes and show times every user of a clip shares.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "video/media_library.h"

namespace zel {

struct TVideoParams {
  int32_t Width = 0;
  int32_t Height = 0;
  TDisplayAspect Aspect = TDisplayAspect::Unknown;
  bool Interlaced = false;
  bool BottomFieldFirst = false;  // meaningful when interlaced
  double FrameRate = 0;
  bool IsRGB = false;  // decoded pictures are 32-bit RGB
  int32_t FrameCount = 0;
  std::string CodecName;
};

// "MPEG2", "MPEG4", "H264", "XVID" or "OTHER".
std::string VideoCodecName(TVideoCodec codec);

// The frame rate a clip is played at: the stated one, else the stream's
// average, else 25 frames a second.
double PlayingFrameRate(double stated, double streamAverage);

// The frame shown at t ms: round(t x rate / 1000), at least 0; past the
// end the index wraps round when looping, else stays on the last frame.
int32_t FrameIndexAtTime(double ms, double frameRate, int32_t frameCount, bool loop);

// The times (ms) during which frame index is the one shown.
std::pair<double, double> FrameWindow(int32_t index, double frameRate);

}  // namespace zel
