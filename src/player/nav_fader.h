// Hides the navigation panel while the pointer rests and brings it back on
// the next real movement, fading over the show's clock.
#pragma once

#include <cstdint>

#include "player/mouse_move_detector.h"
#include "player/nav_options.h"

namespace zel {

class TNavFader {
 public:
  explicit TNavFader(const TNavPanelOptions& options);

  // A pointer position anywhere in the window.
  void Moved(int32_t x, int32_t y) { fDetector.Record(x, y); }
  // While the pointer is over the panel the panel stays.
  void SetOverPanel(bool over) { fOverPanel = over; }
  // Brings the opacity up to the clock; true when it moved.
  bool Tick();

  double Opacity() const noexcept { return fOpacity; }  // percent
  bool Hidden() const noexcept { return fHidden; }
  // On the program's clock: the end of the fade that runs (0 when none),
  // and when the resting pointer will start the next one (the largest
  // value when nothing but a movement can).
  uint64_t ChangingUntil() const;
  uint64_t NextChangeAt() const;

 private:
  void StartFade(uint64_t now);

  bool fEnabled;
  uint32_t fFadeInMs, fFadeOutMs;
  TMouseMoveDetector fDetector;
  bool fOverPanel = false;
  bool fHidden;
  double fOpacity;
  uint64_t fFadeStart = 0;
  uint32_t fFadeLength = 0;
};

}  // namespace zel
