/*
 * Computes a video object's framing. The frame is cropped and bordered as a picture by
 * FramePicture. The width of the shown part is then stretched by the display-aspect pixel scale,
 * and the border is added, to give the object's size in whole pixels.
 */
#include "show/video_framing.h"

#include <cmath>
#include <limits>

namespace zel {
namespace {

int32_t RoundedSize(double value) {
  // The negated test also turns NaN into 0. Values at or above the int32 maximum are clamped
  // instead of overflowing the cast. Example: 319.5 rounds to 320.
  if (!(value > 0)) return 0;
  const double limit = std::numeric_limits<int32_t>::max();
  return value >= limit ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(std::llround(value));
}

}  // namespace

double HorizontalPixelScale(int32_t width, int32_t height, TVideoDisplayAspect aspect) {
  // Without a size there is no ratio to widen to.
  if (width <= 0 || height <= 0) return 1;
  switch (aspect) {
    // Example: a 720x576 frame at 4:3 gives 576 x 4/3 / 720 ≈ 1.067, so each pixel is shown about
    // 6.7% wider.
    case TVideoDisplayAspect::Standard: return height * (4.0 / 3.0) / width;
    case TVideoDisplayAspect::Wide: return height * (16.0 / 9.0) / width;
    case TVideoDisplayAspect::Unknown: break;
  }
  return 1;
}

TVideoFraming FrameVideo(int32_t width, int32_t height, TVideoDisplayAspect aspect, const TBorderParams& border) {
  const TPictureFraming picture = FramePicture(width, height, border, TImageAnimationParams{});
  TVideoFraming framing;
  framing.source = picture.source;
  framing.border = picture.border;
  framing.pixelScale = HorizontalPixelScale(width, height, aspect);
  const double shownWidth = static_cast<double>(picture.source.right) - picture.source.left;
  const double shownHeight = static_cast<double>(picture.source.bottom) - picture.source.top;
  // The border is added after scaling, so it is equally thick on both axes. Example: 720 shown
  // pixels at scale 1.067 with a border of 5 give 768 + 10 = 778.
  framing.width = RoundedSize(shownWidth * framing.pixelScale + 2.0 * picture.border);
  framing.height = RoundedSize(shownHeight + 2.0 * picture.border);
  return framing;
}

}  // namespace zel
