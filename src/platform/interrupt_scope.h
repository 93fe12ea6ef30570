// While a TInterruptScope lives, SIGINT, SIGTERM and SIGHUP only set a flag
// that long work (an export) reads between two of its steps, so that it can
// end in order: take away what it had begun and fail, instead of dying with
// a truncated file or going on to the end. The handler sets one lock-free
// atomic and nothing else. A signal that was ignored when the scope began
// stays ignored (nohup's SIGHUP); the handlers found are put back when the
// scope ends.
#pragma once

#include <signal.h>

#include <cstddef>

#include "platform/termination_signals.h"

namespace zel {

class TInterruptScope {
 public:
  // Clears the flag of an earlier scope.
  TInterruptScope();
  ~TInterruptScope();
  TInterruptScope(const TInterruptScope&) = delete;
  TInterruptScope& operator=(const TInterruptScope&) = delete;

  // The last signal that arrived while a scope lived, or 0.
  static int Signal();
  static bool Interrupted() { return Signal() != 0; }

 private:
  struct sigaction fPrevious[kTerminationSignals.size()];
  bool fReplaced[kTerminationSignals.size()] = {};
};

}  // namespace zel
