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
    : TShowSoundSession(
          source, [&wavPath] { return std::make_unique<TWavFileWaveOutDevice>(wavPath); }, nullptr) {}

TShowSoundSession::TShowSoundSession(TZelSource& source, TWavFileWaveOutDevice::TFrameSink sink)
    : TShowSoundSession(
          source, [&sink] { return std::make_unique<TWavFileWaveOutDevice>(std::move(sink)); }, nullptr) {}

TShowSoundSession::TShowSoundSession(TZelSource& source, TWavFileWaveOutDevice::TFrameSink sink, TVirtualClock& clock)
    : TShowSoundSession(
          source, [&sink] { return std::make_unique<TWavFileWaveOutDevice>(std::move(sink)); }, &clock) {}

TShowSoundSession::TShowSoundSession(TZelSource& source, const TDeviceMaker& makeDevice, TVirtualClock* outsideClock)
    : fClock(outsideClock ? *outsideClock : TLockstepPlayback::SessionClock()) {
  if (!outsideClock) {
    fClockOverride = std::make_unique<TClockOverride>(fClock);
    fClock.Set(0);
  }
  fOrigin = fClock.Milliseconds();
  MakePlayer(source, makeDevice());
  // The device clock is under way after its first poll: from then on a
  // sound's start maps to its device frame.
  if (!outsideClock) AdvanceTo(TDeviceTimerChannel::kPollIntervalMs);
}

void TShowSoundSession::MakePlayer(TZelSource& source, std::unique_ptr<TWavFileWaveOutDevice> device) {
  fDevice = device.get();
  auto musicSystem = std::make_unique<TMusicPlayerClass>(std::move(device));
  musicSystem->StartClock();
  fPlayer = std::make_unique<TZelMusicPlayer>(&source, std::move(musicSystem), TZelMusicPlayer::TMode::Stepped);
}

void TShowSoundSession::RenderFrames(int64_t frames) {
  // Steps end half-way between the device's clock polls and on them, so
  // each poll reads the clock at exactly its frame.
  constexpr int64_t kPoll = TWavFileWaveOutDevice::kPollFrames;
  while (frames > 0) {
    const int64_t inPoll = fFramesRendered % kPoll;
    const int64_t stepEnd = inPoll < kPoll / 2 ? kPoll / 2 : kPoll;
    const int64_t chunk = std::min(frames, stepEnd - inPoll);
    fFramesRendered += chunk;
    fClock.Set(fOrigin + static_cast<uint64_t>(fFramesRendered * 1000 / 44100));
    fDevice->RenderFrames(chunk);
    fPlayer->Step();
    frames -= chunk;
  }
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
    // On the grid of steps from the origin, however the last wait ended: the
    // device polls its clock at the end of a step, which must be the time
    // of the frame it polls for.
    fClock.Advance(std::min(kStepMs - (Now() - fOrigin) % kStepMs, ms - Now()));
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
    if (fClockOverride) {
      AdvanceTo(Now() + TLockstepPlayback::kDrainStepMs);
    } else {
      RenderFrames(TLockstepPlayback::kDrainStepMs * 441 / 10);
    }
    for (int i = 0; i < 20 && fPlayer->FadingCount() > 0; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(250));
      fPlayer->Step();
    }
  }
  if (fPlayer->FadingCount() > 0) Log().Write("!!! TShowSoundSession: sounds still fading after the drain");
  fDevice->Finish();
}

}  // namespace zel
