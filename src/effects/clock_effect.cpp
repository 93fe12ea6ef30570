/*
 * Draws the clock sweep. The constructor fixes the arrow's centre at whole pixels of the working
 * rectangle. Each frame, the arrow is generated at the angle for the progress, mirrored
 * horizontally for a reverse sweep, mapped from the working rectangle to the target rectangle, and
 * added to the controller's multi-tile batch.
 */
#include "effects/clock_effect.h"

#include <cmath>
#include <numbers>

#include "effects/rect_mapping.h"
#include "effects/tile_batch.h"

namespace zel {

namespace {

float CentrePixel(int start, int length, float fraction) {
  // Start 10, length 101 and fraction 0.5 give 60.5, which std::round takes away from zero to 61.
  return static_cast<float>(std::round(static_cast<double>(start) + static_cast<double>(length) * fraction));
}

}  // namespace

TClockEffect::TClockEffect(const TRect& workingRect, float smoothWidth, float centreX, float centreY, bool reverseSweep)
    : fWorkingRect(workingRect), fReverseSweep(reverseSweep),
      fArrow(std::make_unique<TArrow>(workingRect, CentrePixel(workingRect.Left, workingRect.Width(), centreX),
                                      CentrePixel(workingRect.Top, workingRect.Height(), centreY), smoothWidth)) {
  SetTargetRect(workingRect);
}

// Progress 0.25 gives a quarter turn, pi / 2; progress 1 gives 2 pi.
double TClockEffect::AngleAt(double progress) { return progress * 2 * std::numbers::pi; }

void TClockEffect::DrawGeometry(TEffController& controller, double progress) const {
  if (controller.IsGridEmpty()) return;
  const TRectMapping place(fWorkingRect, TargetRect());
  // The reverse sweep is the clockwise one mirrored about the middle.
  const double mirror = static_cast<double>(fWorkingRect.Left) + fWorkingRect.Right;
  DrawTileBatch(controller.MultiTile(), [&](TEffTile& tile) {
    fArrow->Generate(AngleAt(progress), [&](const TEffTriangle& triangle) {
      TEffTriangle placed;
      for (int i = 0; i < 3; ++i) {
        // x becomes Left + Right - x; with Left 0 and Right 800, x = 100 becomes 700.
        const double x = fReverseSweep ? mirror - triangle[i].x : triangle[i].x;
        const TEffPoint p = place(x, triangle[i].y);
        // Only the position is mapped; alpha passes through unchanged.
        placed[i] = {p.x, p.y, triangle[i].alpha};
      }
      tile.AddTriangle(placed);
    });
  });
}

}  // namespace zel
