#include "platform/interrupt_scope.h"

#include <atomic>

namespace zel {

namespace {

static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> gSignal{0};

extern "C" void OnInterrupt(int signal) { gSignal.store(signal, std::memory_order_relaxed); }

}  // namespace

TInterruptScope::TInterruptScope() {
  gSignal = 0;
  for (size_t i = 0; i < kTerminationSignals.size(); ++i) {
    sigaction(kTerminationSignals[i], nullptr, &fPrevious[i]);
    const bool ignored = !(fPrevious[i].sa_flags & SA_SIGINFO) && fPrevious[i].sa_handler == SIG_IGN;
    if (ignored) continue;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Reads and writes of the work go on as if nothing had happened; the
    // work sees the flag at its next step.
    action.sa_flags = SA_RESTART;
    fReplaced[i] = sigaction(kTerminationSignals[i], &action, nullptr) == 0;
  }
}

TInterruptScope::~TInterruptScope() {
  for (size_t i = 0; i < kTerminationSignals.size(); ++i) {
    if (fReplaced[i]) sigaction(kTerminationSignals[i], &fPrevious[i], nullptr);
  }
}

int TInterruptScope::Signal() { return gSignal.load(std::memory_order_relaxed); }

}  // namespace zel
