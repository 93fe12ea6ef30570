#include "player/display_consent_dialog.h"

#include <string>

#include "core/log.h"
#include "platform/display.h"

namespace zel {

TConsentAnswer TDisplayConsentDialog::Ask(const TConsentQuestion& question) {
  // The buttons in the order of the answers; the safe answer is the one a
  // stray key press gives.
  const std::vector<std::string> buttons{kRunOnceButton, kAlwaysButton, kDontRunButton};
  std::string error;
  const size_t pressed = AskWithButtons(fParent ? fParent() : nullptr, kConsentCaption, ConsentMessage(question),
                                        buttons, static_cast<size_t>(TConsentAnswer::DontRun), error);
  if (!error.empty()) Log().Write("Consent: the dialog could not be shown (" + error + "): not running");
  return static_cast<TConsentAnswer>(pressed);
}

}  // namespace zel
