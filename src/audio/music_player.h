// The music player: turns the show's music into sound that follows the
// show. On a thread of its own it keeps the show clock, decides which
// sounds must play at the show's position, has their files opened ahead
// on the music loader's thread, starts and stops them through the music
// system, and tells the engine whether everything needed at the position
// is at hand. Without a sound device it runs the same, silently, on the
// system counter.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/zel_thread.h"
#include "audio/music_clock.h"
#include "audio/play_items.h"
#include "audio/show_music.h"
#include "audio/zel_channel.h"
#include "core/sync.h"

namespace zel {

class TFileAccessor;
class TMusicLoader;
class TMusicPlayer;
class TZelMusicSource;
class TZelSource;
struct TWaveOutDeviceChoice;

// The payload of the set-time message; a negative field means "unchanged".
class TTimeData : public TObj {
 public:
  TTimeData(double time, double limit) : Time(time), Limit(limit) {}
  double Time;
  double Limit;
};

class TZelMusicPlayer : public TZelThread, public TShowMusic, private TPlayItemHost {
 public:
  // Messages of the player thread.
  static constexpr uint32_t kMsgChannelReceived = 2;
  static constexpr uint32_t kMsgRun = 10;
  static constexpr uint32_t kMsgPause = 11;
  static constexpr uint32_t kMsgSetTime = 12;

  static constexpr double kNoLimit = TMusicClock::kNoLimit;
  static constexpr uint32_t kLoopSleepMs = 5;
  static constexpr uint32_t kMusicSystemPauseMs = 15;
  // A file the loader has not opened after this long is given up: its
  // channel counts as failed and plays nothing.
  static constexpr uint64_t kLoaderGiveUpMs = 3000;

  enum class TMode : uint8_t {
    Threads = 0,  // the player's loop and the loader on threads of their own
    Stepped = 1,  // no threads: the owner calls Step; files open at once
  };

  // Builds the music of the show (the source must outlive the player);
  // musicSystem is null when no sound device could be opened. Raises what
  // building the show's music raises. The player starts stopped at 0.
  TZelMusicPlayer(TZelSource* source, std::unique_ptr<TMusicPlayer> musicSystem, TMode mode = TMode::Threads);
  ~TZelMusicPlayer() override;

  // The engine's face.
  bool Start() override { return StartPlayer(); }
  void Stop() override { StopPlayer(); }
  void Run(bool run) override;
  void SetTime(double time, double limit) override;
  double Position() override { return fClock.Position(); }
  bool Ready() const override { return fReady.load(std::memory_order_acquire); }
  double LastLimit() const override { return fLastLimit.load(std::memory_order_acquire); }
  // 1.0 leaves the sound as it is; without a music system the volume is 0.
  float MasterVolume() override;
  void SetMasterVolume(float volume) override;

  // Starts the threads (nothing when stepped). Stopping frees every play
  // item, the loader and then the music system; the clock is then the
  // system counter.
  bool StartPlayer();
  void StopPlayer();
  // One pass of the loop without its sleep (stepped players).
  void Step();
  // Stops every sound and ends every play item now (the clock stays).
  void StopSounds();
  // How sounds meet their time; set before the show plays.
  void SetStartMode(TChannelStartMode mode) { fOperator.SetStartMode(mode); }
  // Stepped: the released channels still fading out.
  int32_t FadingCount() const { return static_cast<int32_t>(fReleased.size()); }

  bool RequestedRun() const { return fRequestedRun.load(std::memory_order_acquire); }
  bool ClockRunning() { return fClock.Running(); }
  double Limit() { return fClock.Limit(); }
  bool HasMusicSystem();
  // The player thread's view (tests): the play items now.
  int32_t ItemCount() const { return static_cast<int32_t>(fItems.size()); }
  // The scheduled channels the play items hold now.
  int32_t ChannelCount() const;
  const TZelMusicSource& MusicSource() const { return *fMusicSource; }

 protected:
  void HandleMessage(TThreadEventList* sender, uint32_t code, bool& handled, TObj* payload) override;
  void LoopStep() override;

 private:
  // TPlayItemHost.
  int32_t NewItemId() override;
  TRef<TZelChannel> NewChannel(int32_t ownerId, TStringView fileName, int32_t filePos, double startTime,
                               double endTime) override;
  void ReleaseChannel(TRef<TZelChannel> channel) override;
  double ClockNow() override { return fClock.SourceNow(); }
  double ClockAtShowTime(double showTime) override { return fClock.SourceAt(showTime); }
  void MakeCurrent(TPlaySequence& sequence) override;
  void MakeCurrent(TPlayComment& comment) override;
  double StartLeadMs() const override {
    return fOperator.StartMode() == TChannelStartMode::DeviceFrame ? kStartLeadMs : 0;
  }

  // The loop pass, step by step.
  void LoopPass();
  double ItemsPosition();
  void ScheduleAhead(double position);
  void UpdateItems(double position);
  void GiveUpSlowChannels();
  void FreeDoneItems();

  void HandleSetTime(const TTimeData& data);
  void HandleChannelReceived(TZelChannel& channel);
  void Reposition(double time);
  // The window from start to end: the main music's rounds with sync, then
  // the slides' comments and own lists.
  void ScheduleWindow(double start, double end, bool first);
  void ScheduleSyncedRounds(double start, double end, bool first);
  void ScheduleSlides(double start, double end, bool first);
  void ScheduleSlide(int64_t position, double windowStart);
  TPlaySequence& AddSequence(const TPlayList& list, double startAt, double offset);
  void FreeItems();
  // Stepped: drops the channels released whose sound has died away.
  void DropSilentReleased();

  TZelSource& fSource;
  std::unique_ptr<TFileAccessor> fFiles;
  std::unique_ptr<TZelMusicSource> fMusicSource;
  std::unique_ptr<TMusicPlayer> fMusicSystem;
  const TMode fMode;
  TChannelOperator fOperator;
  std::unique_ptr<TMusicLoader> fLoader;
  TMusicClock fClock;

  // The player thread's (or the stepping caller's) only.
  std::vector<std::unique_ptr<TPlayItem>> fItems;
  // Stepped only: released channels still fading out. Freeing one waits
  // for the channel killer, which needs the stepped time to move on.
  std::vector<TRef<TZelChannel>> fReleased;
  TPlaySequence* fCurrentSequence = nullptr;
  TPlayComment* fCurrentComment = nullptr;
  int32_t fNextItemId = 0;
  double fHorizon = 0;
  // The slide at the start of the last window scheduled.
  int64_t fSlideIndex = 0;
  bool fSyncMode = false;

  TCriticalSection fSystemLock;  // guards fMusicSystem's going away
  std::atomic<bool> fRequestedRun{false};
  std::atomic<double> fLastLimit{0};
  std::atomic<bool> fReady{false};
};

// The music of a show on the chosen sound device, or the silent one when
// the show has no music; a device that cannot be opened leaves the player
// on the system counter. The show's music being faulty is logged and
// played silent.
std::unique_ptr<TShowMusic> MakeShowMusic(TZelSource& source, const TWaveOutDeviceChoice& device);

}  // namespace zel
