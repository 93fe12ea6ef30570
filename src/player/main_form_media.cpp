// The main window as the desktop's media player: the session on the bus the
// program opened (or the null bus), its requests carried out as the
// window's own actions, and the screen kept awake while a show plays.
#include <utility>

#include "core/log.h"
#include "platform/display.h"
#include "platform/session_bus.h"
#include "player/main_form.h"
#include "player/media_session.h"
#include "show/zel_source.h"

namespace zel {

void TMainForm::SetSessionBus(std::unique_ptr<TSessionBus> bus) { fSessionBus = std::move(bus); }

void TMainForm::MakeMediaSession() {
  std::unique_ptr<TSessionBus> bus = std::move(fSessionBus);
  if (!bus) bus = std::make_unique<TNullSessionBus>();
  TMediaSession::TControls controls;
  controls.view = [this] {
    return TMediaSession::TView{fSource.get(), fViewer->Position(), fViewer->Length(), fViewer->Paused()};
  };
  controls.run = [this](const TZelActionInfo& action) { RunAction(action); };
  controls.setPaused = [this](bool paused) {
    // As the keys are: not while a dialog or a question has the window.
    if (fBusy == 0 && !fClosing) fViewer->SetPaused(paused);
  };
  controls.quit = [this] { CloseRequest(); };
  fMedia = std::make_unique<TMediaSession>(std::move(bus), std::move(controls));
}

void TMainForm::ShowOpenedForMedia() {
  if (!fMedia || !fSource) return;
  fMedia->SetTitle(MediaTitleOf(fSource->MainSection(), fShowFileName));
  // With the desktop's screen saver held off (MakeCurrent), the session's
  // idle inhibitor is asked too.
  fMedia->KeepAwake(fScreenSaverOff != nullptr);
}

}  // namespace zel
