// The pool of global transitions: groups from their strings, the shuffled
// turns of the active groups, alternation and the custom effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "show/effect_pool.h"
#include "show/show_project_support.h"

namespace zel {
namespace {

using show_testing::ParseProject;

// Parses a project whose [main] section holds the given keys and reads the pool from it. Members
// are built in declaration order, so random exists before pool is constructed from it. on keeps
// what Read returns, which these tests show true only when global transitions are on and some
// group is active.
struct TPoolFixture {
  explicit TPoolFixture(const std::string& mainKeys, bool globalOn = true, uint64_t seed = 1)
      : doc(ParseProject("[main]\n" + mainKeys)), random(seed), pool(random) {
    on = pool.Read(*doc->FindSection(u"main"), globalOn);
  }
  std::unique_ptr<TIniFile> doc;
  TShowRandom random;
  TEffectPool pool;
  bool on = false;
};

TEST(EffectPoolGroups, StringGivesMaskAndCharacterCount) {
  // Key opt_fx_effN fills group N-1. Each character names a variant, and variant n sets bit n-1 of
  // the mask. So 1A1 (variants 1, 9, 1) gives 0x0101 but three characters, and in 8hH both h and H
  // name variant 16.
  TPoolFixture f("opt_fx_eff3=1A1\nopt_fx_eff5=8hH\n");
  const TEffGroup& g2 = f.pool.Groups()[2];
  EXPECT_EQ(g2.mask, 0x0101);
  EXPECT_EQ(g2.charCount, 3);
  EXPECT_EQ(g2.text, u"1A1");
  EXPECT_EQ(f.pool.Groups()[4].mask, 0x8080);  // variants 8 and 16
  EXPECT_EQ(f.pool.Groups()[0].mask, 0);
  std::vector<int32_t> active = f.pool.ActiveGroups();
  std::sort(active.begin(), active.end());
  // Only groups with a key and a non-empty string are active; group 0 here keeps an empty mask.
  EXPECT_EQ(active, (std::vector<int32_t>{2, 4}));
  EXPECT_TRUE(f.on);
}

TEST(EffectPoolGroups, NoActiveGroupTurnsGlobalTransitionsOff) {
  TPoolFixture f("opt_fx_eff1=\n");
  EXPECT_FALSE(f.on);
  // With transitions off, Choose returns class 0, variant 0, and the pool holds no choices.
  EXPECT_EQ(f.pool.Choose(), (TEffectChoice{0, 0}));
  EXPECT_EQ(f.pool.ChoiceCount(), 0u);
}

TEST(EffectPoolGroups, OffFromTheStartEvenWithGroups) {
  TPoolFixture f("opt_fx_eff4=123\n", false);
  EXPECT_FALSE(f.on);
  // Read still fills the groups when switched off; only its result and the choices stay empty.
  EXPECT_EQ(f.pool.Groups()[3].charCount, 3);
  EXPECT_EQ(f.pool.Choose(), (TEffectChoice{0, 0}));
}

TEST(EffectPoolChoice, EveryRoundVisitsEachActiveGroupOnce) {
  TPoolFixture f("opt_fx_eff2=1\nopt_fx_eff4=2\nopt_fx_eff7=3\nopt_fx_eff11=4\nopt_fx_eff19=5\n");
  for (int round = 0; round < 5; ++round) {
    std::multiset<int32_t> classes;
    // Each round of five turns must hold every active group once. effectClass is the group index:
    // eff2 gives 1 and eff19 gives 18.
    for (int i = 0; i < 5; ++i) classes.insert(f.pool.Choose().effectClass);
    EXPECT_EQ(classes, (std::multiset<int32_t>{1, 3, 6, 10, 18})) << "round " << round;
  }
}

TEST(EffectPoolChoice, RoundsAreShuffledAnew) {
  std::string keys;
  for (int g = 1; g <= 19; ++g) keys += "opt_fx_eff" + std::to_string(g) + "=1\n";
  TPoolFixture f(keys);
  std::set<std::vector<int32_t>> orders;
  for (int round = 0; round < 6; ++round) {
    std::vector<int32_t> order;
    for (int i = 0; i < 19; ++i) order.push_back(f.pool.Choose().effectClass);
    orders.insert(order);
  }
  // With a fixed seed, six rounds of 19 must not all come out in one order, so each round is
  // shuffled anew.
  EXPECT_GT(orders.size(), 1u);
}

TEST(EffectPoolChoice, ConsecutiveChoicesAlternateBetweenOddAndEvenPositions) {
  // Positions 0, 2, 4 hold variant 1 and positions 1, 3, 5 variant 9.
  TPoolFixture f("opt_fx_eff6=1A1A1A\n");
  for (int i = 0; i < 40; ++i) {
    // The flag flips on every Choose. When it was set, the choice lands on an even position
    // (variant 1); otherwise it lands on an odd one (variant 9).
    const bool flagBefore = f.pool.Alternation();
    const TEffectChoice choice = f.pool.Choose();
    EXPECT_EQ(choice.effectClass, 5);
    EXPECT_EQ(choice.variant, flagBefore ? 1 : 9) << "choice " << i;
    EXPECT_NE(f.pool.Alternation(), flagBefore);
  }
}

TEST(EffectPoolChoice, OddPositionPastTheEndWrapsToTheFirst) {
  // With three characters an even draw moves on: 0 -> 1, 2 -> 0 (wrap).
  TPoolFixture f("opt_fx_eff3=1A2\n");
  std::set<int32_t> afterFalse;
  for (int i = 0; i < 200; ++i) {
    const bool flag = f.pool.Alternation();
    const int32_t variant = f.pool.Choose().variant;
    // When the flag was clear an odd position is wanted: drawing 0 moves to 1 (variant 9) and
    // drawing 2 wraps to 0 (variant 1), so position 2 (variant 2) never comes then.
    if (!flag)
      afterFalse.insert(variant);
    else
      EXPECT_NE(variant, 9);  // position 1 is never chosen on an even turn
  }
  EXPECT_EQ(afterFalse, (std::set<int32_t>{9, 1}));  // positions 1 and 0, never 2
}

TEST(EffectPoolChoice, GroupZeroMeansNoTransition) {
  TPoolFixture f("opt_fx_eff1=1\n");
  EXPECT_TRUE(f.on);
  // Group 0 keeps transitions on but its class 0 stands for no transition.
  EXPECT_EQ(f.pool.Choose().effectClass, 0);
}

TEST(EffectPoolChoice, SameSeedSameShuffleAndChoices) {
  std::string keys;
  for (int g = 1; g <= 19; ++g) keys += "opt_fx_eff" + std::to_string(g) + "=12345678ABCDEFGH\n";
  TPoolFixture a(keys, true, 77), b(keys, true, 77), c(keys, true, 78);
  // Equal seeds give equal shuffles and equal choice sequences; seed 78 must differ somewhere in
  // 60 choices.
  EXPECT_EQ(a.pool.ActiveGroups(), b.pool.ActiveGroups());
  std::vector<TEffectChoice> sa, sb, sc;
  for (int i = 0; i < 60; ++i) {
    sa.push_back(a.pool.Choose());
    sb.push_back(b.pool.Choose());
    sc.push_back(c.pool.Choose());
  }
  EXPECT_EQ(sa, sb);
  EXPECT_NE(sa, sc);
}

TEST(EffectPoolCustomEffects, MarkedNumbersInAscendingOrder) {
  // Group 19's text lists custom effect numbers. Spaces are allowed, x is skipped, and the
  // repeated 2 appears once. Numbers outside 0 to opt_fx_custom_count - 1, here 7 and -1, are
  // dropped. The kept descriptions are joined with | in ascending order.
  TPoolFixture f(
      "opt_fx_eff19=2, 0,7, x,2,-1\nopt_fx_custom_count=3\nopt_fx_custom0=alpha\nopt_fx_custom1=beta\n"
      "opt_fx_custom2=gamma\nopt_fx_custom7=never\nopt_fx_custom-1=negative\n");
  EXPECT_EQ(f.pool.CustomEffects(), u"alpha|gamma");
}

TEST(EffectPoolCustomEffects, EmptyDescriptionsKeepTheirPlace) {
  TPoolFixture f("opt_fx_eff19=0,1,2\nopt_fx_custom_count=3\nopt_fx_custom1=beta\n");
  // A listed number with no description still adds an empty entry, so 0,1,2 with only custom1
  // gives |beta|.
  EXPECT_EQ(f.pool.CustomEffects(), u"|beta|");
}

TEST(EffectPoolCustomEffects, NoneWithoutDescriptionsOrWhenOff) {
  TPoolFixture without("opt_fx_eff19=0\nopt_fx_custom0=alpha\n");
  // Without opt_fx_custom_count no description is taken.
  EXPECT_TRUE(without.pool.CustomEffects().empty());
  TPoolFixture off("opt_fx_eff19=0\nopt_fx_custom_count=1\nopt_fx_custom0=alpha\n", false);
  EXPECT_TRUE(off.pool.CustomEffects().empty());
}

}  // namespace
}  // namespace zel
