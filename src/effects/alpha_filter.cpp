/*
 * Draws each frame of the cross-fade: the outgoing slide goes straight to the screen, the incoming
 * one is rendered through the effecter, and work target 1 is then laid over the target rectangle
 * with an alpha from the progress. When both slides are kept and the fade ends are wanted, the
 * ends are read once under a key of snapshot generation and target rectangle, and each drawn frame
 * is recorded as a mix of them. A later frame may then skip drawing and be mixed from the held
 * ends.
 */
#include "effects/alpha_filter.h"

#include <cmath>

#include "effects/slide_rendering.h"
#include "render/d3d_effecter.h"
#include "render/drawer_3d.h"

namespace zel {

// Example: progress 0.5 gives round(127.5) = 128.
uint8_t CrossFadeAlpha(double progress) {
  const double alpha = std::round(progress * 255.0);
  // The negated test also sends NaN and negative progress to 0.
  if (!(alpha > 0)) return 0;
  // Progress above 1 clamps to 255.
  return alpha >= 255 ? 255 : static_cast<uint8_t>(alpha);
}

void TAlphaFilter::DrawWithController(T3DDrawer& drawer, TCustomD3DEffecter& effecter, TDrawItem* slideA,
                                      TDrawItem* slideB) {
  TWorkTargetsHeld held(effecter);
  TFadeEnds& ends = effecter.FadeEnds();
  const uint8_t alpha = CrossFadeAlpha(Progress());
  const TFadeKey key = FadeKey(effecter);
  // Both slides are drawn unless the ends may leave the screen undrawn for this key and both
  // slides are kept.
  if (ends.MayLeaveUndrawn(drawer.Screen(), key) && effecter.SlidesKept(slideA, slideB, EdgeRepeat())) {
    // The export mixes this frame from the ends it holds.
    ends.Mixed(drawer.Screen(), key, alpha, false);
    return;
  }
  // Both calls always run, so both slides are drawn even when the first is not kept.
  const bool keptA = effecter.DrawSlideDirect(slideA, [&] { DrawEffectSlide(drawer, slideA); });
  const bool keptB = effecter.RenderSlide(
      EdgeRepeat(), [&] { DrawEffectSlide(drawer, slideB); }, slideB);
  // Ends are read and mixed only while both slides are kept and an export wants them.
  const bool still = keptA && keptB && ends.Wanted();
  // The key is taken again here because drawing the slides can move the snapshot generation.
  if (still && !ends.Holds(FadeKey(effecter))) ReadFadeEnds(drawer, effecter, slideA);
  // Drawn after ReadFadeEnds has put slide A back, so the fade lies over the outgoing slide.
  DrawTargetWithAlpha(drawer, effecter, alpha);
  if (still) ends.Mixed(drawer.Screen(), FadeKey(effecter), alpha);
}

// A new snapshot generation or target rectangle gives a new key, so ends held under the old one no
// longer match.
TFadeKey TAlphaFilter::FadeKey(const TCustomD3DEffecter& effecter) const {
  return {effecter.Snapshots().Generation(), TargetRect()};
}

void TAlphaFilter::ReadFadeEnds(T3DDrawer& drawer, TCustomD3DEffecter& effecter, TDrawItem* slideA) const {
  TFadeEnds& ends = effecter.FadeEnds();
  const TFadeKey key = FadeKey(effecter);
  // If the From end cannot be read, the To end is not read either.
  if (!ends.Read(drawer.Screen(), TFadeEnds::TEnd::From, key)) return;
  // Full alpha covers the outgoing slide completely, so the screen now shows the To end.
  DrawTargetWithAlpha(drawer, effecter, 255);
  ends.Read(drawer.Screen(), TFadeEnds::TEnd::To, key);
  // Drawn again only if its copy was lost, which moves the key.
  effecter.DrawSlideDirect(slideA, [&] { DrawEffectSlide(drawer, slideA); });
}

void TAlphaFilter::DrawTargetWithAlpha(T3DDrawer& drawer, TCustomD3DEffecter& effecter, uint8_t alpha) const {
  TCustomTexture* textures[1] = {effecter.WorkTarget(1)};
  const TRect& dest = TargetRect();
  // Nothing is drawn without a work target or over an empty rectangle.
  if (!textures[0] || dest.IsEmpty()) return;
  T3DScreen& screen = drawer.Screen();
  // What the screen's batcher still holds lies under the fade.
  screen.Batcher().Flush();
  const TFloatPoint a = screen.ScreenToSpace({static_cast<float>(dest.Left), static_cast<float>(dest.Top)});
  const TFloatPoint b = screen.ScreenToSpace({static_cast<float>(dest.Right), static_cast<float>(dest.Bottom)});
  const TScreenPoint corners[4] = {{a.x, a.y, 0}, {b.x, a.y, 0}, {b.x, b.y, 0}, {a.x, b.y, 0}};
  // The work target was rendered with its origin at the area's corner.
  const TRect& area = effecter.Area();
  // Texture coordinates are pixels from the area's corner: a destination left of 110 in an area
  // starting at 100 gives u = 10.
  const float l = static_cast<float>(dest.Left - area.Left), t = static_cast<float>(dest.Top - area.Top);
  const float r = static_cast<float>(dest.Right - area.Left), bt = static_cast<float>(dest.Bottom - area.Top);
  const TFloatPoint texCorners[4] = {{l, t}, {r, t}, {r, bt}, {l, bt}};
  const TColor color = MakeColor(255, 255, 255, alpha);
  const TColor colors[3] = {color, color, color};
  // The quad is split along the diagonal from corner 0 to corner 2; the corners run top-left,
  // top-right, bottom-right, bottom-left.
  static constexpr int kTriangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
  TVertexBuffer& batcher = effecter.TexturedBatcher();
  batcher.Begin(textures);
  for (const auto& triangle : kTriangles) {
    const TScreenPoint points[3] = {corners[triangle[0]], corners[triangle[1]], corners[triangle[2]]};
    const TTriangleCoords coords[1] = {{{texCorners[triangle[0]], texCorners[triangle[1]], texCorners[triangle[2]]}}};
    batcher.AddTriangle(points, colors, coords);
  }
  batcher.Flush();
}

}  // namespace zel
