/*
 * Turns the show's music into play items and channels that follow the show clock. The constructor
 * builds the music source, wires the file opener and the music system's time into the clock,
 * creates the loader when threaded, and schedules the main play list at 0. Engine calls arrive as
 * messages for the player thread, or are handled at once when stepped. Each loop pass reads the
 * clock, schedules up to a moving horizon, updates items, starts their channels, gives up slow
 * loads, frees finished items and publishes readiness. The music system is read and taken away
 * only under fSystemLock.
 */
#include "audio/music_player.h"

#include <algorithm>
#include <mutex>

#include "audio/music_file_opener.h"
#include "audio/music_loader.h"
#include "audio/music_source.h"
#include "audio/music_system.h"
#include "audio/wave_out.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/tick_count.h"
#include "package/file_accessor.h"
#include "show/zel_source.h"

namespace zel {

namespace {

TZelSource& RequiredSource(TZelSource* source) {
  // Checked before fSource, a reference, is bound from it.
  ZEL_ASSERT(source != nullptr, "No ZelSource for ZelMusicPlayer");
  return *source;
}

// Logs a step of the loop pass that took more than a millisecond.
class TStepTimer {
 public:
  explicit TStepTimer(const char* line) : fLine(line), fBegan(TickCount()) {}
  ~TStepTimer() {
    const uint64_t took = TickCount() - fBegan;
    // Only a step of at least two ticks is logged, so passes of 0 or 1 tick stay silent.
    if (took > 1) Log().WriteInt(fLine, static_cast<int64_t>(took));
  }

 private:
  const char* fLine;
  uint64_t fBegan;
};

}  // namespace

TZelMusicPlayer::TZelMusicPlayer(TZelSource* source, std::unique_ptr<TMusicPlayer> musicSystem, TMode mode)
    : fSource(RequiredSource(source)), fFiles(fSource.Accessor() ? fSource.Accessor()->Clone() : nullptr),
      fMusicSystem(std::move(musicSystem)), fMode(mode), fOperator(fMusicSystem.get()) {
  TStreamOpener opener;
  if (fFiles) opener = MusicStreamOpener(*fFiles);
  fMusicSource = std::make_unique<TZelMusicSource>(
      fSource, [opener](const TString& name) { return opener ? IdentifiedLengthMs(name, opener) : 0; });
  fSyncMode = fMusicSource->SyncMode();
  if (fMusicSystem) {
    if (opener) fMusicSystem->SetStreamOpener(opener);
    // Without a music system the clock keeps its default source, the system counter.
    fClock.SetSource([system = fMusicSystem.get()] { return system->GetTime(); });
  }
  // The loader replies to this player's queue.
  if (fMode == TMode::Threads) fLoader = std::make_unique<TMusicLoader>(Queue());
  AddSequence(fMusicSource->MainPlayList(), 0, 0);
  // Stops the clock at 0 and schedules the first window.
  Reposition(0);
}

TZelMusicPlayer::~TZelMusicPlayer() { StopPlayer(); }

bool TZelMusicPlayer::StartPlayer() {
  if (fMode == TMode::Stepped) return true;
  // The loader starts first; if it fails, the player thread is not started.
  return fLoader->Start() && TZelThread::Start();
}

void TZelMusicPlayer::StopPlayer() {
  // The loop thread ends first, so no pass runs while items and the music system are torn down.
  TZelThread::Stop();
  StopSounds();
  fReleased.clear();
  // The loader frees what it still holds as it ends.
  if (fLoader) fLoader->Stop();
  std::unique_ptr<TMusicPlayer> musicSystem;
  {
    std::lock_guard lock(fSystemLock);
    // After this the clock no longer calls into the music system, which is freed below.
    fClock.SetSource({});
    musicSystem = std::move(fMusicSystem);
  }
  if (musicSystem) {
    // Give the device's last buffers time to drain before and after it goes.
    SleepMs(kMusicSystemPauseMs);
    // Freed outside the lock, so volume calls do not wait through the sleeps.
    musicSystem.reset();
    SleepMs(kMusicSystemPauseMs);
  }
}

void TZelMusicPlayer::Step() { LoopPass(); }

void TZelMusicPlayer::StopSounds() {
  FreeItems();
  fOperator.Clear();
}

void TZelMusicPlayer::DropSilentReleased() {
  // Only stepped players fill the list; a channel leaves it once it no longer sounds.
  std::erase_if(fReleased, [](const TRef<TZelChannel>& channel) { return !channel->Sounding(); });
}

// --- The engine's face ----------------------------------------------------------

void TZelMusicPlayer::Run(bool run) {
  // The previous request is returned, so a repeated Run(true) posts nothing more.
  if (fRequestedRun.exchange(run, std::memory_order_acq_rel) == run) return;
  if (fMode == TMode::Stepped) {
    // The pass runs at once: what starts with the run is placed exactly.
    fClock.SetRunning(run);
    LoopPass();
    return;
  }
  Queue().Post(run ? kMsgRun : kMsgPause, nullptr);
}

void TZelMusicPlayer::SetTime(double time, double limit) {
  if (time >= 0) {
    // A new time cancels the requested run and clears readiness until a pass finds the items ready
    // again.
    fRequestedRun.store(false, std::memory_order_release);
    fReady.store(false, std::memory_order_release);
  }
  if (limit >= 0) fLastLimit.store(limit, std::memory_order_release);
  TTimeData data(time, limit);
  // Without a player thread to handle it (stepped, not started, or ending),
  // the message is handled here rather than waited for in vain or lost. A
  // thread started but not yet under way takes it from the queue, after
  // what was posted before; one that ends closes the queue, and the send
  // then fails.
  if (fMode == TMode::Stepped) {
    // Stepped, the pass runs at once, so readiness is known on return.
    HandleSetTime(data);
    LoopPass();
    return;
  }
  // SendWait returns after the player thread has handled the message, so the stack-held data stays
  // valid while it is used.
  if (!StartSucceeded() || !Queue().SendWait(kMsgSetTime, &data)) HandleSetTime(data);
}

float TZelMusicPlayer::MasterVolume() {
  std::lock_guard lock(fSystemLock);
  return fMusicSystem ? fMusicSystem->GetVolume() : 0.0f;
}

void TZelMusicPlayer::SetMasterVolume(float volume) {
  std::lock_guard lock(fSystemLock);
  if (fMusicSystem) fMusicSystem->SetVolume(volume);
}

bool TZelMusicPlayer::HasMusicSystem() {
  std::lock_guard lock(fSystemLock);
  return fMusicSystem != nullptr;
}

int32_t TZelMusicPlayer::ChannelCount() const {
  int32_t count = 0;
  // Items that are done but not yet freed still count.
  for (const auto& item : fItems) item->ForEachChannel([&count](TZelChannel&) { ++count; });
  return count;
}

// --- Messages -----------------------------------------------------------------------

void TZelMusicPlayer::HandleMessage(TThreadEventList*, uint32_t code, bool& handled, TObj* payload) {
  handled = true;
  switch (code) {
    case kMsgChannelReceived: {
      auto* container = dynamic_cast<TChannelContainer*>(payload);
      ZEL_ASSERT(container != nullptr && container->Channel, "Channel message without its channel");
      HandleChannelReceived(*container->Channel);
      break;
    }
    case kMsgRun: fClock.SetRunning(true); break;
    case kMsgPause: fClock.SetRunning(false); break;
    case kMsgSetTime: {
      auto* data = dynamic_cast<TTimeData*>(payload);
      ZEL_ASSERT(data != nullptr, "Error: set time without its time data");
      HandleSetTime(*data);
      break;
    }
    default: ZEL_ASSERT(false, "Unknown EventID");
  }
}

void TZelMusicPlayer::HandleChannelReceived(TZelChannel& channel) {
  Log().Write("Receive Channel: " + QuoteShowText(TStringView(channel.FileName())));
  const int32_t owner = channel.OwnerId();
  // If the owning item was freed before the channel arrived, no item matches and the channel is
  // ignored.
  for (const auto& item : fItems)
    if (item->Id() == owner) item->ChannelReceived(channel);
}

void TZelMusicPlayer::HandleSetTime(const TTimeData& data) {
  Log().WriteFloat("Set Time ", data.Time);
  if (data.Limit >= 0) fClock.SetLimit(data.Limit);
  if (data.Time >= 0) Reposition(data.Time);
}

void TZelMusicPlayer::Reposition(double time) {
  fClock.Reposition(time);
  for (const auto& item : fItems) item->Stop(false);
  // With a reposition to 60000, the window from 60000 to 60000 + kHorizonMs is scheduled at once;
  // later passes extend it from there.
  fHorizon = time + kHorizonMs;
  ScheduleWindow(time, fHorizon, true);
}

// --- The loop -----------------------------------------------------------------------

void TZelMusicPlayer::LoopStep() {
  Process();
  LoopPass();
  SleepMs(kLoopSleepMs);
}

void TZelMusicPlayer::LoopPass() {
  const double position = ItemsPosition();
  // A stopped clock schedules nothing further; its window came from the last Reposition.
  if (fClock.Running()) ScheduleAhead(position);
  UpdateItems(position);
  // Runs after every item has updated, so the channels they set up start together.
  fOperator.StartAll();
  GiveUpSlowChannels();
  FreeDoneItems();
  DropSilentReleased();
}

double TZelMusicPlayer::ItemsPosition() {
  // Never the limit itself, so that what ends at the limit is not started
  // there.
  const double position = fClock.Position();
  const double limit = fClock.Limit();
  // With limit 10000, a position of 9999.5 gives 9999, while 5000 passes unchanged.
  return position >= limit - 1 ? limit - 1 : position;
}

void TZelMusicPlayer::ScheduleAhead(double position) {
  const TStepTimer timer("+++++++++++++++++++ Main Synch Time ");
  const double end = position + kHorizonMs;
  // Right after Reposition, end equals fHorizon and nothing is scheduled twice; later passes
  // schedule only the slice past the old horizon.
  if (end <= fHorizon) return;
  ScheduleWindow(fHorizon, end, false);
  fHorizon = end;
}

void TZelMusicPlayer::UpdateItems(double position) {
  const TStepTimer timer("+++++++++++++++++++ Total Synch Time ");
  const bool running = fClock.Running();
  // Items may be added while others update (a sequence that becomes
  // current stops another): walk by index.
  for (size_t i = 0; i < fItems.size(); ++i)
    if (!fItems[i]->Done()) fItems[i]->Update(running, position);
}

void TZelMusicPlayer::GiveUpSlowChannels() {
  const uint64_t now = TickCount();
  for (const auto& item : fItems) {
    item->ForEachChannel([now](TZelChannel& channel) {
      // A channel that is ready, or was posted less than kLoaderGiveUpMs ago, is left alone.
      if (channel.Ready() || now - channel.PostedAt() < kLoaderGiveUpMs) return;
      Log().Write("!!! Music loader gave up on " + QuoteShowText(TStringView(channel.FileName())));
      channel.GiveUp();
    });
  }
}

void TZelMusicPlayer::FreeDoneItems() {
  const TStepTimer timer("+++++++++++++++++++ Total Free and Pack Time ");
  for (auto it = fItems.begin(); it != fItems.end();) {
    TPlayItem* item = it->get();
    if (!item->Done()) {
      ++it;
      continue;
    }
    // The current pointers are cleared before the erase so they never point at a freed item.
    if (item == fCurrentComment) {
      fCurrentComment = nullptr;
      Log().Write("Clear CurComment !!!!!!!!!!!");
    } else if (dynamic_cast<TPlayComment*>(item)) {
      Log().Write("Dispose noncurrent channel !!!!!!!!!!!");
    }
    if (item == fCurrentSequence) {
      fCurrentSequence = nullptr;
      Log().Write("Clear CurSequence");
    }
    it = fItems.erase(it);
  }
  const bool ready = std::all_of(fItems.begin(), fItems.end(), [](const auto& i) { return i->ItemReady(); });
  // With no items, all_of is true; a running clock counts as ready whatever the items report.
  fReady.store(ready || fClock.Running(), std::memory_order_release);
}

void TZelMusicPlayer::FreeItems() {
  for (const auto& item : fItems) item->Stop(true);
  fCurrentSequence = nullptr;
  fCurrentComment = nullptr;
  fItems.clear();
}

// --- What play items ask --------------------------------------------------------------

int32_t TZelMusicPlayer::NewItemId() {
  const int32_t id = fNextItemId;
  // After INT32_MAX the ids wrap to 0 instead of overflowing.
  fNextItemId = fNextItemId == INT32_MAX ? 0 : fNextItemId + 1;
  return id;
}

TRef<TZelChannel> TZelMusicPlayer::NewChannel(int32_t ownerId, TStringView fileName, int32_t filePos, double startTime,
                                              double endTime) {
  auto channel = MakeRef<TZelChannel>(fOperator, fMusicSystem.get(), ownerId, fileName, filePos, startTime, endTime);
  // This stamp is what GiveUpSlowChannels measures.
  channel->SetPostedAt(TickCount());
  if (fLoader) {
    fLoader->Load(*channel);
  } else {
    // Without a loader the channel opens now, on the caller's thread, and no channel-received
    // message is posted for it.
    channel->Load();
  }
  return channel;
}

void TZelMusicPlayer::ReleaseChannel(TRef<TZelChannel> channel) {
  if (!channel) return;
  // The loader drops the last reference, so the music system's channel is
  // freed there, off this thread.
  if (fLoader) {
    fLoader->Release(*channel);
  } else {
    // Kept until DropSilentReleased finds it silent.
    fReleased.push_back(std::move(channel));
  }
}

void TZelMusicPlayer::MakeCurrent(TPlaySequence& sequence) {
  // Making the same sequence current again does nothing; otherwise the new one is recorded before
  // the old one is stopped.
  if (fCurrentSequence == &sequence) return;
  TPlaySequence* previous = fCurrentSequence;
  fCurrentSequence = &sequence;
  if (previous) previous->Stop(true);
}

void TZelMusicPlayer::MakeCurrent(TPlayComment& comment) { fCurrentComment = &comment; }

TPlaySequence& TZelMusicPlayer::AddSequence(const TPlayList& list, double startAt, double offset) {
  auto sequence =
      std::make_unique<TPlaySequence>(static_cast<TPlayItemHost&>(*this), list, !fSyncMode, startAt, offset);
  TPlaySequence& result = *sequence;
  fItems.push_back(std::move(sequence));
  return result;
}

namespace {

bool HasAnySound(const TZelMusicSource& music) {
  if (music.MainPlayList().Count() > 0) return true;
  for (int32_t i = 0; i < music.SlideCount(); ++i) {
    const TSlideMusicInfo& slide = music.SlideMusicInfo(i);
    // A slide counts when it has a comment file or its own list with entries.
    if (!slide.CommentFile.empty() || (slide.OwnPlayList && slide.OwnPlayList->Count() > 0)) return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<TShowMusic> MakeShowMusic(TZelSource& source, const TWaveOutDeviceChoice& device) {
  try {
    // A show without sound leaves the sound device alone (a list entry
    // counts whether or not its length is known).
    if (!HasAnySound(TZelMusicSource(source))) return std::make_unique<TSilentShowMusic>();
    return std::make_unique<TZelMusicPlayer>(&source, CreateMusicSystem(device));
  } catch (const std::exception& e) {
    // An exception from building the music source or the player falls back to silent music.
    Log().Write(std::string("The show's music cannot be played: ") + e.what());
    return std::make_unique<TSilentShowMusic>();
  }
}

}  // namespace zel
