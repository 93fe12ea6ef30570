/*
 * Runs a monitor's procedure on one worker thread and counts the workers running in the process.
 * StartWorker raises the count before the thread starts, and RunWorker lowers it after Run returns
 * or throws a standard exception. WaitForWorkers polls that count, and a static object calls it at
 * process end.
 */
#include "video/active_monitor.h"

#include <chrono>
#include <thread>

#include "core/log.h"

namespace zel {

namespace {

constinit std::atomic<int32_t> gRunningWorkers{0};

// At process end, workers still decoding are given time to end before
// the libraries they use go away.
struct TWorkersAtProcessEnd {
  ~TWorkersAtProcessEnd() { TActiveMonitor::WaitForWorkers(TActiveMonitor::kProcessEndWaitMs); }
} gWorkersAtProcessEnd;

}  // namespace

void TActiveThread::Execute() { fOwner.RunWorker(); }

TActiveMonitor::~TActiveMonitor() { JoinWorker(); }

int32_t TActiveMonitor::RunningWorkers() { return gRunningWorkers.load(std::memory_order_acquire); }

bool TActiveMonitor::WaitForWorkers(uint32_t timeoutMs) {
  constexpr uint32_t kPollMs = 10;
  // Waiting counts requested sleeps rather than clock time; a timeout of 0 returns false at once
  // while a worker runs.
  for (uint32_t waited = 0; RunningWorkers() > 0; waited += kPollMs) {
    if (waited >= timeoutMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  return true;
}

void TActiveMonitor::StartWorker() {
  if (fThread) return;
  fState.store(TActiveState::StartRequested, std::memory_order_release);
  // The count rises before the thread exists, so a wait begun right after StartWorker already sees
  // the worker.
  gRunningWorkers.fetch_add(1, std::memory_order_acq_rel);
  fThread = std::make_unique<TActiveThread>(*this);
  fThread->Start();
}

void TActiveMonitor::RunWorker() {
  fState.store(TActiveState::Running, std::memory_order_release);
  try {
    Run();
  } catch (const std::exception& error) {
    Log().Write(std::string("Video worker ended by an error: ") + error.what());
  }
  fState.store(TActiveState::Ended, std::memory_order_release);
  gRunningWorkers.fetch_sub(1, std::memory_order_acq_rel);
}

void TActiveMonitor::RequestStop() {
  std::lock_guard lock(*this);
  fStop.store(true, std::memory_order_release);
}

void TActiveMonitor::JoinWorker() {
  if (!fThread) return;
  // Stop is raised before waiting so that a Run that checks StopRequested can return and the wait
  // can end.
  RequestStop();
  fThread->WaitFor();
  fThread.reset();
}

}  // namespace zel
