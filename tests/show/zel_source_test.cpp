// The show source: creation, show options, screen-saver overrides and the
// choice of the transition into each slide.
#include <gtest/gtest.h>

#include <set>

#include "core/obj.h"
#include "show/show_project_support.h"
#include "show/zel_source.h"

namespace zel {
namespace {

using show_testing::ParseProject;
using show_testing::TScopedRandomSeed;

// A source that owns its document, made from project text.
std::unique_ptr<TZelSource> SourceOf(const std::string& text, TStringView player = u"/opt/show/zelplayer") {
  // The parsed document is released to the source with the owning flag set to true, so the
  // source's lifetime governs it.
  return std::make_unique<TZelSource>(nullptr, false, ParseProject(text).release(), true, player);
}

// SetUp collects each assertion report instead of letting the previous hook see it, and TearDown
// puts the previous hook back.
class QuietAssertions : public ::testing::Test {
 protected:
  void SetUp() override {
    // Install returns the hook it replaces, which is kept in fOld for TearDown.
    fOld = gAssertionHook.Install([this](const std::string& report) { fReports.push_back(report); });
  }
  void TearDown() override { gAssertionHook.Install(fOld); }
  std::vector<std::string> fReports;

 private:
  TAssertionHook fOld;
};

using SourceCreation = QuietAssertions;

// A null document and a document without a main section each throw EAssertionFailed and produce
// one report, two in all. "[MAIN]" is accepted, so the section name is matched without regard to
// case.
TEST_F(SourceCreation, NeedsADocumentWithAMainSection) {
  EXPECT_THROW(TZelSource(nullptr, false, nullptr, false, u"player"), EAssertionFailed);
  EXPECT_THROW(SourceOf("[Slide1]\npicture=a.jpg\n"), EAssertionFailed);
  EXPECT_EQ(fReports.size(), 2u);
  EXPECT_NO_THROW(SourceOf("[MAIN]\n"));
}

// The owning flag is false, so the document outlives the source.
TEST_F(SourceCreation, KeepsADocumentItDoesNotOwn) {
  auto doc = ParseProject("[main]\nopt_slidescount=0\n");
  {
    TZelSource source(nullptr, false, doc.get(), false, u"player");
    EXPECT_EQ(&source.Document(), doc.get());
  }
  // Still usable: the source wrote its screen-saver switch into it.
  EXPECT_EQ(doc->ReadString(u"main", u"opt_ssaver", u""), u"0");
}

// An empty main section: no screen saver, pausing when inactive, repeating, no slides, a black
// hider colour, no unsharp mask, and no effects.
TEST(ShowOptions, DefaultsOfAnEmptyMainSection) {
  const auto source = SourceOf("[main]\n");
  EXPECT_FALSE(source->ScreenSaver());
  EXPECT_TRUE(source->PauseWhenInactive());
  EXPECT_EQ(source->RepeatMode(), TRepeatMode::Repeat);
  EXPECT_EQ(source->SlideCount(), 0);
  EXPECT_EQ(source->HiderColor(), TRgbColor{});
  EXPECT_EQ(source->UnsharpAmount(), 0);
  EXPECT_EQ(source->UnsharpThreshold(), 0);
  EXPECT_FALSE(source->EffectsEnabled());
  EXPECT_EQ(source->EffectDuration(), 0);
  EXPECT_EQ(source->TotalLength(), 0);
  EXPECT_TRUE(source->SlideInfos().empty());
}

TEST(ShowOptions, ReadsTheMainKeys) {
  const auto source = SourceOf(
      "[main]\nopt_pausewheninactive=0\nopt_repeat=close\nopt_scr_hidercolor=65535\n"
      "opt_scr_unsharpamount=1.5\nopt_scr_unsharpthreshold=12\n");
  EXPECT_FALSE(source->PauseWhenInactive());
  EXPECT_EQ(source->RepeatMode(), TRepeatMode::Close);
  // 65535 has red and green in its two low bytes, giving {255, 255, 0}.
  EXPECT_EQ(source->HiderColor(), (TRgbColor{255, 255, 0}));
  EXPECT_DOUBLE_EQ(source->UnsharpAmount(), 1.5);
  EXPECT_EQ(source->UnsharpThreshold(), 12);
}

// Only the exact lower-case words are matched. "Stop" and the unknown "halt" both fall back to
// Repeat.
TEST(ShowOptions, RepeatModeIsMatchedExactly) {
  EXPECT_EQ(SourceOf("[main]\nopt_repeat=stop\n")->RepeatMode(), TRepeatMode::Stop);
  EXPECT_EQ(SourceOf("[main]\nopt_repeat=Stop\n")->RepeatMode(), TRepeatMode::Repeat);
  EXPECT_EQ(SourceOf("[main]\nopt_repeat=halt\n")->RepeatMode(), TRepeatMode::Repeat);
}

// The threshold is clamped to 0–255: 300 gives 255 and −4 gives 0.
TEST(ShowOptions, UnsharpThresholdSaturatesInEightBits) {
  EXPECT_EQ(SourceOf("[main]\nopt_scr_unsharpthreshold=300\n")->UnsharpThreshold(), 255);
  EXPECT_EQ(SourceOf("[main]\nopt_scr_unsharpthreshold=-4\n")->UnsharpThreshold(), 0);
}

TEST(ShowOptions, NegativeSlideCountMeansNoSlides) {
  EXPECT_EQ(SourceOf("[main]\nopt_slidescount=-3\n")->SlideCount(), 0);
}

// The count is capped at the two slides the project describes, and the cap is written back into
// the document.
TEST(ShowOptions, SlideCountIsBoundedByTheSlidesTheProjectDescribes) {
  // A huge count in a tiny project would cost memory for every slide.
  const auto source =
      SourceOf("[main]\nopt_slidescount=2147483647\nopt_synchpos1=1000\nopt_synchpos2=2000\n[Slide1]\n[Slide2]\n");
  // Two sections, one end: the second slide would end at 0.
  EXPECT_THROW(SourceOf("[main]\nopt_slidescount=2147483647\nopt_synchpos1=1000\n[Slide1]\n[Slide2]\n"),
               ESlideTimeError);
  EXPECT_EQ(source->SlideCount(), 2);
  EXPECT_EQ(source->SlideOrder().Count(), 2);
  EXPECT_EQ(source->SlideInfos().size(), 2u);
  // The rest of the player reads the count from the document.
  EXPECT_EQ(source->MainSection().ReadInteger(u"opt_slidescount", 0), 2);
}

// A count below the number of described slides is kept as given, both in the source and in the
// document.
TEST(ShowOptions, SlideCountWithinTheDescribedSlidesIsKept) {
  const auto source = SourceOf(
      "[main]\nopt_slidescount=2\nopt_synchpos1=1000\nopt_synchpos2=2000\n"
      "[Slide1]\n[Slide2]\n[Slide3]\n");
  EXPECT_EQ(source->SlideCount(), 2);
  EXPECT_EQ(source->MainSection().ReadString(u"opt_slidescount", u""), u"2");
}

// Sections are counted only when "Slide" is followed by digits alone, in any case: Slide1, slide02
// and SLIDE7. Ends are counted only for opt_synchpos followed by digits in the main section:
// opt_synchpos1 and OPT_SYNCHPOS12. The items are counted rather than their numbers, so SLIDE7 and
// OPT_SYNCHPOS12 do not lift the result to 7 or 12. Both results match the larger of the two
// counts.
TEST(ShowOptions, SlideSectionsAndSlideEndsDescribeSlides) {
  const auto doc = ParseProject(
      "[main]\nopt_synchpos1=5\nOPT_SYNCHPOS12=6\nopt_synchpos=7\nopt_synchpos_count=1\nopt_slidescount=9\n"
      "[Slide1]\n[slide02]\n[Slides]\n[Slide]\n[Slide3x]\n[dialog_help]\nopt_synchpos3=1\n[SLIDE7]\n");
  // Three slide sections; two ends in the main section (not the one in
  // another section).
  EXPECT_EQ(DescribedSlideCount(*doc, *doc->FindSection(u"main")), 3);
  const auto ends = ParseProject("[main]\nopt_synchpos1=1\nopt_synchpos2=2\nopt_synchpos3=3\n[Slide2]\n");
  EXPECT_EQ(DescribedSlideCount(*ends, *ends->FindSection(u"main")), 3);
  const auto bare = ParseProject("[main]\nopt_slidescount=5\n");
  EXPECT_EQ(DescribedSlideCount(*bare, *bare->FindSection(u"main")), 0);
  // opt_slidescount alone describes nothing, so a count of 5 becomes 0.
  EXPECT_EQ(SourceOf("[main]\nopt_slidescount=5\n")->SlideCount(), 0);
}

// The name must end in ".scr" in any case, even after a path. "scr" without the dot, a name with a
// further extension, and an empty name do not qualify.
TEST(ScreenSaverMode, ChosenByThePlayersFileName) {
  EXPECT_TRUE(IsScreenSaverFileName(u"SHOW.SCR"));
  EXPECT_TRUE(IsScreenSaverFileName(u"/home/me/show.Scr"));
  EXPECT_FALSE(IsScreenSaverFileName(u"show.scr.exe"));
  EXPECT_FALSE(IsScreenSaverFileName(u"scr"));
  EXPECT_FALSE(IsScreenSaverFileName(u""));
}

// As a screen saver, the source writes its overrides into the main section: opt_ssaver 1, opt_fcp
// 0, opt_hidecursor 1, opt_scr_full 1 and opt_repeat "repeat".
TEST(ScreenSaverMode, OverridesAreWrittenIntoTheMainSection) {
  const auto source = SourceOf("[main]\nopt_repeat=stop\nopt_fcp=1\nopt_scr_full=0\n", u"SHOW.SCR");
  EXPECT_TRUE(source->ScreenSaver());
  const TIniSection& main = source->MainSection();
  EXPECT_EQ(main.ReadString(u"opt_ssaver", u""), u"1");
  EXPECT_EQ(main.ReadString(u"opt_fcp", u""), u"0");
  EXPECT_EQ(main.ReadString(u"opt_hidecursor", u""), u"1");
  EXPECT_EQ(main.ReadString(u"opt_scr_full", u""), u"1");
  EXPECT_EQ(main.ReadString(u"opt_repeat", u""), u"repeat");
  // The options are read after the overrides.
  EXPECT_EQ(source->RepeatMode(), TRepeatMode::Repeat);
}

// Under another player name, only opt_ssaver is set to 0. Other keys keep their values and no
// opt_hidecursor key is added.
TEST(ScreenSaverMode, OtherwiseOnlyTheSwitchIsCleared) {
  const auto source = SourceOf("[main]\nopt_ssaver=1\nopt_repeat=stop\nopt_fcp=1\n", u"show");
  const TIniSection& main = source->MainSection();
  EXPECT_EQ(main.ReadString(u"opt_ssaver", u""), u"0");
  EXPECT_EQ(main.ReadString(u"opt_fcp", u""), u"1");
  EXPECT_EQ(main.FindKey(u"opt_hidecursor"), nullptr);
  EXPECT_EQ(source->RepeatMode(), TRepeatMode::Stop);
}

// Three slides, five seconds each, with a pool of one group.
std::string ThreeSlides(const std::string& mainExtra, const std::string& slides = "") {
  // Slide ends at 5000, 10000 and 15000. mainExtra is added to the main section, and the slides
  // text comes after the three empty slide sections.
  return "[main]\nopt_slidescount=3\nopt_synchpos1=5000\nopt_synchpos2=10000\nopt_synchpos3=15000\n" + mainExtra +
         "[Slide1]\n[Slide2]\n[Slide3]\n" + slides;
}

// A duration of 0 turns the transitions off even though they are enabled. Indices 0–5 include ones
// past the third slide, and the slide info's inEffect is 0 as well.
TEST(GlobalTransitions, EnabledWithoutDurationGivesNone) {
  const auto source = SourceOf(ThreeSlides("opt_fx_enable=1\nopt_fx_time=0\nopt_fx_eff2=1\n"));
  EXPECT_FALSE(source->EffectsEnabled());
  for (int i = 0; i < 6; ++i) {
    const TSlideEffect e = source->EffectForSlide(i);
    EXPECT_EQ(e.effectClass, 0);
    EXPECT_EQ(e.duration, 0);
  }
  EXPECT_EQ(source->SlideInfos()[1].inEffect, 0);
}

TEST(GlobalTransitions, DurationWithoutEnableGivesNone) {
  const auto source = SourceOf(ThreeSlides("opt_fx_time=700\nopt_fx_eff2=1\n"));
  EXPECT_FALSE(source->EffectsEnabled());
  EXPECT_EQ(source->EffectForSlide(0).effectClass, 0);
}

// Group key opt_fx_eff4 with "C" gives class 3 and variant 11, with the global 700 and swap depth
// 9.
TEST(GlobalTransitions, PoolChoiceWithTheGlobalDuration) {
  const auto source = SourceOf(ThreeSlides("opt_fx_enable=1\nopt_fx_time=700\nopt_fx_eff4=C\nopt_fx_swapdepth=9\n"));
  EXPECT_TRUE(source->EffectsEnabled());
  EXPECT_EQ(source->EffectDuration(), 700);
  const TSlideEffect e = source->EffectForSlide(1);
  EXPECT_EQ(e.effectClass, 3);
  EXPECT_EQ(e.variant, 11);
  EXPECT_EQ(e.duration, 700);
  EXPECT_FLOAT_EQ(e.params.swapDepth, 9);
}

// Group 1 becomes class 0, which means no transition and a duration of 0.
TEST(GlobalTransitions, LandingOnGroupZeroIsNoTransition) {
  const auto source = SourceOf(ThreeSlides("opt_fx_enable=1\nopt_fx_time=700\nopt_fx_eff1=1\n"));
  const TSlideEffect e = source->EffectForSlide(0);
  EXPECT_EQ(e.effectClass, 0);
  EXPECT_EQ(e.duration, 0);
  EXPECT_EQ(source->EffectDurationForSlide(0), 0);
}

// Each call draws its own seed in [0, 4096 × 4096). More than 40 distinct seeds in 50 calls shows
// they are not shared.
TEST(GlobalTransitions, SeedIsDrawnPerTransition) {
  const auto source = SourceOf(ThreeSlides("opt_fx_enable=1\nopt_fx_time=700\nopt_fx_eff2=1\n"));
  std::set<int32_t> seeds;
  for (int i = 0; i < 50; ++i) {
    const int32_t seed = source->EffectForSlide(i).params.seed;
    EXPECT_GE(seed, 0);
    EXPECT_LT(seed, 4096 * 4096);
    seeds.insert(seed);
  }
  EXPECT_GT(seeds.size(), 40u);
}

// opt_fx_rollvariants 3 draws the roll direction at random, and both values turn up in 60 calls. 0
// keeps it false.
TEST(GlobalTransitions, RollDirectionDrawnWhenVariantsAreThree) {
  const auto source = SourceOf(ThreeSlides("opt_fx_enable=1\nopt_fx_time=700\nopt_fx_eff2=1\nopt_fx_rollvariants=3\n"));
  EXPECT_TRUE(source->RandomRollVariants());
  std::set<bool> seen;
  for (int i = 0; i < 60; ++i) seen.insert(source->EffectForSlide(i).params.rollVariants);
  EXPECT_EQ(seen.size(), 2u);
  const auto fixed = SourceOf(ThreeSlides("opt_fx_enable=1\nopt_fx_time=700\nopt_fx_eff2=1\nopt_fx_rollvariants=0\n"));
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(fixed->EffectForSlide(i).params.rollVariants);
}

TEST(GlobalTransitions, ReproducibleUnderAFixedSeed) {
  std::string pool = "opt_fx_enable=1\nopt_fx_time=700\nopt_fx_rollvariants=3\n";
  for (int g = 2; g <= 19; ++g) pool += "opt_fx_eff" + std::to_string(g) + "=1357ACEG\n";
  // The seed guard lives inside the lambda, so each run builds its source and makes its 60 choices
  // under its own seed.
  auto run = [&pool](const char* seed) {
    TScopedRandomSeed guard{std::string(seed)};
    const auto source = SourceOf(ThreeSlides(pool));
    std::vector<std::tuple<int32_t, int32_t, int32_t, bool>> choices;
    for (int i = 0; i < 60; ++i) {
      const TSlideEffect e = source->EffectForSlide(i);
      choices.emplace_back(e.effectClass, e.variant, e.params.seed, e.params.rollVariants);
    }
    return std::make_pair(source->EffectPool().ActiveGroups(), choices);
  };
  const auto first = run("2024");
  // The same seed repeats both the active groups and every choice, while a different seed changes
  // them.
  EXPECT_EQ(run("2024"), first);
  EXPECT_NE(run("2025"), first);
}

// Both personal switches, which a slide needs for its own transition.
const char* const kPersonal = "UsePersonal=1\nPers_Effect=1\n";

// Index 4 is taken as 4 mod 3 = 1, and −2 as −2 + 3 = 1, so negative indices wrap to a
// non-negative slide.
TEST(PersonalTransitions, ClassAndVariantOfTheSlide) {
  const auto source = SourceOf(
      ThreeSlides("", std::string("[Slide2]\n") + kPersonal + "Effect_Class=5\nEffect_Type=b\nEffectTime=800\n"));
  const TSlideEffect e = source->EffectForSlide(1);
  EXPECT_EQ(e.effectClass, 5);
  EXPECT_EQ(e.variant, 10);
  EXPECT_EQ(e.duration, 800);
  // The index is taken modulo the slide count.
  EXPECT_EQ(source->EffectForSlide(4).variant, 10);
  EXPECT_EQ(source->EffectForSlide(-2).effectClass, 5);
}

// Without Effect_Type, the variant is 1.
TEST(PersonalTransitions, EmptyTypeIsVariantOne) {
  const auto source =
      SourceOf(ThreeSlides("", std::string("[Slide1]\n") + kPersonal + "Effect_Class=7\nEffectTime=300\n"));
  const TSlideEffect e = source->EffectForSlide(0);
  EXPECT_EQ(e.effectClass, 7);
  EXPECT_EQ(e.variant, 1);
}

// Slide1 has only UsePersonal and Slide2 only Pers_Effect. With no global transitions, both get
// none.
TEST(PersonalTransitions, NeedBothSwitches) {
  const auto source = SourceOf(ThreeSlides(
      "", "[Slide1]\nUsePersonal=1\nEffect_Class=5\nEffectTime=800\n[Slide2]\nPers_Effect=1\nEffect_Class=5\n"));
  EXPECT_EQ(source->EffectForSlide(0).effectClass, 0);
  EXPECT_EQ(source->EffectForSlide(1).effectClass, 0);
}

// Slide3's own class 0 overrides the pool, while Slide2 still draws group 2 as class 1.
TEST(PersonalTransitions, ClassZeroIsNoneEvenWithGlobalTransitions) {
  const auto source = SourceOf(ThreeSlides("opt_fx_enable=1\nopt_fx_time=700\nopt_fx_eff2=1\n",
                                           std::string("[Slide3]\n") + kPersonal + "Effect_Class=0\nEffectTime=900\n"));
  EXPECT_EQ(source->EffectForSlide(2).effectClass, 0);
  EXPECT_EQ(source->EffectForSlide(1).effectClass, 1);
}

// Class −1 draws from the pool (opt_fx_eff9 as class 8) with the slide's 1200. The global swap
// width 2 is kept, and the slide's 5 is ignored.
TEST(PersonalTransitions, FromThePoolWithTheSlidesDuration) {
  const auto source = SourceOf(
      ThreeSlides("opt_fx_enable=1\nopt_fx_time=700\nopt_fx_eff9=1\nopt_fx_swapwidth=2\n",
                  std::string("[Slide1]\n") + kPersonal + "Effect_Class=-1\nEffectTime=1200\nEffectSwapWidth=5\n"));
  const TSlideEffect e = source->EffectForSlide(0);
  EXPECT_EQ(e.effectClass, 8);
  EXPECT_EQ(e.duration, 1200);
  // The global parameters stay.
  EXPECT_FLOAT_EQ(e.params.swapWidth, 2);
}

// Class −1 with no pool groups gives no transition and a duration of 0.
TEST(PersonalTransitions, FromAnEmptyPoolIsNone) {
  const auto source =
      SourceOf(ThreeSlides("", std::string("[Slide1]\n") + kPersonal + "Effect_Class=-1\nEffectTime=1200\n"));
  EXPECT_EQ(source->EffectForSlide(0).effectClass, 0);
  EXPECT_EQ(source->EffectDurationForSlide(0), 0);
}

// Class 18 with Effect_Type 2 takes the text of opt_fx_custom2, sets variant 0, and uses the
// slide's own swap depth of 3.
TEST(PersonalTransitions, CustomEffectOfTheSlide) {
  const auto source = SourceOf(ThreeSlides(
      "opt_fx_custom2=wipe:star\n",
      std::string("[Slide1]\n") + kPersonal + "Effect_Class=18\nEffect_Type=2\nEffectTime=600\nEffectSwapDepth=3\n"));
  const TSlideEffect e = source->EffectForSlide(0);
  EXPECT_EQ(e.effectClass, 18);
  EXPECT_EQ(e.variant, 0);
  EXPECT_EQ(e.duration, 600);
  EXPECT_EQ(e.params.customEffects, u"wipe:star");
  EXPECT_FLOAT_EQ(e.params.swapDepth, 3);
}

// The slide's centre 75 replaces the global 20. The global swap depth 9 stays because the slide
// sets none. A smooth line of 30 becomes 30 / 1000 = 0.03.
TEST(PersonalTransitions, SlideParametersOverGlobalOnes) {
  const auto source = SourceOf(ThreeSlides(
      "opt_fx_enable=1\nopt_fx_time=700\nopt_fx_eff2=1\nopt_fx_swapdepth=9\nopt_fx_center_x=20\n",
      std::string("[Slide1]\n") + kPersonal +
          "Effect_Class=5\nEffectTime=800\nEffectCenterX=75\nEffectUseSmoothline=1\nEffectSmoothline=30\n"));
  const TSlideEffect e = source->EffectForSlide(0);
  EXPECT_EQ(e.params.centerX, 75);
  EXPECT_FLOAT_EQ(e.params.swapDepth, 9);
  EXPECT_FLOAT_EQ(e.params.smoothLine, 0.03f);
}

// Neither slide has the personal switches. Slide1 has no EffectUseSmoothline and keeps the global
// 50 / 1000 = 0.05, while Slide2's own 30 applies as 0.03.
TEST(PersonalTransitions, SmoothLineOnlyWhenTheSlideAsks) {
  const auto source = SourceOf(ThreeSlides("opt_fx_enable=1\nopt_fx_time=700\nopt_fx_eff2=1\nopt_fx_smoothline=50\n",
                                           "[Slide1]\nEffectSmoothline=30\n[Slide2]\nEffectUseSmoothline=1\n"
                                           "EffectSmoothline=30\n"));
  EXPECT_FLOAT_EQ(source->EffectForSlide(0).params.smoothLine, 0.05f);
  EXPECT_FLOAT_EQ(source->EffectForSlide(1).params.smoothLine, 0.03f);
}

// A negative EffectTime becomes 0, both in the chosen effect and in the slide info's inEffect.
TEST(PersonalTransitions, NegativeDurationCountsAsNone) {
  const auto source =
      SourceOf(ThreeSlides("", std::string("[Slide1]\n") + kPersonal + "Effect_Class=5\nEffectTime=-500\n"));
  EXPECT_EQ(source->EffectForSlide(0).duration, 0);
  EXPECT_EQ(source->SlideInfos()[0].inEffect, 0);
}

// With stop, index 3 (past the last slide) gives 0. With repeat, it wraps to slide 0's 800. Index
// 4 gives 0.
TEST(EffectDurations, PastTheLastSlideDependsOnRepeat) {
  const std::string slide1 = std::string("[Slide1]\n") + kPersonal + "Effect_Class=5\nEffectTime=800\n";
  const auto stop = SourceOf(ThreeSlides("opt_repeat=stop\n", slide1));
  EXPECT_EQ(stop->EffectDurationForSlide(3), 0);
  EXPECT_EQ(stop->EffectDurationForSlide(0), 800);
  const auto repeat = SourceOf(ThreeSlides("opt_repeat=repeat\n", slide1));
  EXPECT_EQ(repeat->EffectDurationForSlide(3), 800);
  EXPECT_EQ(repeat->EffectDurationForSlide(4), 0);
}

// Each call to EffectDurationForSlide draws again from the pool, raising ChoiceCount by one.
TEST(EffectDurations, EachCallIsAChoiceOfItsOwn) {
  const auto source = SourceOf(ThreeSlides("opt_fx_enable=1\nopt_fx_time=700\nopt_fx_eff2=1\nopt_fx_eff3=1\n"));
  const uint64_t before = source->EffectPool().ChoiceCount();
  EXPECT_EQ(source->EffectDurationForSlide(1), 700);
  EXPECT_EQ(source->EffectPool().ChoiceCount(), before + 1);
}

using EffectsWithoutSlides = QuietAssertions;

// Effects are enabled but there are no slides, so asking for slide 0's effect fails an assertion
// with one report.
TEST_F(EffectsWithoutSlides, AreAProgrammingError) {
  const auto source = SourceOf("[main]\nopt_fx_enable=1\nopt_fx_time=700\nopt_fx_eff2=1\n");
  EXPECT_THROW(source->EffectForSlide(0), EAssertionFailed);
  EXPECT_EQ(fReports.size(), 1u);
}

}  // namespace
}  // namespace zel
