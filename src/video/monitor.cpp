/*
 * Implements the monitor with one inner mutex guarding the owner, the depth and an enter counter.
 * fFree wakes threads blocked on a busy lock, and fEntered wakes a waiter once any thread enters,
 * which Wait detects by comparing counters.
 */
#include "video/monitor.h"

#include <chrono>

namespace zel {

void TMonitor::Acquire(std::unique_lock<std::mutex>& inner, int32_t depth) {
  const std::thread::id me = std::this_thread::get_id();
  // Recursive: the owner passes straight through and others sleep on fFree until the depth drops
  // to 0. Wait passes its saved depth here to restore the nesting it gave up.
  fFree.wait(inner, [&] { return fDepth == 0 || fOwner == me; });
  fOwner = me;
  fDepth += depth;
}

void TMonitor::Enter() {
  std::unique_lock inner(fInner);
  Acquire(inner, 1);
  ++fEnterCount;
  fEntered.notify_all();
}

void TMonitor::Leave() {
  std::unique_lock inner(fInner);
  if (fDepth <= 0 || fOwner != std::this_thread::get_id()) {
    inner.unlock();
    AssertionFailed("Monitor left by a thread that does not hold it", __FILE__, __LINE__);
  }
  if (--fDepth == 0) {
    fOwner = {};
    fFree.notify_all();
  }
}

bool TMonitor::Wait(uint32_t timeoutMs) {
  std::unique_lock inner(fInner);
  if (fDepth <= 0 || fOwner != std::this_thread::get_id()) {
    inner.unlock();
    AssertionFailed("Monitor waited on by a thread that does not hold it", __FILE__, __LINE__);
  }
  const int32_t depth = fDepth;
  // A counter rather than a flag means only an Enter made after this point wakes the waiter;
  // spurious wake-ups fail the predicate and sleep again.
  const uint64_t entered = fEnterCount;
  fDepth = 0;
  fOwner = {};
  fFree.notify_all();
  const auto signalled = [&] { return fEnterCount != entered; };
  bool woken = true;
  if (timeoutMs == kInfinite) {
    fEntered.wait(inner, signalled);
  } else {
    woken = fEntered.wait_for(inner, std::chrono::milliseconds(timeoutMs), signalled);
  }
  // The lock is taken back even on time-out, so Wait always returns holding it; a waiter at depth
  // 2 gets depth 2 back.
  Acquire(inner, depth);
  return woken;
}

bool TMonitor::HeldByCaller() {
  std::lock_guard inner(fInner);
  return fDepth > 0 && fOwner == std::this_thread::get_id();
}

}  // namespace zel
