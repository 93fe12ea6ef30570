// Whether the open show may start a program, open a document or an
// address other than a web or mail one: the viewer decides.
//
// How the question is answered is the policy: Allow and Deny answer
// without asking (--allow-programs, --deny-programs; Deny also where
// nobody could answer: no display, a screen saver). With Ask, a show the
// viewer trusted ("Always for this show", remembered by content hash in
// the consent store) may; otherwise the dialog asks, once for each thing
// started: "Run once" lets it start this time, "Always for this show"
// trusts the show, "Don't run" refuses it for as long as the show is open.
// Every refusal is logged once for each thing refused.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "player/consent_dialog.h"
#include "player/consent_store.h"

namespace zel {

enum class TProgramPolicy : uint8_t { Ask, Allow, Deny };

class TProgramConsent {
 public:
  TProgramConsent(std::unique_ptr<TConsentDialog> dialog, TConsentStore store);

  // reason: why the policy is what it is, for the log ("--deny-programs").
  void SetPolicy(TProgramPolicy policy, std::string reason);
  TProgramPolicy Policy() const noexcept { return fPolicy; }
  void SetDialog(std::unique_ptr<TConsentDialog> dialog);

  // The show now open: the file it was opened from (hashed when the first
  // question comes). Forgets the answers given for the show before.
  void SetShow(const std::string& fileName);

  // Whether the show may start what is described (DescribeTarget).
  bool Allows(const std::string& what);

 private:
  bool ShowTrusted();
  void Refuse(const std::string& what, const std::string& why);

  std::unique_ptr<TConsentDialog> fDialog;
  TConsentStore fStore;
  TProgramPolicy fPolicy = TProgramPolicy::Deny;
  std::string fPolicyReason = "no policy was chosen";
  std::string fShowFile;
  std::string fShowHash;
  bool fHashed = false;
  // The viewer answered "Always" while the show is open.
  bool fTrusted = false;
  // What the viewer refused for this show, and what was logged as refused.
  std::set<std::string> fRefused;
  std::set<std::string> fLogged;
};

}  // namespace zel
