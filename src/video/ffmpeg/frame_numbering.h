// The indexes of decoded video frames, in the order the decoder gives them
// (display order). A frame's own time stamp names its index; a frame
// without one follows the frame before it. Right after a seek the first
// frames may have none (MPEG program streams stamp only some pictures), so
// they wait until a later frame's stamp tells where they stand, and are
// numbered back from it.
//
// Some stamps are only hints: a program stream's packet stamp belongs to
// the first picture that begins in the packet, and a key picture begins
// with the headers before it, which may lie in the packet before; FFmpeg
// then gives the key picture the stamp of the picture after it. Such a
// stamp numbers frames only when no sure one comes in time.
//
// Kept apart from FFmpeg so that the rules can be checked on any sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace zel {

enum class TStampKind : uint8_t {
  Sure,  // the frame's own time
  Hint,  // maybe the time of a nearby frame
};

class TFrameNumbering {
 public:
  // Nothing is known any more (after a seek or a flush); hint is the index
  // the waiting frames start from should no stamp come at all.
  void Restart(int32_t hint);
  // A decoded frame: the index of its time stamp, -1 without one.
  void Add(int32_t stamp, TStampKind kind = TStampKind::Sure);
  // Whether the oldest frame has its index.
  bool Ready() const { return !fFrames.empty() && fFrames.front().Known; }
  // The oldest frame's index (-1 unless it is ready), and the frame goes.
  int32_t Take();
  int32_t Front() const { return fFrames.empty() ? -1 : fFrames.front().Index; }
  // Frames kept, numbered or waiting.
  size_t Size() const { return fFrames.size(); }
  // No sure stamp is coming in time: the waiting frames are numbered from
  // the first hint among them, else on from the restart's hint.
  void Settle();
  // Whether the indexes since the restart start from the restart's hint,
  // no stamp having told where the frames stand.
  bool Guessed() const { return fGuessed; }

 private:
  struct TEntry {
    int32_t Index = -1;
    bool Known = false;
    int32_t Hint = -1;  // a hint stamp's index
  };
  void NumberWaiting(size_t position, int32_t index);

  std::deque<TEntry> fFrames;
  // The index of the last frame numbered; -1 before any since the restart.
  int32_t fLast = -1;
  int32_t fHint = 0;
  bool fGuessed = false;
};

}  // namespace zel
