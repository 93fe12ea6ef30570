// The catalogue's transitions that move the slide in space: the rolls
// (classes 14 and 15), the overturn (16) and the two-slide swap (17).
#pragma once

#include <cstdint>
#include <memory>

#include "core/geometry.h"
#include "effects/draw_filter.h"
#include "show/effect_params.h"

namespace zel {

// The effect of the class and variant laid out in the view, or none when
// the class is not one of these or the class has no such variant (the
// caller then draws a cross-fade). The parameters are the unscaled ones.
std::unique_ptr<TDrawFilter> MakeTurningTransition(const TRect& view, int32_t effectClass, int32_t variant,
                                                   const TEffectParams& params);

}  // namespace zel
