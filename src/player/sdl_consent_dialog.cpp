/*
 * Asks the consent question in a warning-style SDL message box with Run once, Always and Don't run
 * buttons. The box is parented to whatever window the callback returns at the moment of asking.
 * Each button's id is its answer's value, so the pressed id maps straight back to an answer. A box
 * that cannot be shown is logged and counts as Don't run.
 */
#include "player/sdl_consent_dialog.h"

#include <SDL.h>

#include <string>

#include "core/log.h"

namespace zel {

TConsentAnswer TSdlConsentDialog::Ask(const TConsentQuestion& question) {
  // The safe answer is the one a stray key press gives.
  const SDL_MessageBoxButtonData buttons[] = {
      {0, static_cast<int>(TConsentAnswer::RunOnce), kRunOnceButton},
      {0, static_cast<int>(TConsentAnswer::Always), kAlwaysButton},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
       static_cast<int>(TConsentAnswer::DontRun), kDontRunButton},
  };
  const std::string message = ConsentMessage(question);
  Uint32 flags = SDL_MESSAGEBOX_WARNING;
#if SDL_VERSION_ATLEAST(2, 0, 12)
  // Where the SDL headers offer this flag, the buttons are laid out in the order listed rather
  // than the platform's default order.
  flags |= SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
#endif
  const SDL_MessageBoxData data{flags,         fParent ? fParent() : nullptr, kConsentCaption, message.c_str(),
                                SDL_arraysize(buttons), buttons, nullptr};
  // SDL reports -1 when the box is closed without a button; that matches no answer and falls to
  // the default case.
  int pressed = -1;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) {
    Log().Write(std::string("Consent: the dialog could not be shown (") + SDL_GetError() + "): not running");
    return TConsentAnswer::DontRun;
  }
  switch (pressed) {
    case static_cast<int>(TConsentAnswer::RunOnce):
      return TConsentAnswer::RunOnce;
    case static_cast<int>(TConsentAnswer::Always):
      return TConsentAnswer::Always;
    default:
      // Closed with the window's button, or "Don't run".
      return TConsentAnswer::DontRun;
  }
}

}  // namespace zel
