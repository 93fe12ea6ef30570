/*
 * Keeps a pausable playing position over a time source (a function, or the tick count since
 * program start). While running, fBase is the source time at position 0 and the position is Now()
 * - fBase. While stopped, fBase is the position itself. SetRunning and SetSource convert fBase
 * between these meanings, and Position caps the result at fLimit.
 */
#include "audio/music_clock.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "core/log.h"
#include "core/tick_count.h"

namespace zel {

TMusicClock::TMusicClock(TSource source) : fSource(std::move(source)) {}

double TMusicClock::Now() const {
  if (fSource) return fSource();
  return static_cast<double>(static_cast<int64_t>(TickCount() - ProgramStartTick()));
}

void TMusicClock::SetSource(TSource source) {
  std::lock_guard lock(fLock);
  // The position is carried over, so changing the source does not make the clock jump.
  const double position = fRunning ? Now() - fBase : fBase;
  fSource = std::move(source);
  if (fRunning) fBase = Now() - position;
}

double TMusicClock::Position() {
  std::lock_guard lock(fLock);
  const double position = fRunning ? Now() - fBase : fBase;
  return std::min(position, fLimit);
}

void TMusicClock::SetRunning(bool run) {
  std::lock_guard lock(fLock);
  if (run == fRunning) return;
  // Converts fBase in both directions: running with base 1000 at now 1500 stores 500 on stopping,
  // and resuming at now 3000 gives base 2500.
  fBase = Now() - fBase;
  fRunning = run;
}

void TMusicClock::Reposition(double time) {
  std::lock_guard lock(fLock);
  fRunning = false;
  fBase = time;
}

void TMusicClock::SetLimit(double limit) {
  std::lock_guard lock(fLock);
  fLimit = limit;
}

bool TMusicClock::Running() {
  std::lock_guard lock(fLock);
  return fRunning;
}

double TMusicClock::Limit() {
  std::lock_guard lock(fLock);
  return fLimit;
}

double TMusicClock::SourceNow() {
  std::lock_guard lock(fLock);
  return Now();
}

double TMusicClock::SourceAt(double position) {
  std::lock_guard lock(fLock);
  // The source time at which the clock reads position. When stopped, this is the current source
  // time.
  return fRunning ? fBase + position : Now();
}

}  // namespace zel
