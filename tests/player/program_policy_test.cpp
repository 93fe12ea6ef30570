// How the command line and the situation decide whether a show's programs
// are asked about, allowed or refused.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "player/program_entry.h"
#include "player/program_policy.h"

namespace zel {
namespace {

// The recognised switches are removed from the vector while the other arguments keep their order.
TEST(ProgramPolicy, TheSwitchesAreTakenOutOfTheArguments) {
  std::vector<std::string> arguments{"-filename", "a.zel", "--allow-programs", "-log"};
  std::optional<TProgramPolicy> chosen;
  std::string error;
  ASSERT_TRUE(TakeProgramPolicySwitches(arguments, chosen, error));
  EXPECT_EQ(arguments, (std::vector<std::string>{"-filename", "a.zel", "-log"}));
  EXPECT_EQ(chosen, TProgramPolicy::Allow);
  // Repeating the same switch is accepted and counts as one.
  arguments = {"--deny-programs", "--deny-programs"};
  ASSERT_TRUE(TakeProgramPolicySwitches(arguments, chosen, error));
  EXPECT_TRUE(arguments.empty());
  EXPECT_EQ(chosen, TProgramPolicy::Deny);
  // With no switch present, chosen comes back as nullopt even though it held Deny from the call
  // before, so the function resets it rather than keeping an earlier value.
  arguments = {"-slide", "2"};
  ASSERT_TRUE(TakeProgramPolicySwitches(arguments, chosen, error));
  EXPECT_EQ(chosen, std::nullopt);
  // Opposite switches together make the call fail and fill error with the message.
  arguments = {"--allow-programs", "--deny-programs"};
  EXPECT_FALSE(TakeProgramPolicySwitches(arguments, chosen, error));
  EXPECT_EQ(error, "--allow-programs and --deny-programs cannot be given together");
  // The usage names both.
  EXPECT_NE(PlayerUsage().find("  --allow-programs "), std::string::npos);
  EXPECT_NE(PlayerUsage().find("  --deny-programs "), std::string::npos);
}

// The table shows a screen saver always ends in Deny, even when Allow was chosen. Without a
// display and with no switch, Deny replaces Ask. An explicit Allow still holds without a display.
TEST(ProgramPolicy, TheSwitchDecidesAScreenSaverNeverStartsAndWithoutADisplayNothingIsAsked) {
  struct TCase {
    std::optional<TProgramPolicy> chosen;
    bool screenSaver, withoutDisplay;
    TProgramPolicy expected;
  };
  const TCase cases[] = {
      {std::nullopt, false, false, TProgramPolicy::Ask},
      {std::nullopt, false, true, TProgramPolicy::Deny},
      {std::nullopt, true, false, TProgramPolicy::Deny},
      {TProgramPolicy::Allow, false, false, TProgramPolicy::Allow},
      {TProgramPolicy::Allow, false, true, TProgramPolicy::Allow},
      {TProgramPolicy::Allow, true, false, TProgramPolicy::Deny},
      {TProgramPolicy::Deny, false, false, TProgramPolicy::Deny},
  };
  for (const TCase& c : cases) {
    const TProgramPolicyChoice choice = ChooseProgramPolicy(c.chosen, c.screenSaver, c.withoutDisplay);
    EXPECT_EQ(choice.policy, c.expected) << c.screenSaver << c.withoutDisplay;
    // Every choice carries a reason that is not empty, which the launcher logs when it refuses.
    EXPECT_FALSE(choice.reason.empty());
  }
  // When a switch decides, the reason is the switch's own spelling.
  EXPECT_EQ(ChooseProgramPolicy(TProgramPolicy::Deny, false, false).reason, "--deny-programs");
}

}  // namespace
}  // namespace zel
