/*
 * Keeps a worker thread's queue as a deque of ref-counted items behind fLock, where a null deque
 * means the queue is closed. Post and SendWait both go through Append, which adds an item and sets
 * fArrived. Process, on the worker, pops one item at a time and runs the handler outside the lock.
 * Close takes the whole deque away and releases every waiting sender.
 */
#include "app/thread_event_list.h"

#include <mutex>

#include "core/clock.h"
#include "core/log.h"

namespace zel {

TThreadEventList::TThreadEventList(THandler handler, int bucketCount)
    : TPostEventList(bucketCount), fHandler(std::move(handler)),
      fItems(std::make_unique<std::deque<TRef<TMessageItem>>>()) {}

TThreadEventList::~TThreadEventList() { Close(); }

bool TThreadEventList::Append(const TRef<TMessageItem>& item) {
  {
    std::lock_guard lock(fLock);
    // The item is refused once the queue is closed; for a post, the item and its payload die with
    // the caller's reference.
    if (!fItems) return false;
    fItems->push_back(item);
  }
  fArrived.Set();
  return true;
}

void TThreadEventList::Post(uint32_t code, std::unique_ptr<TObj> payload) {
  // Checked and appended under one lock, so the payload is either queued or
  // freed here (when the item is dropped), never both.
  if (!Append(MakeRef<TMessageItem>(code, std::move(payload)))) return;
  WakeUp(false);
}

bool TThreadEventList::SendWait(uint32_t code, TObj* payload) {
  auto item = MakeRef<TMessageItem>(code, payload);
  // On a closed queue Done would never be set, so returning here keeps the sender from waiting
  // forever.
  if (!Append(item)) return false;
  WakeUp(true);
  item->Done->Wait(kInfinite);
  return item->Delivered.load(std::memory_order_acquire);
}

int TThreadEventList::Process() {
  int handled = 0;
  for (;;) {
    TRef<TMessageItem> item;
    {
      std::lock_guard lock(fLock);
      if (!fItems || fItems->empty()) break;
      // The item is taken out under the lock but handled outside it, so other threads can post or
      // close meanwhile.
      item = std::move(fItems->front());
      fItems->pop_front();
    }
    try {
      bool done = false;
      if (fHandler) fHandler(this, item->Code, done, item->Payload());
      if (!done) Fire(this, item->Code, item->Payload());
    } catch (const EAbort&) {
      // Silent by design.
    } catch (const std::exception& e) {
      Log().Write("Message " + std::to_string(item->Code) + " handler failed: " + ExceptionClassName(e) + ": " +
                  e.what());
    } catch (...) {
      Log().Write("Message " + std::to_string(item->Code) + " handler failed");
    }
    // This is reached even when the handler threw, so a sender always wakes and sees Delivered
    // true.
    if (item->IsSent()) {
      item->Delivered.store(true, std::memory_order_release);
      item->Done->Set();
    }
    ++handled;
  }
  return handled;
}

void TThreadEventList::Close() {
  std::unique_ptr<std::deque<TRef<TMessageItem>>> items;
  {
    std::lock_guard lock(fLock);
    items = std::move(fItems);
    if (!items) return;
    for (const auto& item : *items) {
      // Delivered stays false for these senders, so their SendWait returns false.
      if (item->IsSent()) item->Done->Set();
    }
  }
  fArrived.Set();
  // Posted payloads are freed here, outside the lock: their destructors may
  // post again (to a queue that now frees at once).
}

bool TThreadEventList::Closed() {
  std::lock_guard lock(fLock);
  return !fItems;
}

bool TThreadEventList::WaitForMessage(uint32_t timeoutMs) {
  {
    std::lock_guard lock(fLock);
    // A closed queue counts as ready, so the owner's loop goes on to Process and finds it closed.
    if (!fItems || !fItems->empty()) return true;
  }
  return Clock().WaitFor(fArrived, timeoutMs);
}

int TThreadEventList::PendingCount() {
  std::lock_guard lock(fLock);
  return fItems ? static_cast<int>(fItems->size()) : 0;
}

}  // namespace zel
