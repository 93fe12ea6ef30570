/*
 * Hands a non-negative limit to the clock and records it for LastLimit, before any repositioning.
 */
#include "audio/show_music.h"

namespace zel {

void TSilentShowMusic::SetTime(double time, double limit) {
  if (limit >= 0) {
    fLastLimit.store(limit, std::memory_order_release);
    fClock.SetLimit(limit);
  }
  if (time >= 0) fClock.Reposition(time);
}

}  // namespace zel
