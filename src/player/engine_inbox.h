// Messages into the engine's queue by their codes: the queue itself carries
// plain numbers, and these are the only places that turn a code into one.
#pragma once

#include <memory>

#include "app/thread_event_list.h"
#include "player/engine_messages.h"

namespace zel {

// The queue owns the payload from here on.
inline void PostEngineMessage(TThreadEventList& queue, TEngineMessage code, std::unique_ptr<TObj> payload) {
  queue.Post(CodeNumber(code), std::move(payload));
}

// Waits until the engine handled the message; false when its queue was or
// became closed first. The payload stays the caller's.
inline bool SendEngineMessage(TThreadEventList& queue, TEngineMessage code, TObj* payload) {
  return queue.SendWait(CodeNumber(code), payload);
}

}  // namespace zel
