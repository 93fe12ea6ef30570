/*
 * Builds the two modal forms for saving a picture on the player's dialog form and runs them
 * through RunDialog: a save form with a file-name field and Save/Cancel, and a replace question
 * with Yes/No. Each constructor lays out its controls in dialog units, converts them to pixels,
 * and reads captions from the project with English fallbacks. Execute returns the result code of
 * the button pressed, one of the constants the header declares.
 */
#include "player/save_dialog.h"

#include "player/dialog_runner.h"
#include "player/save_naming.h"

namespace zel {

namespace {

// Laid out in dialog units, in the manner of the password dialog.
constexpr TWindowSize kSaveSize{300, 98};
// Rectangles are written as left, top, left + width, top + height. The two 75-unit buttons with a
// 6-unit gap start at (300 - 156) / 2 = 72, which centres them in the form's width.
constexpr TRect kSaveLabel{12, 12, 12 + 276, 12 + 16};
constexpr TRect kPathEdit{12, 32, 12 + 276, 32 + 21};
constexpr TRect kSaveButton{72, 62, 72 + 75, 62 + 25};
constexpr TRect kCancelButton{153, 62, 153 + 75, 62 + 25};

constexpr TWindowSize kReplaceSize{260, 78};
constexpr TRect kReplaceLabel{12, 12, 12 + 236, 12 + 24};
// Centred the same way in the 260-unit width: (260 - 156) / 2 = 52.
constexpr TRect kYesButton{52, 44, 52 + 75, 44 + 25};
constexpr TRect kNoButton{133, 44, 133 + 75, 44 + 25};

TString CancelText(const TIniStorage& project) {
  return project.ReadString(u"main", u"opt_lng_button_cancel", u"Cancel");
}

}  // namespace

TString SaveButtonText(const TIniStorage& project) {
  return project.ReadString(u"main", u"opt_lng_print_button6", u"Save");
}

TZelSaveDialog::TZelSaveDialog(const TIniStorage& project, const std::string& proposedPath)
    : fForm(SaveButtonText(project), DialogUnitsToPixels(kSaveSize)) {
  fForm.AddLabel(u"File name:", DialogUnitsToPixels(kSaveLabel));
  fEdit = fForm.AddEdit(DialogUnitsToPixels(kPathEdit), false);
  fForm.SetText(fEdit, Utf8ToString(proposedPath));
  // The Save button's index is made the default, so Enter confirms the typed path; Cancel's index
  // answers Escape.
  const size_t save = fForm.AddButton(SaveButtonText(project), DialogUnitsToPixels(kSaveButton), kSaveConfirmed);
  const size_t cancel = fForm.AddButton(CancelText(project), DialogUnitsToPixels(kCancelButton), kSaveCancelled);
  fForm.SetDefaultButton(save);
  fForm.SetCancelButton(cancel);
  fForm.SetFocus(fEdit);
}

int TZelSaveDialog::Execute(TDialogWindow& window) { return RunDialog(fForm, window); }

TZelReplaceDialog::TZelReplaceDialog(const TIniStorage& project, const std::string& path)
    : fForm(SaveButtonText(project), DialogUnitsToPixels(kReplaceSize)) {
  fForm.AddLabel(BaseName(Utf8ToString(path)) + u" already exists. Replace it?", DialogUnitsToPixels(kReplaceLabel));
  fForm.AddButton(u"Yes", DialogUnitsToPixels(kYesButton), kReplaceYes);
  const size_t no = fForm.AddButton(u"No", DialogUnitsToPixels(kNoButton), kReplaceNo);
  // Replacing loses a file: only a deliberate Yes does it.
  fForm.SetDefaultButton(no);
  fForm.SetCancelButton(no);
  fForm.SetFocus(no);
}

int TZelReplaceDialog::Execute(TDialogWindow& window) { return RunDialog(fForm, window); }

}  // namespace zel
