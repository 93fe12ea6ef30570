// The processes a show started that may still run: counted so that a show
// cannot start them without bound, and reaped without a signal handler or
// a waiting thread (each check collects the ones that ended).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <vector>

namespace zel {

class TChildProcesses {
 public:
  // At most this many started processes live at once.
  static constexpr size_t kDefaultLimit = 8;

  explicit TChildProcesses(size_t limit = kDefaultLimit) : fLimit(limit) {}
  // Collects the ones that ended; the others run on and are collected by
  // the system once the player ends.
  ~TChildProcesses();
  TChildProcesses(const TChildProcesses&) = delete;
  TChildProcesses& operator=(const TChildProcesses&) = delete;

  // The started processes still running (the ended ones are collected).
  size_t Live();
  // Whether another start would pass the limit.
  bool Full() { return Live() >= fLimit; }
  size_t Limit() const noexcept { return fLimit; }
  void Add(pid_t child) { fChildren.push_back(child); }

 private:
  // Waits for the ended children without blocking, by their ids only, so
  // that no other child of the player is collected here.
  void Reap();

  size_t fLimit;
  std::vector<pid_t> fChildren;
};

}  // namespace zel
