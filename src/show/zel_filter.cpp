/*
 * Implements the filter's part in drawing a transition. Prepare asks the process-wide factory for
 * an effect at most once per filter and passes it the current time. DrawEffect draws through that
 * effect or falls back to the incoming slide. AfterDraw forwards to the effect.
 */
#include "show/zel_filter.h"

#include <mutex>
#include <utility>

#include "draw/device_drawer.h"

namespace zel {

TZelFilter::TZelFilter(const TSlideEffect& effect)
    : fClass(effect.effectClass), fVariant(effect.variant), fDuration(effect.duration), fParams(effect.params) {}

TZelFilter::~TZelFilter() = default;
TZelFilter::TZelFilter(TZelFilter&& other) noexcept = default;
TZelFilter& TZelFilter::operator=(TZelFilter&& other) noexcept = default;

void TZelFilter::Prepare(TDeviceDrawer& drawer, TDrawItem* slideA) {
  if (!fEffect && !fFactoryAsked) {
    // Without a factory nothing is decided yet: one installed later is
    // still asked.
    if (TTransitionFactory factory = gTransitionFactory.Get()) {
      fFactoryAsked = true;
      fEffect = factory(drawer, *this, slideA);
    }
  }
  if (fEffect) fEffect->SetTime(fTime);
}

void TZelFilter::DrawEffect(TDeviceDrawer& drawer, TDrawItem* slideA, TDrawItem* slideB) {
  if (fEffect) {
    fEffect->Draw(drawer, slideA, slideB);
  } else if (slideB) {
    drawer.Draw(*slideB);
  }
}

void TZelFilter::AfterDraw(TDeviceDrawer& drawer) {
  if (fEffect) fEffect->AfterDraw(drawer);
}

}  // namespace zel
