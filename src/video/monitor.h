// A monitor: a recursive lock that a holder can wait on. Waiting gives the
// lock up completely, sleeps until another thread enters the monitor (every
// enter signals), and takes the lock back with the depth it had. Video
// extractors keep their frame pool and the frame their worker should decode
// under one; the worker waits on it for work.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "core/obj.h"
#include "core/sync.h"

namespace zel {

class TMonitor : public TRefObj {
 public:
  void Enter();
  void Leave();
  // Gives the lock up, waits until another thread enters (or the time-out
  // passes) and takes the lock back at the same depth. False on time-out.
  // The caller must hold the monitor.
  bool Wait(uint32_t timeoutMs = kInfinite);
  // For std::lock_guard and std::unique_lock.
  void lock() { Enter(); }
  void unlock() { Leave(); }
  // Whether the calling thread holds the monitor.
  bool HeldByCaller();

 private:
  void Acquire(std::unique_lock<std::mutex>& inner, int32_t depth);

  std::mutex fInner;
  std::condition_variable fFree;     // the lock became free
  std::condition_variable fEntered;  // somebody entered: the event
  std::thread::id fOwner;
  int32_t fDepth = 0;
  uint64_t fEnterCount = 0;
};

}  // namespace zel
