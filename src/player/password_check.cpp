/*
 * Decides whether a show may open. It reads the main section's flag, shows the password dialog in
 * a window from the caller's maker, and compares the typed text with the expected one exactly.
 */
#include "player/password_check.h"

#include "core/log.h"
#include "player/password_dialog.h"

namespace zel {

bool AsksForPassword(const TIniStorage& project) { return project.ReadBool(u"main", u"opt_usepass", false); }

TString ExpectedPassword(const TIniStorage& project) {
  return project.ReadString(u"main", u"opt_pass", kDefaultShowPassword);
}

TPasswordCheck CheckShowPassword(const TIniStorage& project, const TDialogWindowMaker& makeWindow) {
  // A show without opt_usepass skips the dialog and leaves nothing in the log.
  if (!AsksForPassword(project)) return TPasswordCheck::NotAsked;
  Log().Write("The show asks for a password");
  TZelPasswordDialog dialog(project);
  std::string error;
  std::unique_ptr<TDialogWindow> window =
      makeWindow(StringToUtf8(dialog.Form().Caption()), dialog.Form().ClientSize(), error);
  if (!window) {
    Log().Write("The password dialog cannot be shown: " + error);
    return TPasswordCheck::NoDialog;
  }
  const int result = dialog.Execute(*window);
  // The window is destroyed before the comparison; the dialog, which holds the typed text, lives
  // until the function returns.
  window.reset();
  // Only whether it matched is logged, never what was typed.
  const bool accepted = result == kPasswordOk && dialog.Entered() == ExpectedPassword(project);
  Log().Write(accepted ? "Password accepted" : "Password refused");
  return accepted ? TPasswordCheck::Accepted : TPasswordCheck::Refused;
}

}  // namespace zel
