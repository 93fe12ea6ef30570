// Whether a show that asks for a password may open: with "opt_usepass" set,
// the password dialog is shown, and only OK with exactly the expected text
// (case counts) lets the show open. The expected text is "opt_pass", or the
// built-in default when the show has none. Neither is a secret: the default
// is the same for every show and "opt_pass" is plain text in the package.
// What is typed never reaches the log.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ini/ini_document.h"
#include "platform/dialog_window.h"

namespace zel {

inline constexpr char16_t kDefaultShowPassword[] = u"hxqv39rtkplvmqzd48Trbse";

bool AsksForPassword(const TIniStorage& project);
TString ExpectedPassword(const TIniStorage& project);

enum class TPasswordCheck : uint8_t {
  // The show does not ask: no dialog.
  NotAsked,
  Accepted,
  // Cancelled, or a wrong password.
  Refused,
  // The dialog's window could not be made.
  NoDialog,
};

// Makes the dialog's window with the caption and client size; none when it
// cannot (the reason in error).
using TDialogWindowMaker =
    std::function<std::unique_ptr<TDialogWindow>(const std::string& caption, TWindowSize size, std::string& error)>;

TPasswordCheck CheckShowPassword(const TIniStorage& project, const TDialogWindowMaker& makeWindow);

}  // namespace zel
