// The launcher a show's commands go through: it looks for what a command
// names, holds it to the rules (launch_rules.h), asks for the viewer's
// consent where the rules want it, lets the same thing start at most once a
// second, and hands the rest to the process starter (which keeps the number
// of running programs bounded).
#pragma once

#include <memory>
#include <set>
#include <string>

#include "core/clock.h"
#include "player/launch_throttle.h"
#include "player/process_launcher.h"
#include "player/process_starter.h"
#include "player/program_consent.h"

namespace zel {

class TGuardedLauncher final : public TProcessLauncher {
 public:
  TGuardedLauncher(TProgramConsent& consent, TClock& clock, std::unique_ptr<TProcessStarter> starter);

  void SetStarter(std::unique_ptr<TProcessStarter> starter);
  // The folder of the show's file: relative names without a working
  // folder are looked for there, and documents must lie inside it.
  void SetShowFolder(std::string folder);

  TLaunchResult Launch(const TString& program, const TString& parameters, const TString& workingFolder) override;

 private:
  // Logged once for each thing and reason, however often a show asks.
  void LogRefusal(const std::string& what, const std::string& reason);

  TProgramConsent& fConsent;
  TLaunchThrottle fThrottle;
  std::unique_ptr<TProcessStarter> fStarter;
  std::string fShowFolder;
  std::set<std::string> fLogged;
};

}  // namespace zel
