// Runs a dialog form modally in its window: paints, shows, and applies the
// window's inputs until one ends the dialog.
#pragma once

#include "platform/dialog_window.h"
#include "player/dialog_form.h"

namespace zel {

// The result of the button that ended the dialog (the cancel button's when
// the window was closed).
int RunDialog(TDialogForm& form, TDialogWindow& window);

}  // namespace zel
