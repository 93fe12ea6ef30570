// How a video object maps the show clock to a time inside its video, and
// the limits its timing keeps against the video's length.
#pragma once

namespace zel {

// The values a video plays by: a clip's when the object shows one, else
// the object's own keys. All in ms.
struct TVideoTiming {
  double startOnSlide = 0;  // "StartZELTime": after the slide's start
  double startInVideo = 0;  // "StartVideoTime"
  double duration = 0;      // "Duration", in video time; 0 holds the first frame
  double speed = 1;         // "FPSMultiplier"
  bool operator==(const TVideoTiming&) const = default;
};

// The speed a "FPSMultiplier" value plays at: 0, a negative number or one
// that is not a number plays at 1, since the played span is the duration
// divided by the speed.
double PlayingSpeed(double fpsMultiplier);

// The video time at x ms after the slide's start. deltaTime1 is the
// object's "DeltaTime1"; clipShift is 0 for an inline video and, for a
// clip, this slide's start less the clip's base time (how long the clip
// has been running when this slide begins). Until the later of
// "DeltaTime1" and the start on the slide the first frame is held; then
// the video plays at its speed for duration / speed ms and holds its last
// frame.
double VideoTimeAt(const TVideoTiming& timing, double x, double deltaTime1, double clipShift);

// The timing kept inside a video of `length` ms: a duration outside
// 0 ... length becomes the length, a start inside the video outside that
// range becomes 0. A length that is not positive (not known yet) changes
// nothing.
TVideoTiming LimitedToLength(TVideoTiming timing, double length);

}  // namespace zel
