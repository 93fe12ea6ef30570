// The main window's side of printing: the print dialog for the slide on
// screen, over the show's monitor, with the show paused while it is open.
#include "core/log.h"
#include "package/show_locator.h"
#include "player/main_form.h"
#include "player/picture_callback.h"
#include "player/print_command.h"
#include "player/print_paper.h"
#include "player/slide_navigation.h"
#include "player/slide_printing.h"
#include "show/zel_source.h"

namespace zel {

void TMainForm::OpenPrintDialog(std::unique_ptr<TBitmap> frame) {
  if (!fShow || !fSource) return;
  const int32_t count = fSource->SlideCount();
  // The callback takes the index modulo the count, and knows a show
  // without slides.
  const auto slide = static_cast<int32_t>(CurrentSlideIndex(*fSource, fViewer->Position()));
  TZelPictureCallback pictures(fShow->Accessor(), *fShow->Project(), std::move(frame), slide, count);
  // The dialog windows go where the password dialog's go.
  const TDialogWindowMaker makeWindow = [this](const std::string& caption, TWindowSize size, std::string& error) {
    return MakePasswordWindow(caption, size, error);
  };
  TSlidePrintActions actions(*fShow->Project(), pictures, SystemPaper(), RunCommand, makeWindow);
  const bool paused = fViewer->Paused();
  fViewer->SetPaused(true);
  ShowPrintDialog(count, actions, *fShow->Project(), makeWindow);
  fViewer->SetPaused(paused);
}

}  // namespace zel
