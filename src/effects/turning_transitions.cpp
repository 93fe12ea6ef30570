/*
 * Builds the draw filter for a rolling, overturning or swapping transition from its class, variant
 * and show parameters, or returns null so the caller falls back. Rolls are tried first, by their
 * direction. Then the overturn and swap classes are matched by their constants, and each builder
 * returns null for a variant it does not know.
 */
#include "effects/turning_transitions.h"

#include <cmath>
#include <numbers>

#include "effects/overturn_effect.h"
#include "effects/roll_effect.h"
#include "effects/roller.h"
#include "effects/two_slides_effect.h"

namespace zel {

namespace {

constexpr int32_t kOverturnClass = 16;
constexpr int32_t kSwapClass = 17;

std::unique_ptr<TDrawFilter> Overturn(int32_t variant, const TEffectParams& params) {
  // Turning about the middle is the same variant four modes on.
  const int32_t mode = params.flipCenter ? variant + 4 : variant;
  if (!IsOverturnMode(mode)) return nullptr;
  return std::make_unique<TOverturnEffect>(mode, params.flipSmooth, params.flipCurving);
}

std::unique_ptr<TDrawFilter> Swap(int32_t variant, const TEffectParams& params) {
  if (!IsSwapVariant(variant)) return nullptr;
  // The maximum angle arrives in degrees and is turned into radians, so 90 becomes about 1.5708.
  const TSwapShape shape{params.swapDepth, params.swapWidth,
                         static_cast<float>(params.swapMaxAngle * std::numbers::pi / 180)};
  return std::make_unique<TTwoSlidesEffect>(variant, shape);
}

// The roll's diameter is a fraction of the view's width.
std::unique_ptr<TDrawFilter> Roll(const TRect& view, int32_t effectClass, int32_t variant, TEffectParams params) {
  if (RollDirectionOf(effectClass, variant) == 0) return nullptr;
  // The parameters are a copy, so scaling the diameter leaves the caller's untouched; a fraction
  // of 0.25 on a 1920-wide view becomes 480.
  params.rollDiameter = std::round(params.rollDiameter * static_cast<float>(view.Width()));
  return std::make_unique<TRollEffect2>(effectClass, variant, params);
}

}  // namespace

std::unique_ptr<TDrawFilter> MakeTurningTransition(const TRect& view, int32_t effectClass, int32_t variant,
                                                   const TEffectParams& params) {
  if (auto roll = Roll(view, effectClass, variant, params)) return roll;
  if (effectClass == kOverturnClass) return Overturn(variant, params);
  if (effectClass == kSwapClass) return Swap(variant, params);
  return nullptr;
}

}  // namespace zel
