/*
 * Describes a turning transition's frame as text by rebuilding its geometry from the filter's
 * state and target rectangle, without drawing anything. DescribeTurning tries the overturn, the
 * roll and the swap in that order through dynamic_cast. The overturn and swap describers compute
 * cards with the same helpers the effects use and list their corners. The roll describer builds a
 * roller at the progress and counts its strips through a sink.
 */
#include "effects/turning_description.h"

#include <cmath>
#include <cstdio>
#include <span>

#include "effects/overturn_effect.h"
#include "effects/roll_effect.h"
#include "effects/two_slides_effect.h"

namespace zel {

namespace {

std::string Format(const char* format, auto... values) {
  char line[256];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

std::string Corners(const TCard& card) {
  std::string text;
  for (const TEffPoint3D& c : card.corners) text += Format(" (%g %g %g)", c.x, c.y, c.z);
  return text;
}

std::string DescribeOverturn(const TOverturnEffect& overturn, double progress) {
  // The angle comes from the progress shaped by the flip smoothing parameter, and the brightness
  // is then derived from that angle.
  const double angle = OverturnAngle(progress, overturn.Params().flipSmooth);
  const TRect target = overturn.TargetRect();
  // The target's height is passed as the view height that limits the card's depths.
  const TCard card =
      OverturnCard(overturn.Mode(), angle, overturn.Params().flipCurving, target, static_cast<float>(target.Height()));
  return Format("overturn mode %d progress %g angle %.6f brightness %g\n", overturn.Mode(), progress, angle,
                OverturnBrightness(angle)) +
         "overturn corners" + Corners(card) + "\n";
}

std::string DescribeSwap(const TTwoSlidesEffect& swap, double progress) {
  const double a = EaseInOut(progress);
  const TRect target = swap.TargetRect();
  const float w = static_cast<float>(target.Width()), h = static_cast<float>(target.Height());
  // The outgoing card takes the eased amount with positive offsets. The incoming card takes 1 - a
  // with the offsets negated, so the two move apart in opposite directions.
  const TCard out = SwapCard(swap.SwapVariant(), a, w, h, target, swap.Shape(), h);
  const TCard in = SwapCard(swap.SwapVariant(), 1 - a, -w, -h, target, swap.Shape(), h);
  return Format("swap variant %d progress %g amount %.6f offsets %.6f %.6f first %s reflections %d\n",
                swap.SwapVariant(), progress, a, SwapOffset(a, swap.Shape().width),
                SwapOffset(1 - a, swap.Shape().width), TTwoSlidesEffect::OutgoingFirst(progress) ? "A" : "B",
                swap.HasReflections() ? 1 : 0) +
         "swap outgoing" + Corners(out) + "\n" + "swap incoming" + Corners(in) + "\n";
}

std::string DescribeRoll(const TRollEffect2& roll, double progress) {
  const TRoller3 roller = roll.RollerAt(roll.TargetRect(), progress);
  const TRollShape& shape = roller.Shape();
  int front = 0, back = 0;
  // The sink ignores the polygons and only tallies them. A strip counts as back when its middle is
  // wound past a quarter turn.
  const int strips = roller.GenerateStrips(
      roll.TargetRect(), [&](std::span<const TRollPoint>, bool isBack) { ++(isBack ? back : front); });
  // The cylinder count is the wound length over the strip width, rounded up. For example, with
  // span π, radius 100 and width 8, 314.16 / 8 = 39.27 gives 40.
  return Format("roll direction %d (%g %g) radius %g span %.6f strip width %g cylinder strips %d 3d %d\n",
                roll.Direction(), shape.direction.x, shape.direction.y, shape.radius, shape.span, shape.stripWidth,
                static_cast<int>(std::ceil(shape.span * shape.radius / shape.stripWidth)), shape.threeD ? 1 : 0) +
         Format("roll progress %g start %g end %g position %g strips %d front %d back %d\n", progress,
                roller.StartPosition(), roller.EndPosition(), roller.Position(), strips, front, back);
}

}  // namespace

std::string DescribeTurning(const TDrawFilter& filter, double progress) {
  if (const auto* overturn = dynamic_cast<const TOverturnEffect*>(&filter))
    return DescribeOverturn(*overturn, progress);
  if (const auto* roll = dynamic_cast<const TRollEffect2*>(&filter)) return DescribeRoll(*roll, progress);
  if (const auto* swap = dynamic_cast<const TTwoSlidesEffect*>(&filter)) return DescribeSwap(*swap, progress);
  return {};
}

}  // namespace zel
