#include "audio/volume_params.h"

#include <algorithm>
#include <limits>

#include "audio/composite_params.h"

namespace zel {

namespace {

// Bytes are counted in the output format; a step is a change per frame.
constexpr double kBytesPerFrame = static_cast<double>(kCompositeFrameBytes);
// Gains are written in thousandths; a step of g thousandths over n bytes
// is g / 1000 / (n / 4) per frame, that is g / (n * 250).
constexpr double kStepDivisor = 1000.0 / kBytesPerFrame;

}  // namespace

// ---------------------------------------------------------------------------
// TVolumeParams

void TVolumeParams::Compile(int64_t lengthMs) {
  fSegments.clear();
  fLastSegment = 0;
  if (Items.empty()) {
    // Nothing readable was given: the sound passes unchanged.
    fStartGain = fGain = 1.0;
    fFinished = true;
    fConstant = true;
    return;
  }
  std::vector<TVolumeItem> points = Items;
  TVolumeItem end = points.back();
  end.Time = static_cast<int32_t>(std::clamp<int64_t>(lengthMs, INT32_MIN, INT32_MAX));
  points.push_back(end);
  // Stable, so that of two points at one time the later stored one wins.
  std::stable_sort(points.begin(), points.end(),
                   [](const TVolumeItem& a, const TVolumeItem& b) { return a.Time < b.Time; });
  std::vector<TVolumeItem> unique;
  unique.reserve(points.size());
  for (const TVolumeItem& point : points) {
    if (!unique.empty() && unique.back().Time == point.Time) unique.pop_back();
    unique.push_back(point);
  }
  // Before the owner starts the first point given holds, not the earliest.
  fStartGain = Items.front().Value / 1000.0;
  fConstant = std::all_of(unique.begin(), unique.end(),
                          [&](const TVolumeItem& point) { return point.Value == unique.front().Value; });
  int64_t previousPos = 0;
  double previousGain = unique.front().Value;
  for (const TVolumeItem& point : unique) {
    TVolumeItem2 segment;
    segment.Position = CompositeBytePos(point.Time);
    segment.Target = point.Value / 1000.0;
    const double gain = point.Value;
    if (segment.Position == previousPos || gain == previousGain) {
      segment.Flat = true;
    } else {
      segment.Step = (gain - previousGain) / (static_cast<double>(segment.Position - previousPos) * kStepDivisor);
    }
    fSegments.push_back(segment);
    previousPos = segment.Position;
    previousGain = gain;
  }
  fSegments.back().IsLast = true;
  fGain = fStartGain;
  fFinished = false;
}

size_t TVolumeParams::SegmentAfter(int64_t x) {
  // Mostly the segment of the frame before, or the next one.
  const size_t n = fSegments.size();
  for (size_t i = fLastSegment; i < n && i <= fLastSegment + 1; ++i) {
    if (fSegments[i].Position > x && (i == 0 || fSegments[i - 1].Position <= x)) return fLastSegment = i;
  }
  const auto found = std::upper_bound(fSegments.begin(), fSegments.end(), x,
                                      [](int64_t pos, const TVolumeItem2& s) { return pos < s.Position; });
  const size_t i = static_cast<size_t>(found - fSegments.begin());
  if (i < n) fLastSegment = i;
  return i;
}

void TVolumeParams::SetPosition(int64_t x) {
  if (fSegments.empty()) return;  // unity for ever
  if (x < 0) {
    fGain = fStartGain;
    fFinished = false;
    return;
  }
  const size_t i = SegmentAfter(x);
  if (i == fSegments.size()) {
    fGain = 0;
    fFinished = true;
    return;
  }
  const TVolumeItem2& segment = fSegments[i];
  fGain = segment.Target - static_cast<double>(segment.Position - x) * segment.Step / kBytesPerFrame;
  fFinished = false;
}

void TVolumeParams::Advance(int64_t x) {
  if (fSegments.empty() || x < 0) return;
  const size_t i = SegmentAfter(x);
  if (i == fSegments.size()) {
    fFinished = fSegments.back().IsLast;
    return;
  }
  if (!fSegments[i].Flat) fGain += fSegments[i].Step;
}

// ---------------------------------------------------------------------------
// TVolumeParamsList

TVolumeParams& TVolumeParamsList::AddEnvelope() {
  Envelopes.push_back(std::make_unique<TVolumeParams>());
  return *Envelopes.back();
}

void TVolumeParamsList::Compile(int64_t lengthMs) {
  std::erase_if(Envelopes, [](const std::unique_ptr<TVolumeParams>& e) { return e->Automatic; });
  for (auto& envelope : Envelopes) envelope->Compile(lengthMs);
  if (AutoFades) {
    TVolumeParams& edges = AddEnvelope();
    edges.Automatic = true;
    const int32_t length = static_cast<int32_t>(std::clamp<int64_t>(lengthMs, 0, INT32_MAX));
    edges.Add(0, 0);
    if (length < kShortestAudibleMs) {
      // A peak at L / 2 = 0 would be dropped for the rise's start at the
      // same time, and the member would start at full gain: a click.
    } else if (length < 2 * kEdgeMs) {
      // Too short for two whole edges: up and down again, never a click.
      edges.Add(length / 2, 1000);
    } else {
      edges.Add(kEdgeMs, 1000);
      edges.Add(length - kEdgeMs, 1000);
    }
    edges.Add(length, 0);
    edges.Compile(lengthMs);
  }
  Classify();
  TakeConstants();
  Combine();
}

void TVolumeParamsList::Classify() {
  fConstants.clear();
  fMoving.clear();
  for (auto& envelope : Envelopes) {
    if (envelope->Segments().empty()) continue;
    (envelope->Constant() ? fConstants : fMoving).push_back(envelope.get());
  }
}

void TVolumeParamsList::SetPosition(int64_t x) {
  // Classified again each time (as cheap as setting them), so that the
  // list stays right when envelopes were added or dropped since compiling.
  Classify();
  for (auto& envelope : Envelopes) envelope->SetPosition(x);
  TakeConstants();
  Combine();
}

void TVolumeParamsList::Advance(int64_t x) {
  if (!fConstFinished && x >= 0 && x >= fConstNextEnd) {
    for (TVolumeParams* envelope : fConstants) envelope->Advance(x);
    TakeConstants();
  }
  for (TVolumeParams* envelope : fMoving) envelope->Advance(x);
  Combine();
}

void TVolumeParamsList::TakeConstants() {
  fConstGain = 1.0;
  fConstUnity = true;
  fConstFinished = true;
  fConstNextEnd = std::numeric_limits<int64_t>::max();
  for (const TVolumeParams* envelope : fConstants) {
    if (!envelope->IsUnity()) {
      fConstGain *= envelope->Gain();
      fConstUnity = false;
    }
    if (!envelope->Finished()) {
      fConstFinished = false;
      fConstNextEnd = std::min(fConstNextEnd, envelope->Segments().back().Position);
    }
  }
}

void TVolumeParamsList::Combine() {
  double gain = fConstGain;
  bool unity = fConstUnity;
  bool finished = fConstFinished;
  for (const TVolumeParams* envelope : fMoving) {
    if (!envelope->IsUnity()) {
      gain *= envelope->Gain();
      unity = false;
    }
    finished = finished && envelope->Finished();
  }
  fGain = gain;
  fAllUnity = unity;
  fFinished = finished;
}

}  // namespace zel
