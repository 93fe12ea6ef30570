// Runs a dialog form modally in its window: paints, shows, and applies the
// window's inputs until one ends the dialog.
#pragma once

#include "ini/ini_document.h"
#include "platform/dialog_window.h"
#include "player/dialog_form.h"

namespace zel {

// A dialog's text as the show gives it in its main section, else the
// program's own.
inline TString DialogText(const TIniStorage& project, TStringView key, TStringView fallback) {
  return project.ReadString(u"main", key, fallback);
}

// The result of the button that ended the dialog (the cancel button's when
// the window was closed).
int RunDialog(TDialogForm& form, TDialogWindow& window);

}  // namespace zel
