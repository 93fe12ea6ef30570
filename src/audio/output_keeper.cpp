/*
 * Each Step checks the card. Once it is found disconnected, it is closed and the time is noted.
 * Each later Step renders and discards the mix frames due since then, in blocks of 1024 stereo
 * frames, through a scratch buffer. It also retries opening with a growing delay until the card
 * comes back.
 */
#include "audio/output_keeper.h"

#include <algorithm>
#include <utility>

#include "core/log.h"

namespace zel {

namespace {

// Frames dropped in one call of the mix.
constexpr int64_t kDropBlockFrames = 1024;

}  // namespace

TOutputKeeper::TOutputKeeper(TOutputPort& port, std::function<void(int16_t* out, int64_t frames)> mix,
                             uint32_t frameRate)
    : fPort(port), fMix(std::move(mix)), fRate(frameRate), fScratch(2 * kDropBlockFrames) {}

void TOutputKeeper::Step(uint64_t nowMs) {
  if (!fLost) {
    if (fPort.Connected()) return;
    Log().Write("!!! Sound output: the device went away; the show goes on on the system clock");
    fPort.Close();
    fLost = true;
    fLostAt = nowMs;
    fDroppedSinceLost = 0;
    fRetryMs = kRetryMs;
    fNextTry = nowMs + fRetryMs;
    return;
  }
  Drop(nowMs);
  if (nowMs < fNextTry) return;
  if (!fPort.Open()) {
    // Retries come after 2000, 4000, 8000 and 16000 ms, then every 30000 ms.
    fRetryMs = std::min(2 * fRetryMs, kLongestRetryMs);
    fNextTry = nowMs + fRetryMs;
    return;
  }
  fLost = false;
  Log().WriteInt("Sound output: the device is back; frames dropped meanwhile: ", fDroppedSinceLost);
}

void TOutputKeeper::Drop(uint64_t nowMs) {
  // The frames the card would have played since the loss; for example, 500 ms at 48000 Hz gives
  // 24000.
  const int64_t due = static_cast<int64_t>((nowMs - fLostAt) * fRate / 1000);
  while (fDroppedSinceLost < due) {
    const int64_t frames = std::min(kDropBlockFrames, due - fDroppedSinceLost);
    fMix(fScratch.data(), frames);
    fDroppedSinceLost += frames;
    fDropped += frames;
  }
}

}  // namespace zel
