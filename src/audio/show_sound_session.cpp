#include "audio/show_sound_session.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "audio/device_timer_channel.h"
#include "audio/lockstep_playback.h"
#include "audio/music_player.h"
#include "audio/music_system.h"
#include "core/log.h"

namespace zel {

TShowSoundSession::TShowSoundSession(TZelSource& source, const TString& wavPath)
    : TShowSoundSession(source, [&wavPath] { return std::make_unique<TWavFileWaveOutDevice>(wavPath); }) {}

TShowSoundSession::TShowSoundSession(TZelSource& source, TWavFileWaveOutDevice::TFrameSink sink)
    : TShowSoundSession(source, [&sink] { return std::make_unique<TWavFileWaveOutDevice>(std::move(sink)); }) {}

TShowSoundSession::TShowSoundSession(TZelSource& source, const TDeviceMaker& makeDevice)
    : fClock(TLockstepPlayback::SessionClock()), fClockOverride(fClock) {
  fClock.Set(0);
  auto device = makeDevice();
  fDevice = device.get();
  auto musicSystem = std::make_unique<TMusicPlayerClass>(std::move(device));
  musicSystem->StartClock();
  fPlayer = std::make_unique<TZelMusicPlayer>(&source, std::move(musicSystem), TZelMusicPlayer::TMode::Stepped);
  // The device clock is under way after its first poll: from then on a
  // sound's start maps to its device frame.
  AdvanceTo(TDeviceTimerChannel::kPollIntervalMs);
}

TShowSoundSession::~TShowSoundSession() {
  try {
    Finish();
  } catch (const std::exception& e) {
    Log().Write(std::string("TShowSoundSession: finishing failed: ") + e.what());
  }
  fPlayer.reset();
}

void TShowSoundSession::AdvanceTo(uint64_t ms, const std::function<void(uint64_t)>& afterStep) {
  while (Now() < ms) {
    fClock.Advance(std::min(kStepMs, ms - Now()));
    fDevice->Pump();
    fPlayer->Step();
    if (afterStep) afterStep(Now());
  }
}

void TShowSoundSession::Finish() {
  if (fFinished || !fPlayer) return;
  fFinished = true;
  // What sounds is cut where the session ends: nothing more is written.
  fDevice->SetFrameLimit(fDevice->FramesWritten());
  fPlayer->StopSounds();
  // The stopped channels' instances are freed by the channel killer once
  // their fades have sounded: time goes on, unwritten, until then. The
  // killer runs in real time against this clock: it gets a moment after
  // each step to free what became due.
  const uint64_t deadline = Now() + TLockstepPlayback::kDrainMs;
  while (fPlayer->FadingCount() > 0 && Now() < deadline) {
    AdvanceTo(Now() + TLockstepPlayback::kDrainStepMs);
    for (int i = 0; i < 20 && fPlayer->FadingCount() > 0; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(250));
      fPlayer->Step();
    }
  }
  if (fPlayer->FadingCount() > 0) Log().Write("!!! TShowSoundSession: sounds still fading after the drain");
  fDevice->Finish();
}

}  // namespace zel
