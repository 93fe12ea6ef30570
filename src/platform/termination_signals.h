// What SIGINT, SIGTERM and SIGHUP do once the process watches them.
//
// A signal handler may safely do almost nothing: no locks, no allocation,
// no walk through folders. So the handler only writes the signal's number
// into a pipe, and a watcher thread reads it and does the work as ordinary
// code:
//   - while a close receiver is set (the event loop of a playing show), the
//     first signal goes to it, and the program closes in order, as when its
//     window is closed;
//   - otherwise, and for any signal after that first one, the cleanups run
//     (temporary folders) and the signal is raised again with its default
//     action, so that the process ends the way its sender meant.
// A signal that was ignored or handled by other code when watching began is
// left alone: under nohup, SIGHUP stays ignored.
#pragma once

#include <array>
#include <csignal>
#include <functional>

namespace zel {

inline constexpr std::array<int, 3> kTerminationSignals{SIGINT, SIGTERM, SIGHUP};

// "SIGINT", "SIGTERM" or "SIGHUP"; "signal" for any other.
const char* TerminationSignalName(int signal);

// Starts watching: once per process, and again in a child made by fork,
// whose signals must never reach its parent's watcher. Any thread.
void WatchTerminationSignals();

// Work to do before a signal ends the process, run on the watcher thread in
// the order added. Adding one function twice keeps one entry.
void AddTerminationCleanup(void (*cleanup)());

// The receiver of the next signal, called on the watcher thread with its
// number; null lets signals end the process again. When this returns, the
// previous receiver is no longer running, so it may go away.
using TCloseReceiver = std::function<void(int signal)>;
void SetCloseReceiver(TCloseReceiver receiver);

}  // namespace zel
