// The catalogue's turning transitions: the clock sweep (class 3) and the
// broom (class 11), drawn as flat geometry over the incoming slide (the
// reversed broom over the outgoing one).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/geometry.h"
#include "effects/draw_filter.h"

namespace zel {

inline constexpr int32_t kClockClass = 3;
inline constexpr int32_t kBroomClass = 11;

// The clock about the middle for every variant, counter-clockwise for
// variant 2; the broom for variants 1 .. 16 with the offset in pixels.
// None for another class or a broom variant outside 1 .. 16: the caller
// draws a cross-fade then.
std::unique_ptr<TDrawFilter> MakeSweepEffect(const TRect& view, int32_t effectClass, int32_t variant, float broomOffset,
                                             float smoothWidth);

// The numbers the clock or the broom computed, one line each, at the
// progress when it is 0 .. 1; empty for any other filter.
std::string DescribeSweep(const TDrawFilter& filter, double progress);

}  // namespace zel
