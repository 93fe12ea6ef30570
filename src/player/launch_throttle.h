// At most one start of the same thing a second: a show whose slides start
// a program at every visit (two slides of a millisecond, repeating) starts
// it once a second, not once a frame.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/clock.h"

namespace zel {

class TLaunchThrottle {
 public:
  static constexpr uint64_t kIntervalMs = 1000;

  explicit TLaunchThrottle(TClock& clock, uint64_t intervalMs = kIntervalMs) : fClock(clock), fInterval(intervalMs) {}

  // Whether the thing named by the key may start now.
  bool MayStart(const std::string& key);
  // It started now.
  void Started(const std::string& key);

 private:
  TClock& fClock;
  uint64_t fInterval;
  // The last start of each key; keys older than the interval are dropped
  // as new ones come, so the map stays small.
  std::map<std::string, uint64_t> fLastStart;
};

}  // namespace zel
