/*
 * Turns click onsets into drift figures. Each onset frame becomes device milliseconds, then show
 * time through the clock log's interpolation. It is then compared with the nearest multiple of the
 * slide length. The deviations give the largest absolute value, a mean, and a least-squares slope
 * over show time in milliseconds per hour.
 */
#include "drift_figures.h"

#include <algorithm>
#include <cmath>

namespace zel::drift_bench {

namespace {

constexpr double kFramesPerMs = 44.1;
constexpr double kHourMs = 3600.0 * 1000;

}  // namespace

double TShowClockLog::ShowTimeAt(double deviceMs) const {
  if (fPoints.empty()) return 0;
  // Needs readings sorted by device time; finds the first reading at or after deviceMs.
  const auto after = std::lower_bound(fPoints.begin(), fPoints.end(), deviceMs,
                                      [](const TPoint& p, double ms) { return p.Device < ms; });
  if (after == fPoints.begin()) return after->Show;
  if (after == fPoints.end()) return fPoints.back().Show;
  const TPoint& before = *(after - 1);
  const double span = after->Device - before.Device;
  // Two readings at one device time would divide by zero, so the later reading wins.
  if (span <= 0) return after->Show;
  return before.Show + (after->Show - before.Show) * (deviceMs - before.Device) / span;
}

TDriftFigures FitDrift(const std::vector<int64_t>& onsetFrames, const TShowClockLog& clock, double slideMs) {
  TDriftFigures figures;
  std::vector<double> times, deviations;
  for (const int64_t frame : onsetFrames) {
    const double show = clock.ShowTimeAt(static_cast<double>(frame) / kFramesPerMs);
    // With slideMs 5000, show 10030 rounds to two slides and deviates +30; show 9980 deviates −20.
    const double deviation = show - std::round(show / slideMs) * slideMs;
    times.push_back(show);
    deviations.push_back(deviation);
    figures.LargestMs = std::max(figures.LargestMs, std::abs(deviation));
  }
  figures.Clicks = static_cast<int64_t>(times.size());
  if (times.empty()) return figures;
  const auto n = static_cast<double>(times.size());
  double meanT = 0;
  for (size_t i = 0; i < times.size(); ++i) {
    meanT += times[i] / n;
    figures.MeanMs += deviations[i] / n;
  }
  // About the means: the show times' squares reach 10^13, and uncentred
  // sums would lose the digits a slope of a millisecond an hour lives in.
  double varT = 0, covTD = 0;
  for (size_t i = 0; i < times.size(); ++i) {
    varT += (times[i] - meanT) * (times[i] - meanT);
    covTD += (times[i] - meanT) * (deviations[i] - figures.MeanMs);
  }
  // All clicks at one show time leave varT zero and the slope 0.
  if (varT > 0) figures.SlopeMsPerHour = covTD / varT * kHourMs;
  return figures;
}

}  // namespace zel::drift_bench
