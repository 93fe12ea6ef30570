/*
 * Builds and draws the overturn as a single card. The angle comes from the progress, and
 * OverturnCard turns the target rectangle into four 3D corners that share one brightness. The
 * effect clears the controller's cells and draws that card over the slide rendered into the work
 * target. DrawWithController chooses the slide by progress, so one card geometry serves the
 * outgoing slide and the incoming one.
 */
#include "effects/overturn_effect.h"

#include <cassert>
#include <cmath>
#include <numbers>

#include "effects/d3d_tiles.h"
#include "effects/slide_rendering.h"
#include "render/d3d_effecter.h"
#include "render/drawer_3d.h"

namespace zel {

namespace {

bool TurnsAboutVerticalAxis(int32_t mode) { return mode == 1 || mode == 2 || mode == 5 || mode == 6; }
bool TurnsBackwards(int32_t mode) { return mode % 2 == 1; }
bool TurnsAboutMiddle(int32_t mode) { return mode >= 5; }

}  // namespace

bool IsOverturnMode(int32_t mode) noexcept { return mode >= 1 && mode <= 8; }

double OverturnAngle(double progress, bool smooth) {
  return std::numbers::pi * (smooth ? EaseInOut(progress) : progress);
}

// Gives 255 when facing the viewer (angle 0 or pi) and 100 when edge-on (pi/2).
float OverturnBrightness(double angle) { return static_cast<float>(std::round(std::abs(std::cos(angle)) * 155 + 100)); }

TCard OverturnCard(int32_t mode, double angle, float curving, const TRect& rect, float viewHeight) {
  const bool vertical = TurnsAboutVerticalAxis(mode);
  const double phi = TurnsBackwards(mode) ? -angle : angle;
  const double d = (vertical ? rect.Width() : rect.Height()) / 2.0;
  // Past the quarter turn the card shows its other side: the edges keep
  // their sides, so the slide is never seen mirrored.
  const double q = std::abs(phi) < std::numbers::pi / 2 ? 1 : -1;
  // Multiplying by q makes c equal |cos phi| x d, so lo never exceeds hi. Example: width 200 from
  // 0, angle pi/4, curving 1 gives d 100, e = c = 70.7, lo 29.3 and hi 170.7.
  const double e = std::sin(phi) * d * curving * q;
  const double c = std::cos(phi) * d * q;
  const double middle = vertical ? (rect.Left + rect.Right) / 2.0 : (rect.Top + rect.Bottom) / 2.0;
  // When the card keeps its edge, one depth is 0 and the other is 2|e| (0 and 141.4 in the
  // example). Turning about the middle gives -e and e.
  const double nearZ = TurnsAboutMiddle(mode) ? -e : std::abs(e) - e;
  const double farZ = TurnsAboutMiddle(mode) ? e : e + std::abs(e);
  const float lo = static_cast<float>(middle - c), hi = static_cast<float>(middle + c);
  const float z0 = LimitedDepth(static_cast<float>(nearZ), viewHeight);
  const float z1 = LimitedDepth(static_cast<float>(farZ), viewHeight);
  const float l = static_cast<float>(rect.Left), t = static_cast<float>(rect.Top);
  const float r = static_cast<float>(rect.Right), b = static_cast<float>(rect.Bottom);
  TCard card;
  card.source = rect;
  if (vertical) {
    // z0 belongs to the lo edge (left or top) and z1 to the hi edge.
    card.corners = {TEffPoint3D{lo, t, z0}, {hi, t, z1}, {hi, b, z1}, {lo, b, z0}};
  } else {
    card.corners = {TEffPoint3D{l, lo, z0}, {r, lo, z0}, {r, hi, z1}, {l, hi, z1}};
  }
  card.brightness.fill(OverturnBrightness(angle));
  return card;
}

TOverturnEffect::TOverturnEffect(int32_t mode, bool smooth, float curving)
    : fMode(mode), fSmooth(smooth), fCurving(curving) {
  assert(IsOverturnMode(mode));
}

void TOverturnEffect::DrawGeometry(TEffController& controller, double progress) const {
  const TRect target = TargetRect();
  // The cells are cleared before the card is drawn, so the area a narrowing card leaves shows the
  // cleared cells.
  CoverCells(controller);
  const double angle = OverturnAngle(progress, fSmooth);
  DrawCard(controller, target, OverturnCard(fMode, angle, fCurving, target, static_cast<float>(target.Height())));
}

void TOverturnEffect::DrawWithController(T3DDrawer& drawer, TCustomD3DEffecter& effecter, TDrawItem* slideA,
                                         TDrawItem* slideB) {
  TWorkTargetsHeld held(effecter);
  // The outgoing slide turns away, then the incoming one turns on.
  TDrawItem* shown = Progress() < 0.5 ? slideA : slideB;
  effecter.RenderSlide(
      EdgeRepeat(), [&] { DrawEffectSlide(drawer, shown); }, shown);
  TD3DTriController controller(drawer, effecter);
  DrawGeometry(controller, Progress());
}

}  // namespace zel
