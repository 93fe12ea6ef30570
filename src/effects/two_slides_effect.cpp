/*
 * Draws the two-slide swap: each slide is a card whose four corners are pushed aside by a sine of
 * the eased progress, sunk into depth and tilted, with a mirrored lower third for the variants
 * that reflect. DrawWithController renders each slide in turn, the one chosen by OutgoingFirst
 * first, and DrawSlideCard places its card, the first one also covering the cells. The incoming
 * card takes the complementary amount and negated sizes, so both start and end in place and are
 * furthest apart half-way.
 */
#include "effects/two_slides_effect.h"

#include <cassert>
#include <cmath>
#include <numbers>

#include "effects/d3d_tiles.h"
#include "effects/slide_rendering.h"
#include "render/d3d_effecter.h"
#include "render/drawer_3d.h"

namespace zel {

namespace {

// The push (A, B) of a variant for a card of the size.
TFloatPoint PushOf(int32_t variant, float sizeW, float sizeH) {
  // Any variant other than 1 to 3 pushes up; the constructor asserts the range 1 to 4.
  switch (variant) {
    case 1: return {sizeW, 0};
    case 2: return {-sizeW, 0};
    case 3: return {0, sizeH};
    default: return {0, -sizeH};
  }
}

// The card leans back on the side it moves away from: the far edge from
// the push lies deepest.
double Tilt(double push, double along, double span, double sine) {
  // A push to the right over a span of 100 puts the left edge (along 0) at 100 x sine and the
  // right edge at 0.
  if (push > 0) return (span - along) * sine;
  if (push < 0) return along * sine;
  return 0;
}

}  // namespace

bool IsSwapVariant(int32_t variant) noexcept { return variant >= 1 && variant <= 4; }

double SwapOffset(double amount, float width) { return std::sin(std::numbers::pi * amount) * width; }

TCard SwapCard(int32_t variant, double amount, float sizeW, float sizeH, const TRect& rect, const TSwapShape& shape,
               float viewHeight) {
  const TFloatPoint push = PushOf(variant, sizeW, sizeH);
  // At amounts 0 and 1 the offset is 0; at 0.5 with width 1 it is 1, a whole card size aside.
  const double m = SwapOffset(amount, shape.width);
  const double sine = std::sin(amount * shape.maxAngle);
  // Depth grows linearly with the amount, unlike the offset, so a card is deepest at amount 1
  // before LimitedDepth caps it.
  const double depth = amount * std::abs(sizeH) * shape.depth;
  const float l = static_cast<float>(rect.Left), t = static_cast<float>(rect.Top);
  const float r = static_cast<float>(rect.Right), b = static_cast<float>(rect.Bottom);
  const TFloatPoint corners[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
  TCard card;
  card.source = rect;
  for (int i = 0; i < 4; ++i) {
    // Measured from the card's own corner, so a canvas off the screen's
    // origin tilts the same.
    const double x0 = corners[i].x - l, y0 = corners[i].y - t;
    const double z = depth + Tilt(push.x, x0, std::abs(sizeW), sine) + Tilt(push.y, y0, std::abs(sizeH), sine);
    card.corners[i] = {static_cast<float>(corners[i].x + push.x * m), static_cast<float>(corners[i].y + push.y * m),
                       LimitedDepth(static_cast<float>(z), viewHeight)};
  }
  return card;
}

std::optional<TCard> SwapReflection(const TCard& card, const TRect& target) {
  const int height = target.Height();
  if (height <= 0) return std::nullopt;
  // The lowest third measured from the target, cut to the card's source; a source lying above that
  // band yields no part.
  const TRect lowest{card.source.Left, target.Bottom - height / 3, card.source.Right, card.source.Bottom};
  const TRect part = lowest.Intersect(card.source);
  if (part.IsEmpty()) return std::nullopt;
  TCard mirrored = CardPart(card, part);
  const float bottom = static_cast<float>(target.Bottom);
  // Mirrors about the target's bottom: a corner 100 above it lands 100 below.
  for (TEffPoint3D& corner : mirrored.corners) corner.y = 2 * bottom - corner.y;
  // Shaded by where the corner lies on the slide: 128 at the bottom.
  const float rows[4] = {static_cast<float>(part.Top), static_cast<float>(part.Top), static_cast<float>(part.Bottom),
                         static_cast<float>(part.Bottom)};
  for (int i = 0; i < 4; ++i)
    mirrored.brightness[i] = (rows[i] - static_cast<float>(target.Top)) * 192 / static_cast<float>(height) - 64;
  return mirrored;
}

TTwoSlidesEffect::TTwoSlidesEffect(int32_t variant, const TSwapShape& shape) : fVariant(variant), fShape(shape) {
  assert(IsSwapVariant(variant));
}

void TTwoSlidesEffect::DrawSlideCard(TEffController& controller, double progress, bool outgoing, bool first) const {
  const TRect target = TargetRect();
  if (first) CoverCells(controller);
  const double a = EaseInOut(progress);
  const float w = static_cast<float>(target.Width()), h = static_cast<float>(target.Height());
  const TCard card =
      outgoing ? SwapCard(fVariant, a, w, h, target, fShape, h) : SwapCard(fVariant, 1 - a, -w, -h, target, fShape, h);
  DrawCard(controller, target, card);
  if (!HasReflections()) return;
  if (const std::optional<TCard> reflection = SwapReflection(card, target)) {
    DrawCard(controller, target, *reflection);
  }
}

void TTwoSlidesEffect::DrawWithController(T3DDrawer& drawer, TCustomD3DEffecter& effecter, TDrawItem* slideA,
                                          TDrawItem* slideB) {
  TWorkTargetsHeld held(effecter);
  const double progress = Progress();
  const bool outgoingFirst = OutgoingFirst(progress);
  TD3DTriController controller(drawer, effecter);
  for (const bool outgoing : {outgoingFirst, !outgoingFirst}) {
    TDrawItem* slide = outgoing ? slideA : slideB;
    effecter.RenderSlide(
        EdgeRepeat(), [&] { DrawEffectSlide(drawer, slide); }, slide);
    DrawSlideCard(controller, progress, outgoing, outgoing == outgoingFirst);
  }
}

}  // namespace zel
