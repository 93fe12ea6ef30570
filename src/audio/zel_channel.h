// A scheduled channel: one file a play item needs from a time on, opened
// ahead on the music loader's thread and started and stopped on the
// player's. It is shared between the two threads: messages carry it in a
// container that holds a reference, and its last release, on the loader's
// thread, frees the music system's channel.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/obj.h"
#include "core/strings.h"

namespace zel {

class TChannelMusic;
class TMusicPlayer;
class TChannelOperator;

class TZelChannel : public TRefObj {
 public:
  static constexpr int32_t kCancelled = -1;
  // The fades of starting and stopping.
  static constexpr uint32_t kFadeMs = 10;

  TZelChannel(TChannelOperator& operatorList, TMusicPlayer* musicSystem, int32_t ownerId, TStringView fileName,
              int32_t filePos, double startTime, double endTime);
  // Stops a channel still sounding and frees the music system's channel.
  ~TZelChannel() override;

  // The loader's part: opens the file (unless cancelled) and cuts the end
  // to the file's length; then the channel is ready, with or without sound.
  void Load();
  // Given up by the player (the loader took too long): ready and silent;
  // what the loader opens later is freed at once.
  void GiveUp();

  // The player's part. Start puts a ready channel that is not playing in
  // the operator's list; the file position playFrom sounds when the
  // player's clock reads clockAt.
  void Start(double playFrom, double clockAt);
  void Stop();
  // Called by the operator: plays the music system's channel.
  void Play();
  void Cancel() { fOwnerId.store(kCancelled, std::memory_order_release); }

  int32_t OwnerId() const { return fOwnerId.load(std::memory_order_acquire); }
  bool Ready() const { return fReady.load(std::memory_order_acquire); }
  bool Playing() const { return fPlaying; }
  bool Stopped() const { return fStopped; }
  bool HasSound() const { return fChannel.load(std::memory_order_acquire) != nullptr; }
  // Some of its sound still plays or fades out.
  bool Sounding() const;
  const TString& FileName() const { return fFileName; }
  int32_t FilePos() const { return fFilePos; }
  double StartTime() const { return fStartTime; }
  double EndTime() const { return fEndTime.load(std::memory_order_acquire); }
  // Ticks of the program's counter when the channel was handed to the loader.
  uint64_t PostedAt() const { return fPostedAt; }
  void SetPostedAt(uint64_t tick) { fPostedAt = tick; }

 private:
  void FreeSound();

  TChannelOperator& fOperator;
  TMusicPlayer* fMusicSystem;
  std::atomic<TChannelMusic*> fChannel{nullptr};
  std::atomic<int32_t> fOwnerId;
  std::atomic<bool> fReady{false};
  std::atomic<bool> fGivenUp{false};
  const TString fFileName;
  const int32_t fFilePos;
  const double fStartTime;
  std::atomic<double> fEndTime;
  uint64_t fPostedAt = 0;
  // The player's thread only.
  bool fPlaying = false;
  bool fStopped = false;
  double fPlayFrom = 0;
  double fClockAt = 0;
};

// Carries one reference to a scheduled channel in a message between
// threads.
class TChannelContainer : public TObj {
 public:
  explicit TChannelContainer(TZelChannel* channel) : Channel(channel) {}
  TRef<TZelChannel> Channel;
};

// How started channels meet their time.
enum class TChannelStartMode : uint8_t {
  // On the device frame of their show time, from the file position of that
  // time: a resumed sound goes on where the show is.
  DeviceFrame = 0,
  // As soon as mixed, resuming from what was heard: each restart comes a
  // little later (for comparison in the benchmarks).
  Immediate = 1,
};

// The channels to start at the next pass of the player's loop, and what
// maps the player's clock to device frames.
class TChannelOperator {
 public:
  explicit TChannelOperator(TMusicPlayer* musicSystem) : fMusicSystem(musicSystem) {}

  void SetStartMode(TChannelStartMode mode) { fStartMode = mode; }
  TChannelStartMode StartMode() const { return fStartMode; }

  void Add(TZelChannel* channel) { fWaiting.emplace_back(channel); }
  // True when it was waiting (and is no more).
  bool Remove(TZelChannel* channel);
  // Plays every waiting channel and empties the list.
  void StartAll();
  bool Empty() const { return fWaiting.empty(); }
  void Clear() { fWaiting.clear(); }
  // The device frame at which the clock reads clockAt; negative: unknown.
  int64_t DeviceFrameAt(double clockAt) const;

 private:
  TMusicPlayer* fMusicSystem;
  TChannelStartMode fStartMode = TChannelStartMode::DeviceFrame;
  std::vector<TRef<TZelChannel>> fWaiting;
};

}  // namespace zel
