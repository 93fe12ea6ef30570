/*
 * Builds the consent dialog's caption, message and button labels, and provides a scripted dialog
 * for tests that records every question it is asked and returns queued answers in order.
 */
#include "player/consent_dialog.h"

namespace zel {

const char* const kConsentCaption = "Run a program from this show?";
const char* const kRunOnceButton = "Run once";
const char* const kAlwaysButton = "Always for this show";
const char* const kDontRunButton = "Don't run";

std::string ConsentMessage(const TConsentQuestion& question) {
  return "The show\n\n    " + question.show + "\n\nwants to start\n\n    " + question.what +
         "\n\nA show's programs can do anything you can do. Allow this only when you trust where the show came "
         "from.\n\n\"" +
         kAlwaysButton + "\" lets this show start its programs from now on without asking.";
}

TConsentAnswer TScriptedConsentDialog::Ask(const TConsentQuestion& question) {
  fScript.asked.push_back(question);
  // With no answers left it refuses, just as a dialog that cannot be shown does, so nothing
  // starts.
  if (fScript.answers.empty()) return TConsentAnswer::DontRun;
  const TConsentAnswer answer = fScript.answers.front();
  fScript.answers.pop_front();
  return answer;
}

}  // namespace zel
