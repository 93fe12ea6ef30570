// The print dialog: print the current slide, save it (shows that allow it,
// "CanRestore"), print only the slide's main picture, choose the printer.
// Its texts come from the project's main section, so that a show can be
// translated. Print and Save close it; the printer button comes back to it.
#pragma once

#include "ini/ini_document.h"
#include "platform/dialog_window.h"
#include "player/dialog_form.h"

namespace zel {

inline constexpr int kPrintPrinterButton = 1000;
inline constexpr int kPrintButton = 1001;
inline constexpr int kPrintSaveButton = 1002;

// What the buttons do, with the check box's state.
class TPrintDialogActions {
 public:
  virtual ~TPrintDialogActions() = default;
  virtual void Print(bool onlyMainImage) = 0;
  virtual void Save(bool onlyMainImage) = 0;
  virtual void ChangePrinter() = 0;
};

class TZelPrintDialog {
 public:
  explicit TZelPrintDialog(const TIniStorage& project);

  // Runs the dialog until Print or Save has done its work or the window
  // was closed; the button that ended it (0 for closing).
  int Execute(TDialogWindow& window, TPrintDialogActions& actions);
  bool OnlyMainImage() const { return fForm.Checked(fOnlyMain); }
  TDialogForm& Form() { return fForm; }

 private:
  TDialogForm fForm;
  size_t fOnlyMain = 0;
};

}  // namespace zel
