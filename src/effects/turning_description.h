// The numbers the turning transitions compute for a frame, as text for
// the author's tool: angles, brightness, card corners, swap offsets, roll
// positions and strip counts.
#pragma once

#include <string>

#include "effects/draw_filter.h"

namespace zel {

// One line per fact at the progress (0 .. 1), each ending in a newline;
// empty for a filter that is none of the turning transitions. The filter's
// target rectangle must be set.
std::string DescribeTurning(const TDrawFilter& filter, double progress);

}  // namespace zel
