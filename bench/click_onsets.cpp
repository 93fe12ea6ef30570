/*
 * Treats samples as stereo pairs: a frame is loud when either channel reaches the threshold, and a
 * loud frame after at least the required run of quiet frames records its index as an onset.
 */
#include "click_onsets.h"

#include <cstdlib>

namespace zel::drift_bench {

TWavFileWaveOutDevice::TFrameSink TClickOnsets::Sink() {
  return [this](const int16_t* samples, int64_t frames) { Take(samples, frames); };
}

void TClickOnsets::Take(const int16_t* samples, int64_t frames) {
  for (int64_t i = 0; i < frames; ++i, ++fFrame) {
    const bool loud = std::abs(samples[2 * i]) >= fThreshold || std::abs(samples[2 * i + 1]) >= fThreshold;
    if (!loud) {
      ++fQuietRun;
      continue;
    }
    if (fQuietRun >= fQuietNeeded) fOnsets.push_back(fFrame);
    fQuietRun = 0;
  }
}

}  // namespace zel::drift_bench
