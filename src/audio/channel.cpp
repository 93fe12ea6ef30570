/*
 * Plays one named sound as a channel built from TMusicChannel instances; the newest instance is
 * the current one, whose state and position the channel reports. Seeking, replaying or
 * repositioning while an instance plays fades that one out and adds a fresh instance, so several
 * may sound at once until each leaves the list through FreeInstance. fLock guards the instance
 * list, volumes, saved position and end listener, and Current and AddInstance expect it held.
 * fSavedPosition carries the position between instances and while none exists.
 */
#include "audio/channel.h"

#include <algorithm>
#include <mutex>

#include "audio/channel_killer.h"
#include "audio/media_info_extractor.h"
#include "audio/music_channel.h"
#include "audio/music_system.h"
#include "core/clock.h"
#include "core/log.h"

namespace zel {

float TCustomChannel::GetMasterVolume() {
  std::lock_guard lock(fLock);
  return fMasterVolume;
}

TChannelMusic::TChannelMusic(TMusicPlayer& musicSystem, TWaveOutDevice& device, TStringView name, TStreamOpener opener,
                             TStreamCloser closer)
    : TCustomChannel(musicSystem, name), fDevice(device), fOpener(std::move(opener)), fCloser(std::move(closer)) {
  std::lock_guard lock(fLock);
  OpenFile();
  // No instance is made for a sound that was not identified, and fCreated records whether one was
  // made.
  if (fInfo.Identified()) fCreated = AddInstance() != nullptr;
}

void TChannelMusic::OpenFile() {
  const TCompositeSoundHooks hooks = gCompositeSoundHooks.Get();
  TMediaInfo info;
  // A registered recogniser may claim the name, and then the description it fills in is used as
  // is.
  if (hooks.Recognise && hooks.Recognise(fName, info)) {
    // A description, not a file: nothing to open.
    fComposite = true;
    fInfo = info;
    return;
  }
  std::unique_ptr<TStream> stream;
  try {
    // The stream is opened only to identify the sound, and it is closed again below whether or not
    // identifying worked.
    stream = StreamWrapper().Open(fName, fOpener);
    if (stream) TMediaInfoExtractor().Identify(*stream, fName, info);
  } catch (const std::exception& e) {
    Log().Write("Sound not opened: " + QuoteShowText(TStringView(fName)) + ": " + e.what());
    // An exception while opening or identifying leaves the info unidentified.
    info = TMediaInfo();
  }
  try {
    if (stream) StreamWrapper().Close(std::move(stream), fCloser);
  } catch (const std::exception& e) {
    Log().Write("Sound not closed: " + QuoteShowText(TStringView(fName)) + ": " + e.what());
  }
  if (!info.Identified()) Log().Write("Sound not identified: " + QuoteShowText(TStringView(fName)));
  fInfo = info;
}

TChannelMusic::~TChannelMusic() {
  // Out of the music system's list first, so that nothing reaches the
  // channel through it while it goes.
  fMusicSystem.Unlist(this);
  {
    std::lock_guard lock(fLock);
    // The walk runs from the end so that erasing by index never shifts an entry not yet visited;
    // idle instances go at once, and the loop below waits for the fading ones to leave the list.
    for (size_t i = fInstances.size(); i-- > 0;) {
      TMusicChannel* instance = fInstances[i].get();
      if (instance->State() == TInstanceState::Idle) {
        fInstances.erase(fInstances.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        try {
          instance->Stop(kQuickFadeMs);
        } catch (const std::exception& e) {
          Log().Write(std::string("Sound stop: ") + e.what());
        }
      }
    }
  }
  bool freed = false;
  // The lock is held only for each check, so FreeInstance can take it and shrink the list between
  // polls; the wait lasts at most kFreePolls x kFreePollMs.
  for (int poll = 0; poll < kFreePolls && !freed; ++poll) {
    {
      std::lock_guard lock(fLock);
      freed = fInstances.empty();
    }
    if (!freed) SleepMs(kFreePollMs);
  }
  // One more look is taken after the last sleep, which the loop's own test never follows.
  if (!freed) {
    std::lock_guard lock(fLock);
    freed = fInstances.empty();
  }
  if (!freed) {
    ReportAssertion("", __FILE__, __LINE__);
    AbandonInstances();
  }
}

void TChannelMusic::AbandonInstances() {
  ChannelKiller().WithoutFreeing([this] {
    std::lock_guard lock(fLock);
    for (auto& instance : fInstances) {
      // With its buffer gone no feeder can hand it over any more.
      instance->CloseOutput();
      // Instances handed to the killer are released rather than freed; the others are destroyed by
      // the clear below.
      if (instance->HandedToKiller()) {
        instance->SetOwner(nullptr);
        instance.release();  // the killer frees it
      }
    }
    fInstances.clear();
  });
}

// Callers hold fLock; the result is null when no instance exists.
TMusicChannel* TChannelMusic::Current() { return fInstances.empty() ? nullptr : fInstances.back().get(); }

TMusicChannel* TChannelMusic::AddInstance() {
  TInstanceSetup setup;
  setup.Owner = this;
  setup.MusicSystem = &fMusicSystem;
  setup.Device = &fDevice;
  setup.Name = fName;
  setup.Info = fInfo;
  setup.Composite = fComposite;
  setup.Opener = fOpener;
  setup.Closer = fCloser;
  // The device gets the product of the two volumes, for example 0.5 x 0.8 = 0.4.
  setup.DeviceVolume = fVolume * fMasterVolume;
  auto instance = TMusicChannel::Make(setup);
  if (!instance) return nullptr;
  fInstances.push_back(std::move(instance));
  return fInstances.back().get();
}

float TChannelMusic::GetVolume() {
  std::lock_guard lock(fLock);
  return fVolume;
}

void TChannelMusic::SetVolume(float volume) {
  std::lock_guard lock(fLock);
  fVolume = volume;
  // Only the current instance follows the new volume; instances fading out keep theirs.
  if (TMusicChannel* current = Current()) current->SetDeviceVolume(fVolume * fMasterVolume);
}

double TChannelMusic::GetLength() {
  std::lock_guard lock(fLock);
  return fInfo.Duration;
}

double TChannelMusic::GetPosition() {
  std::lock_guard lock(fLock);
  if (TMusicChannel* current = Current()) fSavedPosition = current->Position();
  return fSavedPosition;
}

void TChannelMusic::Seek(double ms) {
  std::lock_guard lock(fLock);
  fSavedPosition = ms;
  TMusicChannel* current = Current();
  // An idle current instance has not sounded yet, so it is just prepared again at the new time.
  if (current && current->State() == TInstanceState::Idle) {
    current->Prepare(ms);
    return;
  }
  const bool playing = current && current->State() == TInstanceState::Playing;
  // A stopping instance is left to finish its fade; the new one starts only if the old one was
  // playing, and otherwise it waits, prepared, for Play.
  if (playing) current->Stop(kQuickFadeMs);
  TMusicChannel* next = AddInstance();
  if (!next) return;
  next->Prepare(ms);
  if (playing) next->Play(kQuickFadeMs);
}

void TChannelMusic::SetMasterVolume(float volume) {
  std::lock_guard lock(fLock);
  fMasterVolume = volume;
  SetVolume(GetVolume());
}

void TChannelMusic::Play(uint32_t fadeMs) {
  std::lock_guard lock(fLock);
  TMusicChannel* current = Current();
  if (current && current->State() == TInstanceState::Playing) return;
  // A fading instance cannot be restarted, so a fresh one begins at the saved position; an idle
  // current one plays from where it was prepared.
  if (!current || current->State() == TInstanceState::Stopping) {
    current = AddInstance();
    if (!current) return;
    current->Prepare(fSavedPosition);
  }
  current->Play(fadeMs);
}

void TChannelMusic::PlayAt(uint32_t fadeMs, double positionMs, int64_t deviceFrame) {
  std::lock_guard lock(fLock);
  TMusicChannel* current = Current();
  if (current && current->State() == TInstanceState::Playing) current->Stop(kQuickFadeMs);
  fSavedPosition = positionMs;
  // The old instance, now stopping, is never reused: only an idle one is.
  if (!current || current->State() != TInstanceState::Idle) current = AddInstance();
  if (!current) return;
  // A channel opened ahead is prepared where it starts: no decoding here.
  if (!current->PreparedAt(positionMs)) current->Prepare(positionMs);
  current->Play(fadeMs, deviceFrame);
}

void TChannelMusic::Stop(uint32_t fadeMs) {
  std::lock_guard lock(fLock);
  TMusicChannel* current = Current();
  if (!current || current->State() != TInstanceState::Playing) return;
  // The position is saved before the fade so that a later Play resumes at the point of stopping.
  fSavedPosition = current->Position();
  current->Stop(fadeMs);
}

bool TChannelMusic::IsPlaying() {
  std::lock_guard lock(fLock);
  TMusicChannel* current = Current();
  return current && current->State() == TInstanceState::Playing;
}

double TChannelMusic::SavedPosition() {
  std::lock_guard lock(fLock);
  return fSavedPosition;
}

int TChannelMusic::InstanceCount() {
  std::lock_guard lock(fLock);
  return static_cast<int>(fInstances.size());
}

int TChannelMusic::SoundingInstanceCount() {
  std::lock_guard lock(fLock);
  // Fading instances count as sounding.
  return static_cast<int>(std::count_if(fInstances.begin(), fInstances.end(), [](const auto& instance) {
    return instance->State() != TInstanceState::Idle;
  }));
}

void TChannelMusic::SetEndListener(TEndListener listener) {
  std::lock_guard lock(fLock);
  fEndListener = std::move(listener);
}

void TChannelMusic::FreeInstance(TMusicChannel* instance) {
  std::lock_guard lock(fLock);
  auto found = std::find_if(fInstances.begin(), fInstances.end(),
                            [instance](const auto& owned) { return owned.get() == instance; });
  ZEL_ASSERT(found != fInstances.end(), "");
  // Only the current instance (or the last one left) speaks for the
  // channel's position: an older one fading out is behind the times.
  if (std::next(found) == fInstances.end()) fSavedPosition = instance->Position();
  std::unique_ptr<TMusicChannel> owned = std::move(*found);
  fInstances.erase(found);
  // The listener hears only of an instance that played to the end of its data, and it runs with
  // fLock held.
  if (owned->EndOfData() && fEndListener) {
    try {
      fEndListener(*this);
    } catch (const std::exception& e) {
      Log().Write(std::string("Sound end listener: ") + e.what());
    }
  }
  // The instance is destroyed here, still under the lock and after the listener.
  owned.reset();
}

}  // namespace zel
