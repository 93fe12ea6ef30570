/*
 * Builds the password form in the constructor, with texts the project can override and English
 * defaults, and runs it later in a window the caller supplies.
 */
#include "player/password_dialog.h"

#include "player/dialog_runner.h"

namespace zel {

namespace {

// Laid out in dialog units.
constexpr TWindowSize kSize{260, 98};
// Rectangles are left, top, right, bottom, written as corner plus size: the label is 244 by 16 at
// (12, 12), and the 75 by 25 buttons at (52, 62) and (133, 62) leave 6 units between them.
constexpr TRect kLabel{12, 12, 12 + 244, 12 + 16};
constexpr TRect kEdit{12, 32, 12 + 236, 32 + 21};
constexpr TRect kOk{52, 62, 52 + 75, 62 + 25};
constexpr TRect kCancel{133, 62, 133 + 75, 62 + 25};

}  // namespace

TZelPasswordDialog::TZelPasswordDialog(const TIniStorage& project)
    : fForm(DialogText(project, u"opt_lng_password_caption", u"Password required"), DialogUnitsToPixels(kSize)) {
  fForm.AddLabel(DialogText(project, u"opt_lng_password_label", u"Enter password:"), DialogUnitsToPixels(kLabel));
  fEdit = fForm.AddEdit(DialogUnitsToPixels(kEdit), true);
  const size_t ok =
      fForm.AddButton(DialogText(project, u"opt_lng_button_ok", u"OK"), DialogUnitsToPixels(kOk), kPasswordOk);
  const size_t cancel = fForm.AddButton(DialogText(project, u"opt_lng_button_cancel", u"Cancel"),
                                        DialogUnitsToPixels(kCancel), kPasswordCancel);
  // OK becomes the default button and Cancel the cancel button; focus goes to the field so that
  // typing starts there.
  fForm.SetDefaultButton(ok);
  fForm.SetCancelButton(cancel);
  fForm.SetFocus(fEdit);
}

int TZelPasswordDialog::Execute(TDialogWindow& window) { return RunDialog(fForm, window); }

}  // namespace zel
