/*
 * Carries out the print dialog's buttons. Print takes a picture from the slide, makes a print job
 * for the paper and the chosen printer, and hands it to the command runner. Save passes on to the
 * slide saver. ChangePrinter lists the print queues and stores the one picked in fPrinter, which
 * later Print calls send to. ShowPrintDialog opens the dialog only when the show has slides and a
 * window could be made, and reports which case happened.
 */
#include "player/slide_printing.h"

#include "core/log.h"
#include "player/dialog_runner.h"
#include "player/print_job.h"
#include "player/print_queue.h"
#include "player/printer_choice_dialog.h"
#include "player/slide_saver.h"

namespace zel {

std::optional<TPdfPicture> PictureToPrint(TPrintPictureSource& pictures, bool onlyMainImage) {
  // When the main picture is asked for but gives nothing, this falls through to the frame, so
  // ticking Only Main Image still prints whenever a frame exists.
  if (onlyMainImage)
    if (std::optional<TPdfPicture> main = pictures.MainPicture()) return main;
  return pictures.Frame();
}

bool PrintSlide(TPrintPictureSource& pictures, bool onlyMainImage, TPaper paper, const std::string& printer,
                const TCommandRunner& run) {
  const std::optional<TPdfPicture> picture = PictureToPrint(pictures, onlyMainImage);
  // A missing picture and a job that MakePrintJob cannot make both end here, with the same log
  // line and false.
  const std::optional<TPrintJob> job = picture ? MakePrintJob(*picture, paper, printer) : std::nullopt;
  if (!job) {
    Log().Write("Print: the slide gave no picture to print");
    return false;
  }
  return SendPrintJob(*job, run);
}

void TSlidePrintActions::Print(bool onlyMainImage) { PrintSlide(fPictures, onlyMainImage, fPaper, fPrinter, fRun); }

void TSlidePrintActions::Save(bool onlyMainImage) { SaveSlidePicture(fCallback, onlyMainImage, fProject, fMakeWindow); }

void TSlidePrintActions::ChangePrinter() {
  const std::vector<std::string> printers = ListPrinters(fRun);
  TDialogForm form =
      PrinterChoiceForm(fProject.ReadString(u"main", u"opt_lng_print_label", u"Change Printer"),
                        fProject.ReadString(u"main", u"opt_lng_button_cancel", u"Cancel"), printers, fPrinter);
  std::string error;
  const std::unique_ptr<TDialogWindow> window = fMakeWindow(StringToUtf8(form.Caption()), form.ClientSize(), error);
  if (!window) {
    Log().Write("Print: the printer choice cannot be shown: " + error);
    return;
  }
  // When ChosenPrinter gives nothing, fPrinter keeps its value and nothing is logged.
  if (const std::optional<std::string> chosen = ChosenPrinter(RunDialog(form, *window), printers)) {
    fPrinter = *chosen;
    Log().Write("Print: printing to " + fPrinter);
  }
}

TPrintDialogOutcome ShowPrintDialog(int32_t slideCount, TPrintDialogActions& actions, const TIniStorage& project,
                                    const TDialogWindowMaker& makeWindow) {
  if (slideCount <= 0) {
    Log().Write("Print: the show has no slides");
    return TPrintDialogOutcome::NoSlides;
  }
  TZelPrintDialog dialog(project);
  std::string error;
  std::unique_ptr<TDialogWindow> window =
      makeWindow(StringToUtf8(dialog.Form().Caption()), dialog.Form().ClientSize(), error);
  if (!window) {
    Log().Write("Print: the print dialog cannot be shown: " + error);
    return TPrintDialogOutcome::NoDialog;
  }
  dialog.Execute(*window, actions);
  return TPrintDialogOutcome::Shown;
}

}  // namespace zel
