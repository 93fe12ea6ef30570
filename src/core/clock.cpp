/*
 * Provides two clocks behind one process-wide switch. TSystemClock reads the steady clock and
 * sleeps for real. TVirtualClock either advances its own time by each requested sleep or timeout
 * (auto-advance), or caps every wait at 1 ms so tests finish quickly. Clock() returns the
 * installed clock, or the system clock when none is set.
 */
#include "core/clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace zel {

uint64_t TSystemClock::Milliseconds() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void TSystemClock::Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool TSystemClock::WaitFor(TEvent& event, uint32_t timeoutMs) { return event.Wait(timeoutMs); }

// ---------------------------------------------------------------------------

void TVirtualClock::Sleep(uint32_t ms) {
  if (fAutoAdvance) {
    Advance(ms);
    std::this_thread::yield();
  } else if (ms > 0) {
    // Without auto-advance, any positive sleep is cut to 1 ms of real time.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } else {
    std::this_thread::yield();
  }
}

bool TVirtualClock::WaitFor(TEvent& event, uint32_t timeoutMs) {
  if (timeoutMs == kInfinite) return event.Wait(kInfinite);
  if (fAutoAdvance) {
    // The event is checked once without waiting; if it is not set, the clock jumps the whole
    // timeout and the wait reports a timeout.
    if (event.Wait(0)) return true;
    Advance(timeoutMs);
    return false;
  }
  // A timeout of 0 stays 0, and any longer one waits at most 1 ms.
  return event.Wait(std::min<uint32_t>(timeoutMs, 1));
}

// ---------------------------------------------------------------------------

namespace {

// Constant-initialised, so TickCount works during static initialisation.
std::atomic<TClock*> gClock{nullptr};

// Never destroyed: threads that outlive main (the channel killer's) read
// the clock during the program's exit.
TClock& SystemClock() {
  static TSystemClock* clock = new TSystemClock;
  return *clock;
}

}  // namespace

TClock& Clock() {
  TClock* clock = gClock.load(std::memory_order_acquire);
  return clock ? *clock : SystemClock();
}

TClock* SetClock(TClock* clock) {
  TClock* previous = gClock.exchange(clock, std::memory_order_acq_rel);
  // The system clock stands in for "none installed", so the return value can always be passed back
  // to restore the previous clock.
  return previous ? previous : &SystemClock();
}

}  // namespace zel
