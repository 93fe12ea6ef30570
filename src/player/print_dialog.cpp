/*
 * Builds the print dialog from the project's texts and runs it until it ends. The constructor lays
 * out the controls and leaves Save out when HasSaveButton says no. Execute shows the same form
 * again after the printer button. Print and Save call their action with the check box's state once
 * the dialog has closed, then return.
 */
#include "player/print_dialog.h"

#include "player/dialog_runner.h"
#include "player/slide_saver.h"

namespace zel {

namespace {

// Laid out in dialog units: the buttons that end the dialog on the right,
// the check box and the printer button on the left.
constexpr TWindowSize kSize{282, 86};
constexpr TRect kPrint{195, 10, 195 + 75, 10 + 25};
constexpr TRect kSave{195, 42, 195 + 75, 42 + 25};
constexpr TRect kOnlyMain{12, 16, 12 + 170, 16 + 12};
constexpr TRect kPrinter{12, 42, 12 + 90, 42 + 25};

}  // namespace

TZelPrintDialog::TZelPrintDialog(const TIniStorage& project)
    : fForm(DialogText(project, u"opt_lng_print_caption", u"Print"), DialogUnitsToPixels(kSize)) {
  const size_t print = fForm.AddButton(DialogText(project, u"opt_lng_print_button5", u"Print"),
                                       DialogUnitsToPixels(kPrint), kPrintButton);
  // Without Save, its place stays empty and the other controls keep their positions.
  if (HasSaveButton(project))
    fForm.AddButton(DialogText(project, u"opt_lng_print_button6", u"Save"), DialogUnitsToPixels(kSave),
                    kPrintSaveButton);
  fOnlyMain = fForm.AddCheckBox(DialogText(project, u"opt_lng_print_button7", u"Only Main Image"),
                                DialogUnitsToPixels(kOnlyMain), false);
  fForm.AddButton(DialogText(project, u"opt_lng_print_label", u"Change Printer"), DialogUnitsToPixels(kPrinter),
                  kPrintPrinterButton);
  // AddButton's returned index makes Print both the default button and the focused one.
  fForm.SetDefaultButton(print);
  fForm.SetFocus(print);
}

int TZelPrintDialog::Execute(TDialogWindow& window, TPrintDialogActions& actions) {
  for (;;) {
    const int result = RunDialog(fForm, window);
    switch (result) {
      // ChangePrinter runs while the dialog is closed; continue then shows the same form again, so
      // only Print, Save or closing leave the loop.
      case kPrintPrinterButton: actions.ChangePrinter(); continue;
      // OnlyMainImage reads the check box after RunDialog returns, so it is the state the user
      // left it in.
      case kPrintButton: actions.Print(OnlyMainImage()); return result;
      case kPrintSaveButton: actions.Save(OnlyMainImage()); return result;
      // Closing the window, 0, or any other result returns without calling an action.
      default: return result;
    }
  }
}

}  // namespace zel
