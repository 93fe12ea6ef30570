// The consent dialog as the display's box with three buttons, above the
// show's window; Escape and Return answer "Don't run".
#pragma once

#include <functional>
#include <utility>

#include "player/consent_dialog.h"

namespace zel {

class TPlatformWindow;

class TDisplayConsentDialog final : public TConsentDialog {
 public:
  // parent gives the window the box belongs to when it is asked (null
  // before there is one).
  explicit TDisplayConsentDialog(std::function<const TPlatformWindow*()> parent) : fParent(std::move(parent)) {}
  TConsentAnswer Ask(const TConsentQuestion& question) override;

 private:
  std::function<const TPlatformWindow*()> fParent;
};

}  // namespace zel
