#include "player/nav_fader.h"

#include <algorithm>
#include <cmath>

#include "core/clock.h"

namespace zel {

TNavFader::TNavFader(const TNavPanelOptions& options)
    : fEnabled(options.hide), fFadeInMs(static_cast<uint32_t>(options.fadeInMs)),
      fFadeOutMs(static_cast<uint32_t>(options.hideFadeOutMs)),
      // An interval too long for the detector is as good as never.
      fDetector(static_cast<uint32_t>(std::min<int64_t>(int64_t{options.hideIntervalS} * 1000, UINT32_MAX))),
      fHidden(options.hide && options.hideOnStartup), fOpacity(fHidden ? 0 : 100) {
  if (fHidden) fDetector.SetIdle(true);
}

bool TNavFader::Tick() {
  if (!fEnabled) return false;
  if (fOverPanel) fDetector.SetIdle(false);
  const uint64_t now = Clock().Milliseconds();
  const bool wantHidden = fDetector.Idle();
  if (wantHidden != fHidden) {
    fHidden = wantHidden;
    StartFade(now);
  }
  // A fade of no length is done at once.
  const double elapsed = static_cast<double>(now - std::min(now, fFadeStart));
  const double progress = fFadeLength == 0 ? 100 : std::min(100.0, elapsed * 100 / fFadeLength);
  const double opacity = fHidden ? 100 - progress : progress;
  const bool moved = std::abs(opacity - fOpacity) > 0.001;
  fOpacity = opacity;
  return moved;
}

uint64_t TNavFader::ChangingUntil() const {
  if (!fEnabled || fFadeLength == 0) return 0;
  const uint64_t end = fFadeStart + fFadeLength;
  return Clock().Milliseconds() < end ? end : 0;
}

uint64_t TNavFader::NextChangeAt() const {
  if (!fEnabled || fHidden || fOverPanel || fDetector.IdleInterval() == 0) return UINT64_MAX;
  // The rest counts as idle once it is longer than the interval.
  return fDetector.IdleSince() + 1;
}

// The fade continues from the opacity reached, so a fade reversed halfway
// takes half its length. A fade out from full opacity starts when the
// pointer's rest passed the interval, not at the tick that noticed it.
void TNavFader::StartFade(uint64_t now) {
  fFadeLength = fHidden ? fFadeOutMs : fFadeInMs;
  const double done = fHidden ? 100 - fOpacity : fOpacity;
  fFadeStart = now - std::min<uint64_t>(now, static_cast<uint64_t>(std::lround(done * fFadeLength / 100)));
  if (fHidden && fOpacity >= 100) fFadeStart = std::min(now, fDetector.IdleSince());
}

}  // namespace zel
