#include "video/frame_fetch.h"

#include <algorithm>
#include <limits>

namespace zel {

namespace {

constexpr int32_t kUnlimited = std::numeric_limits<int32_t>::max();

}  // namespace

TFetchStatus TFrameFetcher::Fetch(int32_t index) {
  index = std::max(index, 0);
  if (fLastFrame >= 0) index = std::min(index, fLastFrame);
  if (fHeld >= 0 && fFirst <= index && index < fNext) return TFetchStatus::Ok;
  // Going on from the decoder's position: the next frame, or one a little
  // way ahead (frames on the way are decoded and dropped).
  if (fPositionKnown && index >= fNext && index - fNext < kForwardReach) {
    return DecodeUpTo(index, index - fNext + kForwardReach);
  }
  return SeekTo(index);
}

TFetchStatus TFrameFetcher::SeekTo(int32_t index) {
  ++fSeeks;
  fPositionKnown = false;
  if (!fDecoder.SeekBack(index)) {
    fHeld = -1;
    return TFetchStatus::SeekFailed;
  }
  // The frame held before the seek stands for nothing now.
  fHeld = -1;
  fPositionKnown = true;
  return DecodeUpTo(index, kUnlimited);
}

// Decodes until a frame at or after index comes: that one is shown for the
// indexes from index to its own (a clip may skip indexes). A decoder that
// gives the same index twice in a row is stuck there: its frame is taken.
TFetchStatus TFrameFetcher::DecodeUpTo(int32_t index, int32_t budget) {
  int32_t previous = -1;
  for (int32_t decodes = 0; decodes < budget; ++decodes) {
    const int32_t decoded = fDecoder.DecodeNext();
    if (decoded < 0) return ReachedEnd(index);
    ++fDecodes;
    fHeld = decoded;
    if (decoded >= index || decoded == previous) break;
    previous = decoded;
  }
  if (fHeld < 0) return TFetchStatus::NothingDecoded;
  fFirst = std::min(index, fHeld);
  fNext = fHeld < kUnlimited ? fHeld + 1 : kUnlimited;
  return TFetchStatus::Ok;
}

// The clip has no frame at index: its last frame (the one held, when it
// was decoded in the run up to the end) answers for every index from here.
TFetchStatus TFrameFetcher::ReachedEnd(int32_t index) {
  fPositionKnown = false;
  if (fHeld < 0 || fHeld > index) {
    fHeld = -1;
    return TFetchStatus::NothingDecoded;
  }
  fLastFrame = fHeld;
  fFirst = fHeld;
  fNext = fHeld + 1;
  return TFetchStatus::Ok;
}

}  // namespace zel
