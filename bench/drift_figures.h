// From the clicks' onsets and the show clock's log to the figures of the
// sound-drift benchmark: each onset's show time less the start of its
// slide, the least-squares slope of that deviation against show time, and
// the largest deviation.
#pragma once

#include <cstdint>
#include <vector>

namespace zel::drift_bench {

// The show clock as the player read it, at rising device times.
class TShowClockLog {
 public:
  void Add(double deviceMs, double showMs) { fPoints.push_back({deviceMs, showMs}); }
  // The show time at a device time: linear between the two readings
  // around it (the clock moves with the device between two readings, or
  // stands); the nearest reading outside them.
  double ShowTimeAt(double deviceMs) const;
  bool Empty() const { return fPoints.empty(); }

 private:
  struct TPoint {
    double Device, Show;
  };
  std::vector<TPoint> fPoints;
};

struct TDriftFigures {
  int64_t Clicks = 0;
  double SlopeMsPerHour = 0;
  double LargestMs = 0;  // the largest |deviation|
  double MeanMs = 0;     // the deviation common to all clicks
};

// onsetFrames are output frames (frame i sounds at i / 44.1 ms); each
// belongs to the slide whose start is nearest its show time.
TDriftFigures FitDrift(const std::vector<int64_t>& onsetFrames, const TShowClockLog& clock, double slideMs);

}  // namespace zel::drift_bench
