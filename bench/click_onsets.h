// Finds clicks in sound as it is rendered, so that an hour of output need
// not be kept: a click's onset is its first frame louder than a threshold
// after a stretch of frames that were not.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/wav_file_device.h"

namespace zel::drift_bench {

class TClickOnsets {
 public:
  // threshold: the smallest |sample| that counts as sound; quietFrames:
  // how many quiet frames must come before a new onset.
  TClickOnsets(int32_t threshold, int64_t quietFrames) : fThreshold(threshold), fQuietNeeded(quietFrames) {}

  // A sink for the device that feeds this detector; it must not outlive it.
  TWavFileWaveOutDevice::TFrameSink Sink();
  // The output frames of the onsets found, in order.
  const std::vector<int64_t>& Frames() const { return fOnsets; }

 private:
  void Take(const int16_t* samples, int64_t frames);

  const int32_t fThreshold;
  const int64_t fQuietNeeded;
  int64_t fFrame = 0;
  // The first frame counts as following silence.
  int64_t fQuietRun = INT64_MAX / 2;
  std::vector<int64_t> fOnsets;
};

}  // namespace zel::drift_bench
