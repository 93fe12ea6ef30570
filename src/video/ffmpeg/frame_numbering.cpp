#include "video/ffmpeg/frame_numbering.h"

#include <algorithm>
#include <limits>

namespace zel {

namespace {

constexpr int32_t kMaxIndex = std::numeric_limits<int32_t>::max();

int32_t After(int32_t index) { return index < kMaxIndex ? index + 1 : index; }

}  // namespace

void TFrameNumbering::Restart(int32_t hint) {
  fFrames.clear();
  fLast = -1;
  fHint = std::max(hint, 0);
  fGuessed = false;
}

void TFrameNumbering::Add(int32_t stamp, TStampKind kind) {
  if (stamp >= 0 && kind == TStampKind::Sure) {
    fFrames.push_back({});
    NumberWaiting(fFrames.size() - 1, stamp);
    return;
  }
  if (fLast >= 0) {
    fLast = After(fLast);
    fFrames.push_back({fLast, true});
    return;
  }
  fFrames.push_back({-1, false, kind == TStampKind::Hint ? stamp : -1});
}

// Gives the frame at position the index, the waiting frames before it the
// indexes right before (never below 0: a clip has nothing before its first
// frame) and the waiting ones after it the indexes after.
void TFrameNumbering::NumberWaiting(size_t position, int32_t index) {
  int64_t at = int64_t{index} - static_cast<int64_t>(position);
  for (size_t i = 0; i < fFrames.size(); ++i, ++at) {
    TEntry& entry = fFrames[i];
    if (entry.Known) continue;
    entry.Index = static_cast<int32_t>(std::clamp<int64_t>(at, 0, kMaxIndex));
    entry.Known = true;
    fLast = entry.Index;
  }
}

void TFrameNumbering::Settle() {
  size_t first = 0;
  while (first < fFrames.size() && fFrames[first].Known) ++first;
  if (first == fFrames.size()) return;
  for (size_t i = first; i < fFrames.size(); ++i) {
    if (fFrames[i].Hint >= 0) {
      NumberWaiting(i, fFrames[i].Hint);
      return;
    }
  }
  fGuessed = true;
  NumberWaiting(first, fLast >= 0 ? After(fLast) : fHint);
}

int32_t TFrameNumbering::Take() {
  if (!Ready()) return -1;
  const int32_t index = fFrames.front().Index;
  fFrames.pop_front();
  return index;
}

}  // namespace zel
