// The consent dialog as SDL's message box with three buttons, above the
// show's window; Escape and Return answer "Don't run".
#pragma once

#include <functional>
#include <utility>

#include "player/consent_dialog.h"

struct SDL_Window;

namespace zel {

class TSdlConsentDialog final : public TConsentDialog {
 public:
  // parent gives the window the box belongs to when it is asked (null
  // before there is one).
  explicit TSdlConsentDialog(std::function<SDL_Window*()> parent) : fParent(std::move(parent)) {}
  TConsentAnswer Ask(const TConsentQuestion& question) override;

 private:
  std::function<SDL_Window*()> fParent;
};

}  // namespace zel
