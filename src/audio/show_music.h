// What the engine drives of the show's music: a run and pause switch, the
// position that is the show clock, repositioning with the limit the clock
// never passes, readiness and the master volume. The engine holds one
// always; a show without sound gets the silent one, whose clock is the
// system millisecond counter.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "audio/music_clock.h"

namespace zel {

class TZelSource;

class TShowMusic {
 public:
  // The time of a set-time call that leaves the position alone.
  static constexpr double kKeepTime = -2147483647.0;

  virtual ~TShowMusic() = default;

  // Starts and stops whatever works behind the face (threads, the device).
  virtual bool Start() = 0;
  virtual void Stop() = 0;
  // Runs or pauses the clock; only a change is passed on.
  virtual void Run(bool run) = 0;
  // Repositions to time (when >= 0) and moves the limit (when >= 0); done
  // when it returns.
  virtual void SetTime(double time, double limit) = 0;
  void SetLimit(double limit) { SetTime(kKeepTime, limit); }
  // The show clock; any thread.
  virtual double Position() = 0;
  // Everything needed at the position is at hand (or the clock runs).
  virtual bool Ready() const = 0;
  virtual double LastLimit() const = 0;
  virtual float MasterVolume() = 0;
  virtual void SetMasterVolume(float volume) = 0;
};

// No sound: the clock alone, on the system counter, always ready.
class TSilentShowMusic final : public TShowMusic {
 public:
  bool Start() override { return true; }
  void Stop() override {}
  void Run(bool run) override { fClock.SetRunning(run); }
  void SetTime(double time, double limit) override;
  double Position() override { return fClock.Position(); }
  bool Ready() const override { return true; }
  double LastLimit() const override { return fLastLimit.load(std::memory_order_acquire); }
  float MasterVolume() override { return fVolume.load(std::memory_order_acquire); }
  void SetMasterVolume(float volume) override { fVolume.store(volume, std::memory_order_release); }

 private:
  TMusicClock fClock;
  std::atomic<double> fLastLimit{0};
  std::atomic<float> fVolume{1.0f};
};

// Makes the music of a show when the show opens.
using TShowMusicFactory = std::function<std::unique_ptr<TShowMusic>(TZelSource& source)>;

}  // namespace zel
