/*
 * Pure helpers for a clip: a codec's display name, the rate a clip plays at, and conversions
 * between show times and frame indexes. Each frame index is rounded to the nearest frame time, so
 * a frame owns the half frame on either side of its time.
 */
#include "video/video_params.h"

#include <cmath>
#include <limits>

namespace zel {

std::string VideoCodecName(TVideoCodec codec) {
  switch (codec) {
    case TVideoCodec::Mpeg2Video: return "MPEG2";
    case TVideoCodec::Mpeg4: return "MPEG4";
    case TVideoCodec::H264: return "H264";
    case TVideoCodec::Xvid: return "XVID";
    default: return "OTHER";
  }
}

double PlayingFrameRate(double stated, double streamAverage) {
  constexpr double kFallbackRate = 25;
  if (stated > 0 && std::isfinite(stated)) return stated;
  if (streamAverage > 0 && std::isfinite(streamAverage)) return streamAverage;
  return kFallbackRate;
}

int32_t FrameIndexAtTime(double ms, double frameRate, int32_t frameCount, bool loop) {
  // For example, 130 ms at 25 frames a second gives 3.25, which rounds to 3.
  const double exact = std::nearbyint(ms * frameRate / 1000.0);
  // NaN and negative times show the first frame; huge ones the largest index.
  int32_t index = 0;
  // The comparison is false for NaN, so NaN and negative times give index 0.
  if (exact > 0) {
    index = exact >= std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                         : static_cast<int32_t>(exact);
  }
  // A frameCount of 0 means unknown and leaves the index alone. With 100 frames, index 250 wraps
  // to 50 when looping, or stays at 99 otherwise.
  if (frameCount > 0 && index >= frameCount) index = loop ? index % frameCount : frameCount - 1;
  return index;
}

std::pair<double, double> FrameWindow(int32_t index, double frameRate) {
  // A zero, negative or NaN rate gives an empty window. Otherwise index 2 at 25 frames a second
  // gives 60 to 100 ms.
  if (!(frameRate > 0)) return {0, 0};
  return {(index - 0.5) * 1000.0 / frameRate, (index + 0.5) * 1000.0 / frameRate};
}

}  // namespace zel
