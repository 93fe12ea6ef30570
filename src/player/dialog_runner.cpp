/*
 * Each pass repaints the form at its current size, presents it, and hands one window input to the
 * form until Handle returns a result.
 */
#include "player/dialog_runner.h"

#include "player/dialog_painter.h"

namespace zel {

int RunDialog(TDialogForm& form, TDialogWindow& window) {
  for (;;) {
    const TWindowSize size = form.ClientSize();
    window.Present(PaintDialog(form), size.width, size.height);
    if (const std::optional<int> result = form.Handle(window.WaitInput())) return *result;
  }
}

}  // namespace zel
