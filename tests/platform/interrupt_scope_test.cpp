// While an interrupt scope lives, SIGINT, SIGTERM and SIGHUP only set its
// flag and the process goes on; ignored signals stay ignored; the handlers
// found come back when it ends.
#include "platform/interrupt_scope.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zel {
namespace {

using HandlerFn = void (*)(int);

HandlerFn CurrentHandler(int signal) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  return current.sa_handler;
}

// Puts a signal's disposition back when a case ends, whatever it did.
class TKeepDisposition {
 public:
  explicit TKeepDisposition(int signal) : fSignal(signal) { sigaction(signal, nullptr, &fSaved); }
  ~TKeepDisposition() { sigaction(fSignal, &fSaved, nullptr); }

 private:
  int fSignal;
  struct sigaction fSaved {};
};

volatile std::sig_atomic_t gForeignCalls = 0;
extern "C" void ForeignHandler(int) { gForeignCalls = gForeignCalls + 1; }

TEST(InterruptScope, EachSignalSetsTheFlagAndTheProcessGoesOn) {
  for (int signal : kTerminationSignals) {
    const TKeepDisposition keep(signal);
    std::signal(signal, SIG_DFL);
    const TInterruptScope scope;
    EXPECT_FALSE(TInterruptScope::Interrupted());
    raise(signal);
    EXPECT_TRUE(TInterruptScope::Interrupted()) << TerminationSignalName(signal);
    EXPECT_EQ(TInterruptScope::Signal(), signal);
  }
}

TEST(InterruptScope, ANewScopeStartsUninterrupted) {
  const TKeepDisposition keep(SIGTERM);
  {
    const TInterruptScope first;
    raise(SIGTERM);
    EXPECT_EQ(TInterruptScope::Signal(), SIGTERM);
  }
  const TInterruptScope second;
  EXPECT_FALSE(TInterruptScope::Interrupted());
}

TEST(InterruptScope, ASignalFromAnotherProcessIsSeenByAPollingLoop) {
  const TKeepDisposition keep(SIGHUP);
  std::signal(SIGHUP, SIG_DFL);
  const TInterruptScope scope;
  // kill() as a service manager sends it, to the process rather than a thread.
  std::thread sender([] { kill(getpid(), SIGHUP); });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!TInterruptScope::Interrupted() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  sender.join();
  EXPECT_EQ(TInterruptScope::Signal(), SIGHUP);
}

TEST(InterruptScope, TheHandlersFoundComeBack) {
  const TKeepDisposition keepTerm(SIGTERM), keepInt(SIGINT);
  std::signal(SIGTERM, ForeignHandler);
  std::signal(SIGINT, SIG_DFL);
  {
    const TInterruptScope scope;
    EXPECT_NE(CurrentHandler(SIGTERM), ForeignHandler);
    EXPECT_NE(CurrentHandler(SIGINT), SIG_DFL);
    raise(SIGTERM);
    EXPECT_EQ(gForeignCalls, 0) << "the scope's handler, not the one found, takes the signal";
  }
  EXPECT_EQ(CurrentHandler(SIGTERM), ForeignHandler);
  EXPECT_EQ(CurrentHandler(SIGINT), SIG_DFL);
  raise(SIGTERM);
  EXPECT_EQ(gForeignCalls, 1);
}

TEST(InterruptScope, AnIgnoredSignalStaysIgnored) {
  // As under nohup: a hang-up must not end the work.
  const TKeepDisposition keep(SIGHUP);
  std::signal(SIGHUP, SIG_IGN);
  {
    const TInterruptScope scope;
    EXPECT_EQ(CurrentHandler(SIGHUP), SIG_IGN);
    raise(SIGHUP);
    EXPECT_FALSE(TInterruptScope::Interrupted());
  }
  EXPECT_EQ(CurrentHandler(SIGHUP), SIG_IGN);
}

}  // namespace
}  // namespace zel
