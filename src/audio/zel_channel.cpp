/*
 * Carries a scheduled channel between two threads. Load, on the loader's thread, opens the music
 * system's channel and then marks the scheduled channel ready. Start, on the player's thread,
 * queues it in the operator, and the operator's StartAll later calls Play, which starts the sound
 * either at once or on the device frame of its show time. The music system's channel pointer is
 * atomic and always taken by exchange, so whichever of the destructor and FreeSound takes it first
 * frees it, and the other finds null.
 */
#include "audio/zel_channel.h"

#include <algorithm>

#include "audio/channel.h"
#include "audio/music_system.h"
#include "core/log.h"
#include "core/tick_count.h"

namespace zel {

TZelChannel::TZelChannel(TChannelOperator& operatorList, TMusicPlayer* musicSystem, int32_t ownerId,
                         TStringView fileName, int32_t filePos, double startTime, double endTime)
    : fOperator(operatorList), fMusicSystem(musicSystem), fOwnerId(ownerId), fFileName(fileName), fFilePos(filePos),
      fStartTime(startTime), fEndTime(endTime) {}

TZelChannel::~TZelChannel() {
  const uint64_t began = TickCount();
  // Taken by exchange: a channel already freed by FreeSound leaves null here, so nothing is freed
  // twice.
  TChannelMusic* channel = fChannel.exchange(nullptr, std::memory_order_acq_rel);
  if (!channel) return;
  // Only a sound that was played and not stopped since gets the fade; a channel that never played
  // is freed without a stop.
  if (fPlaying && !fStopped) channel->Stop(kFadeMs);
  fMusicSystem->FreeChannel(channel);
  Log().WriteInt("+++++++++++++++++++ Destroy Channel " + QuoteShowText(TStringView(fFileName)) + " Time ",
                 static_cast<int64_t>(TickCount() - began));
}

void TZelChannel::Load() {
  // When the channel is cancelled or given up, nothing is opened, but fReady is still set at the
  // end so the player stops waiting.
  if (OwnerId() != kCancelled && fMusicSystem && !fGivenUp.load(std::memory_order_acquire)) {
    TChannelMusic* channel = fMusicSystem->CreateChannel(fFileName, fFilePos);
    if (!channel) {
      Log().Write("+++++++++++++++++++ Channel Create ERROR");
    } else {
      // An MPEG file's length may be an estimate (a variable rate without
      // a frame count): such a channel ends where its data ends instead.
      if (channel->Info().Kind != TMediaKind::Mpeg) {
        // For example, a GetLength of 60,000 with fFilePos 5,000 and fStartTime 1,000 means the
        // file runs out at 56,000, so an end of 70,000 becomes 56,000.
        const double fileEnd = channel->GetLength() - fFilePos + fStartTime;
        fEndTime.store(std::min(fEndTime.load(std::memory_order_acquire), fileEnd), std::memory_order_release);
      }
      // The store comes before the fGivenUp check, so a GiveUp that lands after the check leaves
      // the channel stored, and the destructor frees it.
      fChannel.store(channel, std::memory_order_release);
      // Given up meanwhile: the player no longer waits for it.
      if (fGivenUp.load(std::memory_order_acquire)) FreeSound();
    }
  }
  // Set on every path, a failed create included, so the player never waits on a channel that will
  // not open.
  fReady.store(true, std::memory_order_release);
}

bool TZelChannel::Sounding() const {
  TChannelMusic* channel = fChannel.load(std::memory_order_acquire);
  return channel && channel->SoundingInstanceCount() > 0;
}

void TZelChannel::GiveUp() {
  fGivenUp.store(true, std::memory_order_release);
  fReady.store(true, std::memory_order_release);
}

void TZelChannel::FreeSound() {
  if (TChannelMusic* channel = fChannel.exchange(nullptr, std::memory_order_acq_rel))
    fMusicSystem->FreeChannel(channel);
}

void TZelChannel::Start(double playFrom, double clockAt) {
  // A channel that is not ready or is already playing is ignored, so a second Start never adds it
  // to the list twice.
  if (!Ready() || fPlaying) return;
  fPlaying = true;
  fPlayFrom = playFrom;
  fClockAt = clockAt;
  fOperator.Add(this);
}

void TZelChannel::Stop() {
  if (!fPlaying) return;
  fPlaying = false;
  // Still in the waiting list, so it never sounded: no fade, no log line, and fStopped keeps its
  // value.
  if (fOperator.Remove(this)) return;
  TChannelMusic* channel = fChannel.load(std::memory_order_acquire);
  if (channel) channel->Stop(kFadeMs);
  Log().WriteFloat("+++++++++++++++++++ Channel " + QuoteShowText(TStringView(fFileName)) + " Stop Time ", fClockAt);
  fStopped = true;
}

void TZelChannel::Play() {
  const uint64_t began = TickCount();
  TChannelMusic* channel = fChannel.load(std::memory_order_acquire);
  if (channel && fOperator.StartMode() == TChannelStartMode::Immediate) {
    channel->Play(kFadeMs);
  } else if (channel) {
    // The file position fPlayFrom sounds on the device frame where the clock reads fClockAt; that
    // frame is negative when the device's position is unknown.
    channel->PlayAt(kFadeMs, fPlayFrom, fOperator.DeviceFrameAt(fClockAt));
  }
  // Cleared even without a channel, so Stopped reports false after any Play.
  fStopped = false;
  Log().WriteInt("+++++++++++++++++++ Play Channel " + QuoteShowText(TStringView(fFileName)) + " Time ",
                 static_cast<int64_t>(TickCount() - began));
}

bool TChannelOperator::Remove(TZelChannel* channel) {
  const auto at =
      std::find_if(fWaiting.begin(), fWaiting.end(), [channel](const auto& c) { return c.Get() == channel; });
  if (at == fWaiting.end()) return false;
  fWaiting.erase(at);
  return true;
}

void TChannelOperator::StartAll() {
  // A channel's Play never touches the list.
  std::vector<TRef<TZelChannel>> waiting = std::move(fWaiting);
  // A moved-from vector is valid but unspecified, so it is cleared explicitly.
  fWaiting.clear();
  for (const auto& channel : waiting) channel->Play();
}

int64_t TChannelOperator::DeviceFrameAt(double clockAt) const {
  // Without a music system the frame is unknown, which is reported as -1.
  return fMusicSystem ? fMusicSystem->DeviceFrameAt(clockAt) : -1;
}

}  // namespace zel
