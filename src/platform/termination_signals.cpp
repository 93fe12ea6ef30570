#include "platform/termination_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"

namespace zel {

namespace {

// What the handler reads: lock-free atomics, the only shared state a
// handler may touch.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);
std::atomic<int> gPipeWrite{-1};
// The process whose watcher reads the pipe: a forked child inherits the
// pipe but not the thread.
std::atomic<pid_t> gWatchingProcess{0};

// What the watcher thread uses. Made once and never freed, so that a signal
// during the process's exit still finds it.
struct TWatchState {
  std::mutex startLock;
  int pipeRead = -1;

  std::mutex cleanupLock;
  std::vector<void (*)()> cleanups;

  // Held while the receiver runs, so that replacing it waits for the call.
  std::mutex receiverLock;
  TCloseReceiver receiver;
  // The process that set it: what a parent asked for is no business of its
  // forked child.
  pid_t receiverProcess = 0;
  // The receiver has had a signal: the next one ends the process.
  bool closeAsked = false;
};

TWatchState& State() {
  static auto* const state = new TWatchState;
  return *state;
}

void SetDisposition(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

extern "C" void OnTerminationSignal(int signal) {
  const int savedErrno = errno;
  const int fd = gPipeWrite.load();
  if (fd >= 0 && gWatchingProcess.load() == getpid()) {
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe already holds more signals than the watcher needs.
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  } else {
    // Nobody reads the pipe here (a forked child that has not watched):
    // as if no handler had been installed.
    SetDisposition(signal, SIG_DFL);
    raise(signal);
  }
  errno = savedErrno;
}

void RunCleanups() {
  std::vector<void (*)()> cleanups;
  {
    std::lock_guard lock(State().cleanupLock);
    cleanups.swap(State().cleanups);
  }
  for (auto* cleanup : cleanups) cleanup();
}

[[noreturn]] void EndBySignal(int signal) {
  Log().Write(std::string(TerminationSignalName(signal)) + ": the process ends");
  RunCleanups();
  SetDisposition(signal, SIG_DFL);
  // Delivered to this thread, which must not block it.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  // The default action of all three ends the process; this is for safety.
  _exit(128 + signal);
}

void OnSignalRead(int signal) {
  {
    TWatchState& state = State();
    std::lock_guard lock(state.receiverLock);
    if (state.receiver && state.receiverProcess == getpid() && !state.closeAsked) {
      state.closeAsked = true;
      Log().Write(std::string(TerminationSignalName(signal)) + ": closing as asked");
      state.receiver(signal);
      return;
    }
  }
  EndBySignal(signal);
}

void Watch(int pipeRead) {
  // The three signals reach this thread too (its creator may block them), so
  // that the process always has a thread that takes them.
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : kTerminationSignals) sigaddset(&signals, s);
  pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  for (;;) {
    unsigned char byte = 0;
    const ssize_t n = read(pipeRead, &byte, 1);
    if (n == 1) {
      OnSignalRead(byte);
    } else if (n == 0 || errno != EINTR) {
      return;
    }
  }
}

// A new pipe and watcher for this process; false when either cannot be made.
bool StartWatcher(TWatchState& state) {
  // A forked child still holds its parent's pipe: it gets its own.
  if (state.pipeRead >= 0) close(state.pipeRead);
  if (const int old = gPipeWrite.exchange(-1); old >= 0) close(old);
  state.pipeRead = -1;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  // A handler must never block on a full pipe.
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  try {
    std::thread(Watch, fds[0]).detach();
  } catch (const std::system_error&) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  state.pipeRead = fds[0];
  gPipeWrite = fds[1];
  gWatchingProcess = getpid();
  return true;
}

}  // namespace

const char* TerminationSignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal";
  }
}

void WatchTerminationSignals() {
  TWatchState& state = State();
  std::lock_guard lock(state.startLock);
  if (gWatchingProcess.load() == getpid()) return;
  if (!StartWatcher(state)) return;
  for (int s : kTerminationSignals) {
    struct sigaction current {};
    sigaction(s, nullptr, &current);
    // Leave a handler that other code installed, and an ignored signal,
    // alone; a forked child keeps the handler it inherited from us.
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL) SetDisposition(s, OnTerminationSignal);
  }
}

void AddTerminationCleanup(void (*cleanup)()) {
  TWatchState& state = State();
  std::lock_guard lock(state.cleanupLock);
  if (std::find(state.cleanups.begin(), state.cleanups.end(), cleanup) == state.cleanups.end())
    state.cleanups.push_back(cleanup);
}

void SetCloseReceiver(TCloseReceiver receiver) {
  TWatchState& state = State();
  std::lock_guard lock(state.receiverLock);
  state.receiver = std::move(receiver);
  state.receiverProcess = getpid();
  state.closeAsked = false;
}

}  // namespace zel
