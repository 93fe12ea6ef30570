/*
 * Runs each launch request through a fixed order: resolve the target against the show folder,
 * judge it by the rules, throttle repeats, ask for consent where needed, then start it. Each
 * distinct pair of target and reason is logged once.
 */
#include "player/guarded_launcher.h"

#include <utility>

#include "core/log.h"
#include "player/launch_rules.h"

namespace zel {

TGuardedLauncher::TGuardedLauncher(TProgramConsent& consent, TClock& clock, std::unique_ptr<TProcessStarter> starter)
    : fConsent(consent), fThrottle(clock), fStarter(std::move(starter)) {}

void TGuardedLauncher::SetStarter(std::unique_ptr<TProcessStarter> starter) { fStarter = std::move(starter); }

void TGuardedLauncher::SetShowFolder(std::string folder) { fShowFolder = std::move(folder); }

void TGuardedLauncher::LogRefusal(const std::string& what, const std::string& reason) {
  // The key joins target and reason, so one target refused for different reasons logs each reason.
  // insert().second is true only the first time.
  if (fLogged.insert(what + "\n" + reason).second)
    Log().Write("Launcher: refused " + QuoteShowText(what) + ": " + reason);
}

TLaunchResult TGuardedLauncher::Launch(const TString& program, const TString& parameters,
                                       const TString& workingFolder) {
  TLaunchTarget target;
  const TLaunchResult found = ResolveTarget(program, parameters, workingFolder, fShowFolder, target);
  // Any resolution result other than Started, such as a target not found, is returned as it is.
  if (found != TLaunchResult::Started) return found;
  const TLaunchVerdict verdict = JudgeTarget(target, fShowFolder);
  const std::string what = DescribeTarget(target);
  if (verdict.check == TLaunchCheck::Refused) {
    LogRefusal(what, verdict.reason);
    return TLaunchResult::Refused;
  }
  // Before the question, so that a show starting the same thing at every
  // frame does not ask at every frame either.
  if (!fThrottle.MayStart(what)) {
    LogRefusal(what, "it started less than a second ago (further refusals are not logged)");
    return TLaunchResult::Refused;
  }
  if (verdict.check == TLaunchCheck::NeedsConsent && !fConsent.Allows(what)) return TLaunchResult::Refused;
  // With no starter the result is Failed, even after consent may already have been given.
  if (!fStarter) return TLaunchResult::Failed;
  const TLaunchResult started = fStarter->Start(target);
  // Only a successful start is recorded, so a failed start may be tried again at once.
  if (started == TLaunchResult::Started) fThrottle.Started(what);
  return started;
}

}  // namespace zel
