/*
 * Maps a progress to the broom's angle and, each frame, feeds the broom's fan of triangles into
 * the controller's multi-tile. Each triangle is moved from the working rectangle to the target
 * rectangle, and its alpha is inverted. MakeBroomEffect splits a variant into a direction and a
 * reverse flag.
 */
#include "effects/broom_effect.h"

#include "core/obj.h"
#include "effects/broom_kinds.h"
#include "effects/rect_mapping.h"
#include "effects/tile_batch.h"

namespace zel {

namespace {

constexpr int kDirections = 8;

}  // namespace

TBroomEffect::TBroomEffect(const TRect& workingRect, float smoothWidth, float offset, int direction, bool reverse)
    : fWorkingRect(workingRect), fDirection(direction), fReverse(reverse),
      fBroom(MakeBroom(direction, workingRect, smoothWidth, offset)) {
  // MakeBroom gives null for a direction outside 1 .. 8.
  ZEL_ASSERT(fBroom != nullptr, "Broom direction outside 1 .. 8");
  SetTargetRect(workingRect);
}

double TBroomEffect::AngleAt(double progress) const {
  const double start = fBroom->StartAngle(), end = fBroom->EndAngle();
  // Linear in the progress; reversed, progress 0.25 lies three quarters of the way from start to
  // end.
  return start + (end - start) * (fReverse ? 1 - progress : progress);
}

void TBroomEffect::DrawGeometry(TEffController& controller, double progress) const {
  if (controller.IsGridEmpty()) return;
  const TRectMapping place(fWorkingRect, TargetRect());
  DrawTileBatch(controller.MultiTile(), [&](TEffTile& tile) {
    fBroom->Generate(AngleAt(progress), [&](const TEffTriangle& triangle) {
      // The broom's mask is opaque ahead of the edge: the slide shows
      // where it has passed.
      TEffTriangle placed;
      bool visible = false;
      for (int i = 0; i < 3; ++i) {
        const TEffPoint p = place(triangle[i].x, triangle[i].y);
        // After inversion, triangles whose three corners are all 0 are dropped.
        placed[i] = {p.x, p.y, 255 - triangle[i].alpha};
        visible = visible || placed[i].alpha > 0;
      }
      if (visible) tile.AddTriangle(placed);
    });
  });
}

std::unique_ptr<TBroomEffect> MakeBroomEffect(const TRect& workingRect, float smoothWidth, float offset, int variant) {
  // Example: variant 11 is direction 3, reversed.
  if (variant < 1 || variant > 2 * kDirections) return nullptr;
  const bool reverse = variant > kDirections;
  return std::make_unique<TBroomEffect>(workingRect, smoothWidth, offset, reverse ? variant - kDirections : variant,
                                        reverse);
}

}  // namespace zel
