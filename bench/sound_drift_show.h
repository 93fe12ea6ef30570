// The show the sound-drift benchmark plays: many slides of one length and
// one long main-list file in sync mode (no repeat) that plays across the
// whole show, pauses included: silence with a short click at every slide's
// start, loud from its first sample so that its onset in the output is its
// first loud frame. The file is 8,000-Hz mono 8-bit PCM, so that an hour of
// it is 28.8 MB; the mixer converts it to the device's 44.1 kHz.
#pragma once

#include <cstdint>
#include <string>

namespace zel::drift_bench {

struct TDriftShowShape {
  int32_t Slides = 360;
  int64_t SlideMs = 10000;
  int64_t ClickMs = 5;
  // The file's rate: a slide is a whole number of its samples, so every
  // click starts exactly on a sample.
  uint32_t Rate = 8000;
  // The click's level: a square wave of this amplitude about the 8-bit
  // silence of 128 (127 is full scale).
  uint8_t ClickLevel = 127;

  int64_t ShowMs() const { return int64_t{Slides} * SlideMs; }
};

// Writes clicks.wav (the whole show's length) and show.zel into folder
// (which exists) and returns the project's path.
std::string WriteDriftShow(const std::string& folder, const TDriftShowShape& shape);

}  // namespace zel::drift_bench
