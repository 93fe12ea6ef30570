#include "platform/event_loop.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/obj.h"
#include "core/tick_count.h"
#include "platform/sdl/sdl_window_events.h"
#include "platform/termination_signals.h"

namespace zel {

namespace {

// Without windows nothing but other code and signals puts events into SDL's
// queue, so it is looked at this often while the thread waits.
constexpr int kSystemPollMs = 20;

bool VideoUp() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

}  // namespace

TEventLoop::TEventLoop() {
  // SDL's own handling covers SIGINT and SIGTERM but not SIGHUP, and knows
  // nothing of the cleanups due before a signal ends the process: the
  // process watches the three itself (termination_signals.h).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Closing a window is that window's event alone: Quit comes only from a
  // signal, so a window that refuses to close (a kiosk's) stays.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  ZEL_ASSERT(SDL_InitSubSystem(SDL_INIT_EVENTS) == 0, "Error: SDL event subsystem");
  ZEL_ASSERT(SdlWakeEventType() != static_cast<uint32_t>(-1), "Error: SDL user event");
  SDL_FlushEvent(SdlWakeEventType());
  // A signal closes the program as closing its window does: whoever handles
  // the Quit window event closes in order.
  WatchTerminationSignals();
  SetCloseReceiver([](int) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  });
}

TEventLoop::~TEventLoop() {
  // Waits for a receiver that is running: SDL's queue must outlive it.
  SetCloseReceiver(nullptr);
  SDL_FlushEvent(SdlWakeEventType());
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

void TEventLoop::PostPrivate(uint32_t message, uintptr_t wParam, intptr_t lParam, bool urgent) {
  bool pushWake = false;
  {
    std::lock_guard lock(fLock);
    if (urgent) {
      fPrivate.push_front({message, wParam, lParam});
    } else {
      fPrivate.push_back({message, wParam, lParam});
    }
    if (VideoUp() && !fWakePending) pushWake = fWakePending = true;
  }
  fPosted.notify_one();
  if (pushWake) {
    SDL_Event wake{};
    wake.type = SdlWakeEventType();
    // A refused push (full SDL queue) only delays the message until the next
    // system event or poll: the message itself is safe in our queue.
    if (SDL_PushEvent(&wake) != 1) {
      std::lock_guard lock(fLock);
      fWakePending = false;
    }
  }
}

void TEventLoop::DiscardPrivate(uint32_t message) {
  std::lock_guard lock(fLock);
  std::erase_if(fPrivate, [&](const TPrivate& p) { return p.message == message; });
}

size_t TEventLoop::PendingPrivate() {
  std::lock_guard lock(fLock);
  return fPrivate.size();
}

bool TEventLoop::TakePrivate(TNativeMessage& out) {
  std::lock_guard lock(fLock);
  if (fPrivate.empty()) return false;
  const TPrivate p = fPrivate.front();
  fPrivate.pop_front();
  out = {p.message, p.wParam, p.lParam, nullptr};
  return true;
}

bool TEventLoop::TakeSystem(TNativeMessage& out, int waitMs) {
  SDL_Event event;
  // Events the program has no use for are passed over; only the first
  // take waits.
  for (int wait = waitMs;; wait = 0) {
    const int got = wait > 0 ? SDL_WaitEventTimeout(&event, wait) : SDL_PollEvent(&event);
    if (!got) return false;
    const std::optional<TWindowEvent> translated = WindowEventFromSdl(event, CurrentSdlInputState());
    if (!translated) continue;
    if (translated->kind == TWindowEventKind::WakeUp) {
      // A wake-up only ends SDL's wait: the events queued behind it are
      // still taken, so that a poll does not stop short of them (the
      // posted messages are taken by the caller next).
      std::lock_guard lock(fLock);
      fWakePending = false;
      continue;
    }
    fEvent = *translated;
    out = {kWindowEventMessage, 0, 0, &fEvent};
    return true;
  }
}

bool TEventLoop::Wait(TNativeMessage& out, int timeoutMs) {
  const uint64_t start = TickCount();
  for (;;) {
    if (TakePrivate(out)) return true;
    if (TakeSystem(out, 0)) return true;
    int remaining = kSystemPollMs;
    if (timeoutMs != kNoTimeLimit) {
      const uint64_t elapsed = TickCount() - start;
      if (elapsed >= static_cast<uint64_t>(timeoutMs)) return false;
      remaining = static_cast<int>(static_cast<uint64_t>(timeoutMs) - elapsed);
    }
    if (VideoUp()) {
      // SDL's own wait: woken by window events and by our wake-up event.
      if (TakeSystem(out, remaining)) return true;
    } else {
      // Slices, so that SDL's queue is looked at and a clock that moves by
      // other means than real time is read again.
      std::unique_lock lock(fLock);
      fPosted.wait_for(lock, std::chrono::milliseconds(std::min(remaining, kSystemPollMs)),
                       [&] { return !fPrivate.empty(); });
    }
  }
}

void TEventLoop::ReleaseMouseCapture() {
  if (VideoUp()) SDL_CaptureMouse(SDL_FALSE);
}

}  // namespace zel
