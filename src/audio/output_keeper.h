// Keeps a sound card's output going through the card's disappearance (a USB
// or HDMI output unplugged, the sound server restarted): the card is closed
// when it is found gone, and meanwhile the mix is taken at the pace of the
// system clock and dropped, so the frames the device counts, and with them
// the show clock and every sound's place, go on as if it played; the card
// is tried again after kRetryMs, then after twice as long each time up to
// kLongestRetryMs, and once it is back it takes the mix where the dropping
// left it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace zel {

// What the keeper needs of the card.
class TOutputPort {
 public:
  virtual ~TOutputPort() = default;
  // Opens the card and starts it pulling the mix; false when it cannot.
  virtual bool Open() = 0;
  virtual void Close() = 0;
  // False once the card has gone away from under the open output.
  virtual bool Connected() = 0;
};

class TOutputKeeper {
 public:
  // How often the card is looked at (and the mix dropped while it is gone).
  static constexpr uint32_t kStepMs = 20;
  // How soon a card that is gone is tried again, at first and at most.
  static constexpr uint64_t kRetryMs = 2000;
  static constexpr uint64_t kLongestRetryMs = 30000;

  // mix renders frames of stereo 16-bit (and counts them as played);
  // frameRate is its rate.
  TOutputKeeper(TOutputPort& port, std::function<void(int16_t* out, int64_t frames)> mix, uint32_t frameRate);

  // One look at the card at the clock's time nowMs (the keeper's thread
  // calls it every kStepMs).
  void Step(uint64_t nowMs);
  bool Lost() const noexcept { return fLost; }
  // The frames dropped while the card was gone.
  int64_t DroppedFrames() const noexcept { return fDropped; }

 private:
  void Drop(uint64_t nowMs);

  TOutputPort& fPort;
  std::function<void(int16_t*, int64_t)> fMix;
  const uint32_t fRate;
  bool fLost = false;
  uint64_t fLostAt = 0;
  // Frames dropped since fLostAt.
  int64_t fDroppedSinceLost = 0;
  int64_t fDropped = 0;
  uint64_t fNextTry = 0;
  uint64_t fRetryMs = kRetryMs;
  std::vector<int16_t> fScratch;
};

}  // namespace zel
