// Volume envelopes: the gain of a composite sound's member (or of the whole
// mix) over time, given as points and compiled into per-frame steps that the
// mixer follows frame by frame.
//
// Times are ms from the owner's start; gains are in thousandths (1000 leaves
// the sound unchanged). Positions are byte positions in the global output
// format (4 bytes a frame, see CompositeBytePos in composite_params.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zel {

// One point of an envelope.
struct TVolumeItem {
  int32_t Time = 0;   // ms from the owner's start
  int32_t Value = 0;  // gain in thousandths

  bool operator==(const TVolumeItem&) const = default;
};

// One compiled segment: the way from the previous point to this one.
struct TVolumeItem2 {
  int64_t Position = 0;  // byte position of the point, from the owner's start
  double Step = 0;       // gain change per frame on the way to this point
  bool IsLast = false;   // the final point
  double Target = 0;     // the point's gain (1.0 = unchanged)
  bool Flat = false;     // the gain does not change on the way here
};

// `TVolumeParams`: one envelope.
class TVolumeParams {
 public:
  // Gains inside this band count as unchanged sound.
  static constexpr double kUnityLow = 0.99;
  static constexpr double kUnityHigh = 1.01;

  void Add(int32_t time, int32_t value) { Items.push_back({time, value}); }

  // Builds the segments for an owner of lengthMs: the last point is
  // repeated at lengthMs, points are sorted, and of two at the same time
  // the later one wins. The starting gain (before the owner starts) is the
  // first point added, whatever its time. An envelope without points stays
  // at unity and counts as finished, so it never silences or prolongs its
  // owner.
  void Compile(int64_t lengthMs);
  // Sets the current gain for the byte position x (from the owner's start):
  // the starting gain before 0, on the segment that holds x, 0 past the
  // last point.
  void SetPosition(int64_t x);
  // One frame on at x: the gain follows its segment's step; past the last
  // point the envelope is finished and its gain stays.
  void Advance(int64_t x);

  double Gain() const { return fGain; }
  bool IsUnity() const { return fGain > kUnityLow && fGain < kUnityHigh; }
  bool Finished() const { return fFinished; }
  const std::vector<TVolumeItem2>& Segments() const { return fSegments; }
  // Compiled with points that all have one gain: advancing never changes
  // the gain, only whether the envelope is finished (past its last point).
  bool Constant() const { return fConstant; }

  // The points, in the order they were added.
  std::vector<TVolumeItem> Items;
  // Made by compilation (the edge fades); removed before the next one.
  bool Automatic = false;

 private:
  // The first segment whose position is above x, or Segments().size().
  size_t SegmentAfter(int64_t x);

  std::vector<TVolumeItem2> fSegments;
  double fStartGain = 1.0;
  double fGain = 1.0;
  bool fFinished = false;
  bool fConstant = false;
  size_t fLastSegment = 0;
};

// `TVolumeParamsList`: the envelopes of one owner (a member or the mix).
class TVolumeParamsList {
 public:
  // The edges added to every member: 10 ms in and out.
  static constexpr int32_t kEdgeMs = 10;
  // A member shorter than this has no room for a rise and a fall between
  // whole milliseconds: its edges keep it silent.
  static constexpr int32_t kShortestAudibleMs = 2;

  explicit TVolumeParamsList(bool autoFades = false) : AutoFades(autoFades) {}

  TVolumeParams& AddEnvelope();
  size_t Count() const { return Envelopes.size(); }
  TVolumeParams& operator[](size_t i) { return *Envelopes[i]; }
  const TVolumeParams& operator[](size_t i) const { return *Envelopes[i]; }

  // Drops the automatic envelopes of an earlier compilation, compiles each
  // envelope for lengthMs and, with AutoFades, adds the edge envelope
  // (0,0),(10,1000),(L-10,1000),(L,0); a length under 20 ms gets
  // (0,0),(L/2,1000),(L,0) so that short members do not click, and one
  // under kShortestAudibleMs gets (0,0),(L,0). Compile again after
  // changing the envelopes: the gains below follow the compiled ones.
  void Compile(int64_t lengthMs);
  // Every envelope set to x.
  void SetPosition(int64_t x);
  // Every envelope one frame on at x (set the list first: Advance follows
  // the envelopes as SetPosition or Compile found them). The constant
  // envelopes are not walked frame by frame: their gain cannot change, and
  // they are advanced only when x reaches the end of one of them.
  void Advance(int64_t x);
  // The product of the gains of the envelopes not at unity.
  double Gain() const { return fGain; }
  bool AllUnity() const { return fAllUnity; }
  // Every envelope finished (true for an empty list).
  bool Finished() const { return fFinished; }

  std::vector<std::unique_ptr<TVolumeParams>> Envelopes;
  // Whether compilation adds the automatic edge fades.
  bool AutoFades;

 private:
  // Splits the envelopes into fConstants and fMoving.
  void Classify();
  // The constant envelopes' share, from their current states.
  void TakeConstants();
  // The gain, unity and finished state from the constants' share and the
  // other envelopes.
  void Combine();

  // Compiled envelopes with segments, constant or not (those without
  // points are unity and finished for ever: left out).
  std::vector<TVolumeParams*> fConstants;
  std::vector<TVolumeParams*> fMoving;
  double fConstGain = 1.0;
  bool fConstUnity = true;
  bool fConstFinished = true;
  // The nearest end of a constant envelope not yet finished.
  int64_t fConstNextEnd = 0;
  double fGain = 1.0;
  bool fAllUnity = true;
  bool fFinished = true;
};

}  // namespace zel
