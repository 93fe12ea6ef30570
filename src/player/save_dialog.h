// The dialogs of saving a slide's picture, on the player's dialog kit: the
// save dialog (a path field with the proposed file in the start folder,
// Save and Cancel) and the question before an existing file is replaced
// (Yes and No, No being what Enter and Escape give). The save button's
// caption and Cancel come from the project, as the print dialog's do.
#pragma once

#include <string>

#include "ini/ini_document.h"
#include "platform/dialog_window.h"
#include "player/dialog_form.h"

namespace zel {

inline constexpr int kSaveConfirmed = 1;
inline constexpr int kSaveCancelled = 2;
inline constexpr int kReplaceYes = 1;
inline constexpr int kReplaceNo = 2;

// "opt_lng_print_button6", "Save" when absent.
TString SaveButtonText(const TIniStorage& project);

class TZelSaveDialog {
 public:
  TZelSaveDialog(const TIniStorage& project, const std::string& proposedPath);

  int Execute(TDialogWindow& window);
  // The path as the user left it.
  const TString& Path() const { return fForm.Text(fEdit); }
  TDialogForm& Form() { return fForm; }

 private:
  TDialogForm fForm;
  size_t fEdit = 0;
};

class TZelReplaceDialog {
 public:
  TZelReplaceDialog(const TIniStorage& project, const std::string& path);

  int Execute(TDialogWindow& window);
  TDialogForm& Form() { return fForm; }

 private:
  TDialogForm fForm;
};

}  // namespace zel
