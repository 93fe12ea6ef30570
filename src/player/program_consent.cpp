#include "player/program_consent.h"

#include <utility>

#include "core/log.h"
#include "player/show_identity.h"

namespace zel {

TProgramConsent::TProgramConsent(std::unique_ptr<TConsentDialog> dialog, TConsentStore store)
    : fDialog(std::move(dialog)), fStore(std::move(store)) {}

void TProgramConsent::SetPolicy(TProgramPolicy policy, std::string reason) {
  fPolicy = policy;
  fPolicyReason = std::move(reason);
}

void TProgramConsent::SetDialog(std::unique_ptr<TConsentDialog> dialog) { fDialog = std::move(dialog); }

void TProgramConsent::SetShow(const std::string& fileName) {
  // The same show again (the way back from another) keeps its answers.
  if (fileName == fShowFile) return;
  fShowFile = fileName;
  fShowHash.clear();
  fHashed = false;
  fTrusted = false;
  fRefused.clear();
  fLogged.clear();
}

bool TProgramConsent::ShowTrusted() {
  if (!fHashed) {
    // Hashed only now: a large package costs its reading time only for
    // shows that start something.
    fShowHash = ShowContentHash(fShowFile);
    fHashed = true;
    if (fShowHash.empty()) Log().Write("Consent: cannot read " + fShowFile + " to recognise it");
  }
  return fStore.Trusted(fShowHash);
}

void TProgramConsent::Refuse(const std::string& what, const std::string& why) {
  if (fLogged.insert(what).second) Log().Write("Consent: not starting " + QuoteShowText(what) + ": " + why);
}

bool TProgramConsent::Allows(const std::string& what) {
  switch (fPolicy) {
    case TProgramPolicy::Allow: return true;
    case TProgramPolicy::Deny: Refuse(what, fPolicyReason); return false;
    case TProgramPolicy::Ask: break;
  }
  if (fRefused.contains(what)) return false;
  if (fTrusted || ShowTrusted()) return true;
  const TConsentAnswer answer = fDialog ? fDialog->Ask({fShowFile, what}) : TConsentAnswer::DontRun;
  switch (answer) {
    case TConsentAnswer::RunOnce:
      Log().Write("Consent: the viewer lets the show start " + QuoteShowText(what) + " once");
      return true;
    case TConsentAnswer::Always:
      Log().Write("Consent: the viewer trusts " + fShowFile);
      if (!fStore.Trust(fShowHash)) Log().Write("Consent: the answer holds until the show closes");
      // Trusted while it is open even when the file could not be written.
      fTrusted = true;
      return true;
    case TConsentAnswer::DontRun: break;
  }
  fRefused.insert(what);
  Refuse(what, "the viewer said no");
  return false;
}

}  // namespace zel
