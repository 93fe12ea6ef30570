/*
 * Builds the clock and broom transitions, each wrapped in a flat filter, and turns their computed
 * numbers into text. MakeSweepEffect chooses by class: the clock is centred at half the view's
 * width and height, and runs counter-clockwise only for variant 2. The broom comes from
 * MakeBroomEffect, and a null there makes the whole call return none. DescribeSweep unwraps the
 * flat filter's geometry and hands it to the clock or broom describer.
 */
#include "effects/sweep_catalogue.h"

#include <cstdio>

#include "effects/broom_effect.h"
#include "effects/clock_effect.h"
#include "effects/flat_filter.h"

namespace zel {

namespace {

constexpr int32_t kCounterClockwise = 2;

// snprintf writes into a 256-character buffer, so a longer line comes back cut short rather than
// overflowing.
std::string Format(const char* format, auto... values) {
  char line[256];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

std::string DescribeClock(const TClockEffect& clock, double progress) {
  const TArrow& arrow = clock.Arrow();
  std::string text = Format("clock centre %g %g soft %g sweep %s\n", arrow.CentreX(), arrow.CentreY(),
                            arrow.SoftWidth(), clock.ReverseSweep() ? "counter-clockwise" : "clockwise");
  // A progress outside 0 .. 1, NaN included, fails one of the tests and leaves out the angle line.
  if (progress >= 0 && progress <= 1) text += Format("clock angle %.6g\n", TClockEffect::AngleAt(progress));
  return text;
}

std::string DescribeBroom(const TBroomEffect& broom, double progress) {
  const TBroom& b = broom.Broom();
  const TEffPoint pivot = b.Pivot();
  std::string text = Format("broom direction %d reverse %d pivot %g %g radius %g soft angle %.6g start %.6g end %.6g\n",
                            broom.Direction(), broom.Reverse() ? 1 : 0, pivot.x, pivot.y, b.Radius(), b.SoftAngle(),
                            b.StartAngle(), b.EndAngle());
  if (progress >= 0 && progress <= 1) text += Format("broom angle %.6g\n", broom.AngleAt(progress));
  return text;
}

}  // namespace

std::unique_ptr<TDrawFilter> MakeSweepEffect(const TRect& view, int32_t effectClass, int32_t variant, float broomOffset,
                                             float smoothWidth) {
  if (effectClass == kClockClass)
    return std::make_unique<TFlatFilter>(
        std::make_unique<TClockEffect>(view, smoothWidth, 0.5f, 0.5f, variant == kCounterClockwise));
  if (effectClass != kBroomClass) return nullptr;
  std::unique_ptr<TBroomEffect> broom = MakeBroomEffect(view, smoothWidth, broomOffset, variant);
  if (!broom) return nullptr;
  // Reversed, the broom turns back over the outgoing slide, which it
  // takes away from the incoming one drawn beneath.
  const bool reverse = broom->Reverse();
  auto filter = std::make_unique<TFlatFilter>(std::move(broom));
  filter->SetReverse(reverse);
  return filter;
}

std::string DescribeSweep(const TDrawFilter& filter, double progress) {
  const auto* flat = dynamic_cast<const TFlatFilter*>(&filter);
  if (!flat) return {};
  // Anything other than a flat filter holding a clock or a broom gives empty text.
  if (const auto* clock = dynamic_cast<const TClockEffect*>(&flat->Geometry())) return DescribeClock(*clock, progress);
  if (const auto* broom = dynamic_cast<const TBroomEffect*>(&flat->Geometry())) return DescribeBroom(*broom, progress);
  return {};
}

}  // namespace zel
