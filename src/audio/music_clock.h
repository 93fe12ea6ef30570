// The show clock the music player keeps: a run and pause switch over a
// clock source, the position it stands for and the limit it never passes.
// Position may be read from any thread; the rest changes under the lock.
#pragma once

#include <functional>

#include "core/sync.h"

namespace zel {

class TMusicClock {
 public:
  static constexpr double kNoLimit = 2147483647.0;

  // The clock in ms: the sound device's master clock, or the system
  // millisecond counter since program start when there is none.
  using TSource = std::function<double()>;

  explicit TMusicClock(TSource source = {});
  // Replaces the source (none: the system counter); a running clock goes
  // on from its position.
  void SetSource(TSource source);

  // While running: the source less the base; stopped: the stored position;
  // never above the limit.
  double Position();
  // A stopped clock with base p becomes a running one going on from p, and
  // back; nothing when the state does not change.
  void SetRunning(bool run);
  // Stops the clock at time.
  void Reposition(double time);
  void SetLimit(double limit);

  bool Running();
  double Limit();
  // The source's reading now, and the reading at which the running clock
  // shows a position (the position itself while stopped).
  double SourceNow();
  double SourceAt(double position);

 private:
  // Under fLock.
  double Now() const;

  TCriticalSection fLock;
  TSource fSource;
  bool fRunning = false;
  // Running: the source's reading at position 0; stopped: the position.
  double fBase = 0;
  double fLimit = kNoLimit;
};

}  // namespace zel
