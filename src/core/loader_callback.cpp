#include "core/loader_callback.h"

#include <atomic>

#include "core/exceptions.h"

namespace zel {

namespace {

thread_local const std::atomic<bool>* tStopFlag = nullptr;

}  // namespace

void SetThreadStopFlag(const std::atomic<bool>* flag) { tStopFlag = flag; }

bool ThreadStopRequested() { return tStopFlag && tStopFlag->load(std::memory_order_acquire); }

void CallLoaderCallback() {
  if (ThreadStopRequested()) throw EAbort();
  // Read on every chunk: without a hook the call costs one atomic load.
  if (!gLoaderCallback.Installed()) return;
  if (const TProgressCallback callback = gLoaderCallback.Get()) callback();
}

TProgressCallback LoaderProgress() {
  return [] { CallLoaderCallback(); };
}

}  // namespace zel
