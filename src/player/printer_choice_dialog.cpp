/*
 * Builds the printer choice form, with one button for each listed printer stacked above a Cancel
 * button, and turns the form's result back into a printer name. Each button's result is its id:
 * Cancel gives kCancel, and the printer at index i gives kFirstPrinter + i. ChosenPrinter
 * subtracts kFirstPrinter and checks the index against the same cap the form was built with, so
 * the two functions must keep these constants in step.
 */
#include "player/printer_choice_dialog.h"

#include <algorithm>

namespace zel {

namespace {

// Dialog units: one button a row, Cancel under them.
constexpr int kWidth = 200;
constexpr int kRow = 22;
constexpr int kButtonHeight = 18;
constexpr int kMargin = 10;
// Results: a printer's index past this; Cancel is this.
constexpr int kCancel = 1;
// Printer ids start well above Cancel's, so kCancel gives index 1 - 100 = -99, which ChosenPrinter
// rejects.
constexpr int kFirstPrinter = 100;

}  // namespace

TDialogForm PrinterChoiceForm(const TString& caption, const TString& cancelText,
                              const std::vector<std::string>& printers, const std::string& current) {
  const size_t listed = std::min(printers.size(), kMaxListedPrinters);
  // One row for each printer plus one for Cancel, and one more for the "No printers" label when
  // the list is empty. For example, 3 printers give 4 rows and a height of 2*10 + 4*22 = 108
  // dialog units; none give 2 rows and 64.
  const int rows = static_cast<int>(listed) + (listed == 0 ? 2 : 1);
  TDialogForm form(caption, DialogUnitsToPixels(TWindowSize{kWidth, 2 * kMargin + rows * kRow}));
  int top = kMargin;
  if (listed == 0) {
    form.AddLabel(u"No printers", DialogUnitsToPixels(TRect{kMargin, top, kWidth - kMargin, top + kButtonHeight}));
    top += kRow;
  }
  for (size_t i = 0; i < listed; ++i) {
    // Names are compared exactly, so only the printer whose name matches current gets the check
    // mark and the focus.
    const TString name = Utf8ToString(printers[i] == current ? "\u2713 " + printers[i] : printers[i]);
    const size_t button =
        form.AddButton(name, DialogUnitsToPixels(TRect{kMargin, top, kWidth - kMargin, top + kButtonHeight}),
                       kFirstPrinter + static_cast<int>(i));
    if (printers[i] == current) form.SetFocus(button);
    top += kRow;
  }
  const size_t cancel = form.AddButton(
      cancelText, DialogUnitsToPixels(TRect{kWidth - kMargin - 75, top, kWidth - kMargin, top + kButtonHeight}),
      kCancel);
  form.SetCancelButton(cancel);
  // Cancel is then the only button, so it takes the focus.
  if (listed == 0) form.SetFocus(cancel);
  return form;
}

std::optional<std::string> ChosenPrinter(int result, const std::vector<std::string>& printers) {
  const int index = result - kFirstPrinter;
  // The same cap as the form keeps a result past the listed buttons out of range: with 10
  // printers, result 108 gives index 8, which is not below 8, so nothing is chosen.
  if (index < 0 || static_cast<size_t>(index) >= std::min(printers.size(), kMaxListedPrinters)) return std::nullopt;
  return printers[static_cast<size_t>(index)];
}

}  // namespace zel
