// The dialog that asks for a show's password: the label, a field that shows
// bullets, OK (the default, result 1) and Cancel (result 2). Its texts come
// from the project's main section, so that a show can be translated.
#pragma once

#include "ini/ini_document.h"
#include "platform/dialog_window.h"
#include "player/dialog_form.h"

namespace zel {

inline constexpr int kPasswordOk = 1;
inline constexpr int kPasswordCancel = 2;

class TZelPasswordDialog {
 public:
  explicit TZelPasswordDialog(const TIniStorage& project);

  // Runs the dialog in the window; its result.
  int Execute(TDialogWindow& window);
  // What was typed.
  const TString& Entered() const { return fForm.Text(fEdit); }
  TDialogForm& Form() { return fForm; }

 private:
  TDialogForm fForm;
  size_t fEdit = 0;
};

}  // namespace zel
