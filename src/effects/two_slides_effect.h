// The two-slide swap (class 17): both slides are cards that move apart
// sideways (or up and down), recede into the depth and come back, trading
// places half-way; variants 1 and 2 also show the cards' reflections on
// the floor below them.
#pragma once

#include <cstdint>
#include <optional>

#include "effects/card_drawing.h"
#include "effects/draw_filter.h"

namespace zel {

// Variants 1 to 4: the outgoing card moves right, left, down or up.
bool IsSwapVariant(int32_t variant) noexcept;

struct TSwapShape {
  float depth = 4;     // how far back a card goes, in view heights
  float width = 1;     // how far aside it goes, in card sizes
  float maxAngle = 0;  // radians; the tilt at the amount 1
};

// sin(pi x amount) x width: how many card sizes a card is pushed aside.
double SwapOffset(double amount, float width);

// The card of the rectangle moved by the amount (0 .. 1, 0 in place). The
// size is the card's (width, height) for the outgoing card, negated for
// the incoming one, so the two go opposite ways. Depths are limited for
// the view height.
TCard SwapCard(int32_t variant, double amount, float sizeW, float sizeH, const TRect& rect, const TSwapShape& shape,
               float viewHeight);

// The lowest third of the card mirrored about the target's bottom, shaded
// from 128 at the mirror line to 64; none for a target of no height.
std::optional<TCard> SwapReflection(const TCard& card, const TRect& target);

class TTwoSlidesEffect : public TDrawFilter {
 public:
  // The variant must satisfy IsSwapVariant.
  TTwoSlidesEffect(int32_t variant, const TSwapShape& shape);

  int32_t SwapVariant() const noexcept { return fVariant; }
  const TSwapShape& Shape() const noexcept { return fShape; }
  bool HasReflections() const noexcept { return fVariant <= 2; }

  // Which slide a frame draws first (under the other): the incoming one
  // in the first half, the outgoing one from the middle on. It follows
  // the progress alone, so every frame is the same whatever came before.
  static bool OutgoingFirst(double progress) { return progress >= 0.5; }
  // One slide's card (and reflection); the first card of the frame
  // clears the cells beforehand.
  void DrawSlideCard(TEffController& controller, double progress, bool outgoing, bool first) const;

 protected:
  void DrawWithController(T3DDrawer& drawer, TCustomD3DEffecter& effecter, TDrawItem* slideA,
                          TDrawItem* slideB) override;

 private:
  int32_t fVariant;
  TSwapShape fShape;
};

}  // namespace zel
