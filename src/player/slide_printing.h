// What the print dialog's buttons do: Print sends the slide to the printer
// chosen (the system's default until one is), the printer button offers the
// print system's queues. A slide that gives no picture, or a print system
// that is missing or refuses, leaves a log line and nothing else.
#pragma once

#include <string>

#include "ini/ini_document.h"
#include "player/password_check.h"
#include "player/print_command.h"
#include "player/print_dialog.h"
#include "player/print_paper.h"
#include "player/print_pictures.h"

namespace zel {

// The picture Print prints: the main picture when asked for and it can be
// read, else the frame.
std::optional<TPdfPicture> PictureToPrint(TPrintPictureSource& pictures, bool onlyMainImage);

// Whether the print system took the slide.
bool PrintSlide(TPrintPictureSource& pictures, bool onlyMainImage, TPaper paper, const std::string& printer,
                const TCommandRunner& run);

class TSlidePrintActions final : public TPrintDialogActions {
 public:
  // The callback and the project stay the caller's.
  TSlidePrintActions(const TIniStorage& project, TZelPictureCallback& callback, TPaper paper, TCommandRunner run,
                     TDialogWindowMaker makeWindow)
      : fProject(project), fCallback(callback), fPictures(callback, project), fPaper(paper), fRun(std::move(run)),
        fMakeWindow(std::move(makeWindow)) {}

  void Print(bool onlyMainImage) override;
  void Save(bool onlyMainImage) override;
  void ChangePrinter() override;
  const std::string& Printer() const { return fPrinter; }

 private:
  const TIniStorage& fProject;
  TZelPictureCallback& fCallback;
  TCallbackPrintPictures fPictures;
  TPaper fPaper;
  TCommandRunner fRun;
  TDialogWindowMaker fMakeWindow;
  std::string fPrinter;
};

enum class TPrintDialogOutcome : uint8_t { Shown, NoSlides, NoDialog };

// Shows the print dialog for a show of slideCount slides; a show without
// slides has nothing to print and opens none.
TPrintDialogOutcome ShowPrintDialog(int32_t slideCount, TPrintDialogActions& actions, const TIniStorage& project,
                                    const TDialogWindowMaker& makeWindow);

}  // namespace zel
