// A show's sound as the player makes it, in the program's virtual time: the
// music player, stepped, on the lockstep WAV device, so that output frame i
// sounds at exactly i / 44.1 ms. However fast the machine, what comes out is
// what a sound card would have played. The tool's play-show command, the
// tests and the drift benchmark drive shows through it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "audio/wav_file_device.h"
#include "core/clock.h"
#include "core/strings.h"

namespace zel {

class TZelMusicPlayer;
class TZelSource;

class TShowSoundSession {
 public:
  // Virtual time moves in steps of this many ms; the player makes a pass
  // after each.
  static constexpr uint64_t kStepMs = 5;

  // The sound goes to a WAV file (raises when it cannot be written), or to
  // a sink. The source must outlive the session. Installs the virtual
  // clock, at 0, for the session's life.
  TShowSoundSession(TZelSource& source, const TString& wavPath);
  TShowSoundSession(TZelSource& source, TWavFileWaveOutDevice::TFrameSink sink);
  // On a virtual clock already in place, which the owner moves (an
  // export): the sound is made with RenderFrames, which moves the clock in
  // step with the frames it renders.
  TShowSoundSession(TZelSource& source, TWavFileWaveOutDevice::TFrameSink sink, TVirtualClock& clock);
  ~TShowSoundSession();
  TShowSoundSession(const TShowSoundSession&) = delete;
  TShowSoundSession& operator=(const TShowSoundSession&) = delete;

  TZelMusicPlayer& Player() { return *fPlayer; }
  // The virtual time in ms (the device's time: frame i at i / 44.1).
  uint64_t Now() { return fClock.Milliseconds(); }
  // Moves time to ms step by step: the device renders what is due, then the
  // player makes a pass; afterStep (when given) is told each step's time.
  void AdvanceTo(uint64_t ms, const std::function<void(uint64_t)>& afterStep = {});
  // Renders exactly frames more, in steps: the clock is set to the time of
  // each step's last frame, the device renders, the player makes a pass.
  // The clock ends at the time of the last frame rendered.
  void RenderFrames(int64_t frames);
  int64_t FramesWritten() { return fDevice->FramesWritten(); }
  // Stops the player (its sounds fade) and completes the output.
  void Finish();

 private:
  using TDeviceMaker = std::function<std::unique_ptr<TWavFileWaveOutDevice>()>;
  // The device is made once the virtual clock is in place: its origin is 0.
  TShowSoundSession(TZelSource& source, const TDeviceMaker& makeDevice, TVirtualClock* outsideClock);
  void MakePlayer(TZelSource& source, std::unique_ptr<TWavFileWaveOutDevice> device);

  TVirtualClock& fClock;
  std::unique_ptr<TClockOverride> fClockOverride;
  uint64_t fOrigin = 0;
  int64_t fFramesRendered = 0;
  TWavFileWaveOutDevice* fDevice = nullptr;  // owned by the player's music system
  std::unique_ptr<TZelMusicPlayer> fPlayer;
  bool fFinished = false;
};

}  // namespace zel
