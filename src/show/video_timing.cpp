#include "show/video_timing.h"

#include <algorithm>
#include <cmath>

namespace zel {

double PlayingSpeed(double fpsMultiplier) {
  return fpsMultiplier > 0 && std::isfinite(fpsMultiplier) ? fpsMultiplier : 1;
}

double VideoTimeAt(const TVideoTiming& timing, double x, double deltaTime1, double clipShift) {
  const double held = std::max(deltaTime1, timing.startOnSlide);
  if (!(x >= held)) return timing.startInVideo;
  const double speed = PlayingSpeed(timing.speed);
  const double playStart = timing.startOnSlide - clipShift;
  // A clip whose base slide comes after this one has not begun yet: it
  // stays at its first frame instead of showing what lies before it.
  const double played = std::max(0.0, std::min(x - playStart, timing.duration / speed));
  return timing.startInVideo + speed * played;
}

TVideoTiming LimitedToLength(TVideoTiming timing, double length) {
  if (!(length > 0)) return timing;
  auto inside = [length](double value) { return value >= 0 && value <= length; };
  if (!inside(timing.duration)) timing.duration = length;
  if (!inside(timing.startInVideo)) timing.startInVideo = 0;
  return timing;
}

}  // namespace zel
