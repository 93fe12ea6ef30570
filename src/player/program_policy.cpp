/*
 * Reads the two program switches out of the argument list and picks the policy from them and from
 * the situation. TakeProgramPolicySwitches runs during argument parsing; ChooseProgramPolicy
 * applies a fixed order of precedence and gives a reason for the log.
 */
#include "player/program_policy.h"

#include <utility>

namespace zel {

const char* const kAllowProgramsSwitch = "--allow-programs";
const char* const kDenyProgramsSwitch = "--deny-programs";

bool TakeProgramPolicySwitches(std::vector<std::string>& arguments, std::optional<TProgramPolicy>& chosen,
                               std::string& error) {
  bool allow = false;
  bool deny = false;
  std::vector<std::string> kept;
  // Every occurrence is removed, so a repeated switch is fine; the other arguments keep their
  // order.
  for (std::string& argument : arguments) {
    if (argument == kAllowProgramsSwitch) {
      allow = true;
    } else if (argument == kDenyProgramsSwitch) {
      deny = true;
    } else {
      kept.push_back(std::move(argument));
    }
  }
  arguments = std::move(kept);
  // Reset first, so a caller's earlier value never survives; when both switches are given, the
  // arguments still lose them.
  chosen.reset();
  if (allow && deny) {
    error = std::string(kAllowProgramsSwitch) + " and " + kDenyProgramsSwitch + " cannot be given together";
    return false;
  }
  if (allow) chosen = TProgramPolicy::Allow;
  if (deny) chosen = TProgramPolicy::Deny;
  return true;
}

TProgramPolicyChoice ChooseProgramPolicy(std::optional<TProgramPolicy> chosen, bool screenSaver, bool withoutDisplay,
                                         bool kiosk) {
  // The order is: screen saver, then deny, allow, kiosk, no display, ask. For example, a kiosk
  // with --allow-programs gets Allow, and a kiosk without a display gets the kiosk reason.
  if (screenSaver) return {TProgramPolicy::Deny, "a screen saver starts nothing"};
  if (chosen == TProgramPolicy::Deny) return {TProgramPolicy::Deny, kDenyProgramsSwitch};
  if (chosen == TProgramPolicy::Allow) return {TProgramPolicy::Allow, kAllowProgramsSwitch};
  if (kiosk) return {TProgramPolicy::Deny, "a kiosk starts nothing without --allow-programs"};
  if (withoutDisplay) return {TProgramPolicy::Deny, "nobody can be asked without a display"};
  return {TProgramPolicy::Ask, "the viewer is asked"};
}

}  // namespace zel
