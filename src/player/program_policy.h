// How the player answers a show that wants to start something, from the
// command line and the situation: "--allow-programs" and "--deny-programs"
// decide without asking (kiosks, scripts); a screen saver never starts
// anything; without a display nobody could be asked, so nothing starts;
// otherwise the viewer is asked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "player/program_consent.h"

namespace zel {

extern const char* const kAllowProgramsSwitch;  // "--allow-programs"
extern const char* const kDenyProgramsSwitch;   // "--deny-programs"

struct TProgramPolicyChoice {
  TProgramPolicy policy = TProgramPolicy::Deny;
  // For the log: why the policy is what it is.
  std::string reason;
};

// Takes the two switches out of the arguments; chosen is Allow or Deny
// when one was given. False, with the error, when both were.
bool TakeProgramPolicySwitches(std::vector<std::string>& arguments, std::optional<TProgramPolicy>& chosen,
                               std::string& error);

// The policy for a played show. A screen saver refuses even with
// "--allow-programs": it starts while nobody watches; a kiosk refuses
// unless "--allow-programs" was given (nobody there may be asked).
TProgramPolicyChoice ChooseProgramPolicy(std::optional<TProgramPolicy> chosen, bool screenSaver, bool withoutDisplay,
                                         bool kiosk = false);

}  // namespace zel
