/*
 * Allows a key to start again only once the interval since its last recorded start has passed.
 */
#include "player/launch_throttle.h"

#include <iterator>

namespace zel {

bool TLaunchThrottle::MayStart(const std::string& key) {
  const auto found = fLastStart.find(key);
  // With 1000 ms, a start at 5000 blocks 5999 and allows 6000.
  return found == fLastStart.end() || fClock.Milliseconds() - found->second >= fInterval;
}

void TLaunchThrottle::Started(const std::string& key) {
  const uint64_t now = fClock.Milliseconds();
  for (auto it = fLastStart.begin(); it != fLastStart.end();) {
    it = now - it->second >= fInterval ? fLastStart.erase(it) : std::next(it);
  }
  fLastStart[key] = now;
}

}  // namespace zel
