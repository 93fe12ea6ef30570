// The show the sound-drift benchmark plays: many slides of one length, each
// but the first with the same sound comment (the old-form "Sound" and
// "SoundLength" keys): a short click, loud from its first frame so that its
// onset in the output is its first loud frame, then silence. No main
// music, no repeat.
#pragma once

#include <cstdint>
#include <string>

namespace zel::drift_bench {

struct TDriftShowShape {
  int32_t Slides = 360;
  int64_t SlideMs = 10000;
  int64_t ClickMs = 5;
  // The comment's file and length: the click, then silence. A comment
  // shorter than the player's end margin (10 ms) would be ended before or
  // as it starts.
  int64_t CommentMs = 1000;
  // The click's level: a square wave of this amplitude.
  int16_t ClickLevel = 30000;
};

// Writes click.wav and show.zel into folder (which exists) and returns the
// project's path.
std::string WriteDriftShow(const std::string& folder, const TDriftShowShape& shape);

}  // namespace zel::drift_bench
