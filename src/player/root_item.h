// The frame scene: the slides to draw this frame (one, or two through the
// transition of the incoming one) and the layer above them, on the show's
// background colour, optionally sharpened as a whole.
#pragma once

#include <cstdint>
#include <vector>

#include "draw/draw_item.h"
#include "draw/draw_transition.h"
#include "imaging/color.h"

namespace zel {

class TRootItem : public TDrawItem {
 public:
  // Items in drawing order; the last is the layer above the slides when
  // hasOverlay is set. The transition, when given, leads from the first
  // item to the second; transitionTime is where it stands (the time it was
  // set to), so that a transition that stands still is no change.
  void SetScene(std::vector<TDrawItem*> items, TDrawTransition* transition, bool hasOverlay, double transitionTime = 0);
  void Clear();
  const std::vector<TDrawItem*>& Items() const noexcept { return fItems; }
  TDrawTransition* Transition() const noexcept { return fTransition; }
  // The scene differs from the one drawn last: other items, another
  // transition, or the transition at another time.
  bool SceneChanged() const noexcept { return fSceneChanged; }
  // The same items through the same transition as the frame drawn last:
  // at most the transition's time moved.
  bool SameItemsAsDrawn() const noexcept {
    return !fPrevious.empty() && fItems == fPrevious && fTransition == fPreviousTransition;
  }
  void MarkDrawn();

  void SetBackground(TColor color) noexcept { fBackground = color; }
  TColor Background() const noexcept { return fBackground; }
  void SetSharpening(float amount, uint8_t threshold) noexcept {
    fSharpenAmount = amount;
    fSharpenThreshold = threshold;
  }

  void Draw(TDeviceDrawer& drawer) override;
  void AfterDraw(TDeviceDrawer& drawer) override;

 private:
  void DrawSlides(TDeviceDrawer& drawer, size_t count);

  std::vector<TDrawItem*> fItems;
  std::vector<TDrawItem*> fPrevious;
  TDrawTransition* fTransition = nullptr;
  double fTransitionTime = 0;
  TDrawTransition* fPreviousTransition = nullptr;
  double fPreviousTransitionTime = 0;
  bool fHasOverlay = false;
  bool fSceneChanged = true;
  TColor fBackground = 0xFF000000;
  float fSharpenAmount = 0;
  uint8_t fSharpenThreshold = 0;
  bool fFailureLogged = false;
};

}  // namespace zel
