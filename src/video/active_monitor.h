// A monitor with one worker thread that runs the monitor's procedure once.
// Video extractors are active monitors: their worker decodes while the
// drawer's thread takes frames under the same monitor. At process end the
// program waits (up to 10 s) for every worker still running to end.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/thread.h"
#include "video/monitor.h"

namespace zel {

enum class TActiveState : uint8_t { Idle = 0, StartRequested = 1, Running = 2, Ended = 3 };

class TActiveMonitor;

// The worker: runs its monitor's procedure once.
class TActiveThread : public TThread {
 public:
  explicit TActiveThread(TActiveMonitor& owner) : fOwner(owner) {}
  ~TActiveThread() override { Stop(); }

 protected:
  void Execute() override;

 private:
  TActiveMonitor& fOwner;
};

class TActiveMonitor : public TMonitor {
 public:
  ~TActiveMonitor() override;

  TActiveState State() const { return fState.load(std::memory_order_acquire); }
  bool StopRequested() const { return fStop.load(std::memory_order_acquire); }

  // Workers of all monitors that are running now.
  static int32_t RunningWorkers();
  // Polls every 10 ms until no worker runs; false when time ran out.
  static bool WaitForWorkers(uint32_t timeoutMs);
  static constexpr uint32_t kProcessEndWaitMs = 10000;

 protected:
  // Starts the worker on Run.
  void StartWorker();
  // Raises the stop flag under the monitor (which wakes a waiting worker).
  void RequestStop();
  // Waits for the worker to end; a class whose Run uses its own members
  // calls this in its destructor.
  void JoinWorker();
  virtual void Run() = 0;

 private:
  friend class TActiveThread;
  void RunWorker();

  std::atomic<TActiveState> fState{TActiveState::Idle};
  std::atomic<bool> fStop{false};
  std::unique_ptr<TActiveThread> fThread;
};

}  // namespace zel
