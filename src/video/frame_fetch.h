// The rules that bring a clip's decoder to a frame by index with as little
// decoding as possible: the frame held is used again, the next ones are
// decoded forward, and only a jump back or far ahead seeks to a key frame.
// Kept apart from FFmpeg so that the rules can be checked on any decoder.
#pragma once

#include <cstdint>

namespace zel {

// What the rules drive.
class TFrameDecoder {
 public:
  virtual ~TFrameDecoder() = default;
  // Decodes the next frame and makes it the one held; its index, or -1 at
  // the end of the clip (the frame held before stays held).
  virtual int32_t DecodeNext() = 0;
  // Drops the frames the decoder has in hand and moves to the key frame at
  // or before index; false when the clip cannot go there.
  virtual bool SeekBack(int32_t index) = 0;
};

enum class TFetchStatus : int32_t {
  Ok = 0,
  NothingDecoded = -1,  // the clip ended before any frame came
  SeekFailed = -2,
};

class TFrameFetcher {
 public:
  // A fresh decoder stands at the clip's start.
  explicit TFrameFetcher(TFrameDecoder& decoder) : fDecoder(decoder) {}

  // Brings the decoder to the frame shown at index: the first frame whose
  // index is at least the one asked for. A clip that ends earlier gives its
  // last frame, and asks beyond it are answered with that frame from then on.
  TFetchStatus Fetch(int32_t index);

  // The index of the frame held, -1 before any.
  int32_t HeldFrame() const { return fHeld; }
  // The indexes [First, Next) the frame held stands for.
  int32_t First() const { return fFirst; }
  int32_t Next() const { return fNext; }
  // The clip's last frame once decoding has met the end; -1 before.
  int32_t LastFrame() const { return fLastFrame; }
  int32_t DecodeCount() const { return fDecodes; }
  int32_t SeekCount() const { return fSeeks; }

  // Frames up to this far past the next one are reached by decoding on.
  static constexpr int32_t kForwardReach = 30;

 private:
  TFetchStatus DecodeUpTo(int32_t index, int32_t budget);
  TFetchStatus SeekTo(int32_t index);
  TFetchStatus ReachedEnd(int32_t index);

  TFrameDecoder& fDecoder;
  int32_t fHeld = -1;
  int32_t fFirst = 0;
  int32_t fNext = 0;
  bool fPositionKnown = true;
  int32_t fLastFrame = -1;
  int32_t fDecodes = 0;
  int32_t fSeeks = 0;
};

}  // namespace zel
