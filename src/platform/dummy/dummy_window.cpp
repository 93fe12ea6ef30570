/*
 * Fills the in-memory window's title, visibility and client size from its settings.
 */
#include "platform/dummy/dummy_window.h"

namespace zel {

TDummyWindow::TDummyWindow(const TWindowSettings& settings)
    : fTitle(settings.title), fVisible(settings.visible), fSize{settings.width, settings.height} {}

}  // namespace zel
