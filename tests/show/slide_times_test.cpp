// The time table: slide times for every position, the slide at a time,
// slide identifiers, end behaviour and slide programs.
#include <gtest/gtest.h>

#include <random>

#include "show/show_project_support.h"
#include "show/zel_source.h"

namespace zel {
namespace {

using show_testing::ParseProject;

// The source takes over the parsed project, which is released from its unique_ptr for that reason.
std::unique_ptr<TZelSource> SourceOf(const std::string& text) {
  return std::make_unique<TZelSource>(nullptr, false, ParseProject(text).release(), true, u"zelplayer");
}

// Slides ending at 5,000, 9,000 and 15,000 with 1,000 ms transitions.
std::string ExampleShow(const std::string& repeat, const std::string& extra = "") {
  // With repeat the show loops every 15,000 ms, and opt_fx_time gives each slide a 1,000 ms
  // transition in and out.
  return "[main]\nopt_slidescount=3\nopt_synchpos1=5000\nopt_synchpos2=9000\nopt_synchpos3=15000\n"
         "opt_fx_enable=1\nopt_fx_time=1000\nopt_fx_eff2=1\nopt_repeat=" +
         repeat + "\n" + extra + "[Slide1]\n[Slide2]\n[Slide3]\n";
}

// Times are compared exactly, so derived values must come out as whole numbers without rounding.
void ExpectTimes(const TSlideInfo& info, double start, double end, double in, double out, double outEnd) {
  EXPECT_EQ(info.start, start);
  EXPECT_EQ(info.end, end);
  EXPECT_EQ(info.inEffect, in);
  EXPECT_EQ(info.outEffect, out);
  EXPECT_EQ(info.outEnd, outEnd);
}

// outEnd is end plus the outgoing transition, so slide 1 gives 5000 + 1000 = 6000. Position 4 is
// slide 2 of the second round: 5000 + 15000 = 20000 to 9000 + 15000 = 24000. Position 8 is slide 3
// of the third round: 9000 + 30000 = 39000 to 45000.
TEST(TimeTable, ThreeSlidesThatRepeat) {
  const auto source = SourceOf(ExampleShow("repeat"));
  ASSERT_EQ(source->SlideInfos().size(), 3u);
  ExpectTimes(source->SlideTimes(0), 0, 5000, 1000, 1000, 6000);
  ExpectTimes(source->SlideTimes(1), 5000, 9000, 1000, 1000, 10000);
  // The last slide leads into the first one of the next round.
  ExpectTimes(source->SlideTimes(2), 9000, 15000, 1000, 1000, 16000);
  EXPECT_EQ(source->TotalLength(), 15000);
  ExpectTimes(source->SlideTimes(4), 20000, 24000, 1000, 1000, 25000);
  ExpectTimes(source->SlideTimes(8), 39000, 45000, 1000, 1000, 46000);
}

// With stop there is no next slide, so the last slide's outEnd equals its end of 15,000.
TEST(TimeTable, StopLeavesTheLastSlideWithoutOutgoingTransition) {
  const auto source = SourceOf(ExampleShow("stop"));
  ExpectTimes(source->SlideTimes(2), 9000, 15000, 1000, 0, 15000);
  ExpectTimes(source->SlideTimes(1), 5000, 9000, 1000, 1000, 10000);
}

// Position -1 is a fixed span ending at 0 whose 1,000 ms outgoing transition leads into the first
// slide. Every position from -2 down shares the one span before it.
TEST(TimeTable, VirtualSlidesBeforeTheShow) {
  const auto source = SourceOf(ExampleShow("repeat"));
  ExpectTimes(source->SlideTimes(-1), -1073741823.0, 0, 0, 1000, 1000);
  ExpectTimes(source->SlideTimes(-2), -2147483647.0, -1073741823.0, 0, 0, -1073741823.0);
  ExpectTimes(source->SlideTimes(-50), -2147483647.0, -1073741823.0, 0, 0, -1073741823.0);
}

// Slide 2 runs from 4,000 to 6,000 ms, so its 3,000 ms transition in is cut to 2,000. Slide 1
// keeps the full 3,000 out, giving outEnd 4000 + 3000 = 7000.
TEST(TimeTable, IncomingTransitionIsCutToTheSlideLength) {
  const auto source = SourceOf(
      "[main]\nopt_slidescount=2\nopt_synchpos1=4000\nopt_synchpos2=6000\n[Slide1]\n"
      "[Slide2]\nUsePersonal=1\nPers_Effect=1\nEffect_Class=3\nEffectTime=3000\n");
  const TSlideInfo second = source->SlideTimes(1);
  EXPECT_EQ(second.inEffect, 2000);
  // The slide before keeps the whole transition as its outgoing one.
  EXPECT_EQ(source->SlideTimes(0).outEffect, 3000);
  EXPECT_EQ(source->SlideTimes(0).outEnd, 7000);
}

// Position 4 spans 20,000 to 24,000 with 1,000 ms transitions. PrevEffectEnd is 20000 + 1000,
// NextEffectBegin is the slide's end, and SlideEnd is outEnd, 25,000, not the end.
TEST(TimeTable, AnchorsOfASlide) {
  const auto source = SourceOf(ExampleShow("repeat"));
  const TSlideAnchorTimes anchors = source->SlideAnchors(4);
  EXPECT_EQ(anchors.AnchorTime(TKeyPointAnchor::SlideBegin), 20000);
  EXPECT_EQ(anchors.AnchorTime(TKeyPointAnchor::PrevEffectEnd), 21000);
  EXPECT_EQ(anchors.AnchorTime(TKeyPointAnchor::NextEffectBegin), 24000);
  EXPECT_EQ(anchors.AnchorTime(TKeyPointAnchor::SlideEnd), 25000);
}

// An end of 4,000 after 5,000 is rejected with the message "Incorrect time" when the source is
// built, and so is a first end below 0.
TEST(TimeTableErrors, DecreasingEndTimesAreIncorrect) {
  try {
    SourceOf("[main]\nopt_slidescount=3\nopt_synchpos1=5000\nopt_synchpos2=4000\nopt_synchpos3=9000\n");
    FAIL() << "no error";
  } catch (const ESlideTimeError& e) {
    EXPECT_STREQ(e.what(), "Incorrect time");
  }
  // A missing end counts as 0, before the slide's start.
  EXPECT_THROW(SourceOf("[main]\nopt_slidescount=2\nopt_synchpos1=5000\n[Slide1]\n[Slide2]\n"), ESlideTimeError);
  EXPECT_THROW(SourceOf("[main]\nopt_slidescount=1\nopt_synchpos1=-1\n"), ESlideTimeError);
}

// Equal end times are accepted and make slides of zero length, including a first slide ending at
// 0.
TEST(TimeTableErrors, EqualEndTimesAreSlidesOfNoLength) {
  const auto source = SourceOf("[main]\nopt_slidescount=3\nopt_synchpos1=0\nopt_synchpos2=3000\nopt_synchpos3=3000\n");
  ExpectTimes(source->SlideTimes(0), 0, 0, 0, 0, 0);
  ExpectTimes(source->SlideTimes(2), 3000, 3000, 0, 0, 3000);
}

// For each test the global assertion hook is swapped for one that does nothing, and the previous
// hook that Install returns is put back in TearDown.
class QuietAssertions : public ::testing::Test {
 protected:
  void SetUp() override {
    fOld = gAssertionHook.Install([](const std::string&) {});
  }
  void TearDown() override { gAssertionHook.Install(fOld); }

 private:
  TAssertionHook fOld;
};
using TimeTableWithoutSlides = QuietAssertions;

// A show without slides throws EAssertionFailed for both kinds of query instead of returning a
// position.
TEST_F(TimeTableWithoutSlides, AskingIsAProgrammingError) {
  const auto source = SourceOf("[main]\n");
  EXPECT_THROW(source->SlideTimes(0), EAssertionFailed);
  EXPECT_THROW(source->SlideAtTime(10), EAssertionFailed);
}

// Times from the virtual slide's start up to 0 give position -1, and anything earlier, however far
// back, gives -2.
TEST(SlideAtTime, AroundTheStartOfTheShow) {
  const auto source = SourceOf(ExampleShow("repeat"));
  EXPECT_EQ(source->SlideAtTime(-10), -1);
  EXPECT_EQ(source->SlideAtTime(0), -1);
  EXPECT_EQ(source->SlideAtTime(1), 0);
  EXPECT_EQ(source->SlideAtTime(-1073741823.0), -1);
  EXPECT_EQ(source->SlideAtTime(-1073741824.0), -2);
  EXPECT_EQ(source->SlideAtTime(-1e300), -2);
}

// The time 15,001 opens position 3, the first slide of the second round (15,000 to 20,000), and
// 30,000 still closes position 5. After 2,000 rounds of 15,000 ms, 3e7 + 1 falls at 2000 * 3 =
// 6000.
TEST(SlideAtTime, BoundariesBelongToTheEarlierSlide) {
  const auto source = SourceOf(ExampleShow("repeat"));
  EXPECT_EQ(source->SlideAtTime(5000), 0);
  EXPECT_EQ(source->SlideAtTime(5000.5), 1);
  EXPECT_EQ(source->SlideAtTime(9000), 1);
  EXPECT_EQ(source->SlideAtTime(15000), 2);
  EXPECT_EQ(source->SlideAtTime(15001), 3);
  EXPECT_EQ(source->SlideAtTime(20000), 3);
  EXPECT_EQ(source->SlideAtTime(20001), 4);
  EXPECT_EQ(source->SlideAtTime(30000), 5);
  EXPECT_EQ(source->SlideAtTime(3.0e7 + 1), 6000);
}

// This show includes a first slide of zero length and two equal ends. The first 40 times lie on a
// 250 ms grid and the rest are random up to 60,000.
TEST(SlideAtTime, AgreesWithTheSlideTimesEverywhere) {
  const auto source = SourceOf(
      "[main]\nopt_slidescount=5\nopt_synchpos1=0\nopt_synchpos2=1200\nopt_synchpos3=1200\n"
      "opt_synchpos4=4000\nopt_synchpos5=4500\n");
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> time(0.001, 60000);
  for (int i = 0; i < 2000; ++i) {
    const double t = i < 40 ? i * 250.0 + 1 : time(gen);
    const int64_t k = source->SlideAtTime(t);
    const TSlideInfo at = source->SlideTimes(k);
    ASSERT_LE(at.start, t) << t;
    ASSERT_GE(at.end, t) << t;
    // No earlier position contains the time.
    ASSERT_LT(source->SlideTimes(k - 1).end, t) << t;
  }
}

// The total length is 0, so the lookup cannot step through whole rounds, yet 500 still resolves to
// position 1.
TEST(SlideAtTime, AShowWithoutLengthDoesNotHang) {
  const auto source = SourceOf("[main]\nopt_slidescount=2\nopt_synchpos1=0\nopt_synchpos2=0\n");
  EXPECT_EQ(source->SlideAtTime(0), -1);
  EXPECT_EQ(source->SlideAtTime(500), 1);
}

// NaN compares false with every bound, and the expected answer is the start position -1.
TEST(SlideAtTime, NotANumberGivesTheStart) {
  const auto source = SourceOf(ExampleShow("repeat"));
  EXPECT_EQ(source->SlideAtTime(std::nan("")), -1);
}

// A non-empty slideid wins. Otherwise the picture's file name without its last extension is used,
// a path ending in a backslash gives its last folder, and a name without an extension is kept
// whole. A missing section gives an empty id.
TEST(SlideIds, FromTheKeyOrThePictureName) {
  EXPECT_EQ(SlideIdOf(nullptr), u"");
  const auto doc = ParseProject(
      "[a]\nslideid=Intro\npicture=C:\\x\\y.jpg\n[b]\nslideid=\npicture=C:\\Photos\\Trip\\img_01.jpg\n"
      "[c]\npicture=C:\\Photos\\Trip\\\n[d]\npicture=plain.name.png\n[e]\npicture=noext\n[f]\n");
  EXPECT_EQ(SlideIdOf(doc->FindSection(u"a")), u"Intro");
  EXPECT_EQ(SlideIdOf(doc->FindSection(u"b")), u"img_01");
  EXPECT_EQ(SlideIdOf(doc->FindSection(u"c")), u"Trip");
  EXPECT_EQ(SlideIdOf(doc->FindSection(u"d")), u"plain.name");
  EXPECT_EQ(SlideIdOf(doc->FindSection(u"e")), u"noext");
  EXPECT_EQ(SlideIdOf(doc->FindSection(u"f")), u"");
}

// Slide2 has no section, so its id is empty. Position 5 is slide 3 of the second round, so it
// carries "last".
TEST(SlideIds, InTheTimeTable) {
  const auto source = SourceOf(
      "[main]\nopt_slidescount=3\nopt_synchpos1=1\nopt_synchpos2=2\nopt_synchpos3=3\n"
      "[Slide1]\npicture=C:\\Photos\\Trip\\img_01.jpg\n[Slide3]\nslideid=last\n");
  EXPECT_EQ(source->SlideInfos()[0].slideId, u"img_01");
  EXPECT_EQ(source->SlideInfos()[1].slideId, u"");
  EXPECT_EQ(source->SlideInfos()[2].slideId, u"last");
  EXPECT_EQ(source->SlideTimes(5).slideId, u"last");
}

// Slide 2 always has its own 1,000 ms transition in, and callers add keys to slide 1 or append
// keys after Slide2's.
std::string EndShow(const std::string& mainExtra, const std::string& slide1) {
  return "[main]\nopt_slidescount=2\nopt_synchpos1=4000\nopt_synchpos2=6000\n" + mainExtra + "[Slide1]\n" + slide1 +
         "[Slide2]\nUsePersonal=1\nPers_Effect=1\nEffect_Class=3\nEffectTime=1000\n";
}

// The loop length is the slide's 2,000 ms minus the 1,000 ms transition in. Position 3 is slide 2
// again, and slide 1 without an action gets the default behaviour.
TEST(SlideEnds, LoopRepeatsTheSlideAfterItsIncomingTransition) {
  // Slide 2 lasts 2,000 ms with a 1,000 ms transition into it.
  const auto source = SourceOf(EndShow("", "") + "Pers_EndAction=loop\n");
  EXPECT_EQ(source->EndBehaviour(1), (TSlideEndBehaviour{false, 1000}));
  EXPECT_EQ(source->EndBehaviour(3), (TSlideEndBehaviour{false, 1000}));
  EXPECT_EQ(source->EndBehaviour(0), TSlideEndBehaviour{});
}

// The slide spans 1,000 to 5,000 ms, and 4000 - 1000 = 3000.
TEST(SlideEnds, LoopOfFourSecondsWithOneSecondTransition) {
  const auto source = SourceOf(
      "[main]\nopt_slidescount=2\nopt_synchpos1=1000\nopt_synchpos2=5000\n[Slide1]\n"
      "[Slide2]\nUsePersonal=1\nPers_Effect=1\nEffect_Class=3\nEffectTime=1000\nPers_EndAction=loop\n");
  EXPECT_EQ(source->EndBehaviour(1).loopLength, 3000);
}

// Only the exact word pause stops. A missing key never stops, while an empty value defers to
// opt_manualshow.
TEST(SlideEnds, PersonalActions) {
  EXPECT_TRUE(SourceOf(EndShow("", "UsePersonal=1\nPers_EndAction=pause\n"))->EndBehaviour(0).stops);
  // Exact, case-sensitive words; anything else goes on, even in a manual show.
  EXPECT_FALSE(SourceOf(EndShow("opt_manualshow=1\n", "UsePersonal=1\nPers_EndAction=Pause\n"))->EndBehaviour(0).stops);
  EXPECT_FALSE(SourceOf(EndShow("opt_manualshow=1\n", "UsePersonal=1\n"))->EndBehaviour(0).stops);
  // An empty action follows the show's rule.
  EXPECT_TRUE(SourceOf(EndShow("opt_manualshow=1\n", "UsePersonal=1\nPers_EndAction=\n"))->EndBehaviour(0).stops);
  EXPECT_FALSE(SourceOf(EndShow("", "UsePersonal=1\nPers_EndAction=\n"))->EndBehaviour(0).stops);
}

// Only a value of 1 switches the manual show on, as "true" does not, and the virtual position -1
// does not stop.
TEST(SlideEnds, ManualShowStopsAtEverySlide) {
  const auto manual = SourceOf(EndShow("opt_manualshow=1\n", ""));
  EXPECT_TRUE(manual->EndBehaviour(0).stops);
  EXPECT_TRUE(manual->EndBehaviour(2).stops);
  EXPECT_FALSE(manual->EndBehaviour(-1).stops);
  EXPECT_FALSE(SourceOf(EndShow("opt_manualshow=true\n", ""))->EndBehaviour(0).stops);
  // Without personal settings the slide's own action is not looked at.
  EXPECT_FALSE(SourceOf(EndShow("", "Pers_EndAction=pause\n"))->EndBehaviour(0).stops);
}

// The 500 ms slide has its 1,000 ms transition cut to 500, leaving a loop of 0, which falls back
// to the default behaviour.
TEST(SlideEnds, LoopOfNoLengthGoesOn) {
  // The transition into slide 2 fills the whole slide.
  const auto source = SourceOf(
      "[main]\nopt_slidescount=2\nopt_synchpos1=1000\nopt_synchpos2=1500\n[Slide1]\n"
      "[Slide2]\nUsePersonal=1\nPers_Effect=1\nEffect_Class=3\nEffectTime=1000\nPers_EndAction=loop\n");
  EXPECT_EQ(source->EndBehaviour(1), TSlideEndBehaviour{});
}

// Only slide 1 has UsePersonal, Pers_RunApp and a non-empty file name together. Position 4 is
// slide 1 again, because the show has four slides.
TEST(SlidePrograms, OnlyWithPersonalSettingsAndTheSwitch) {
  const auto source = SourceOf(
      "[main]\nopt_slidescount=4\nopt_synchpos1=1\nopt_synchpos2=2\nopt_synchpos3=3\nopt_synchpos4=4\n"
      "[Slide1]\nUsePersonal=1\nPers_RunApp=1\nRunAppFN=C:\\Tools\\run.exe\n"
      "[Slide2]\nPers_RunApp=1\nRunAppFN=a.exe\n[Slide3]\nUsePersonal=1\nRunAppFN=a.exe\n"
      "[Slide4]\nUsePersonal=1\nPers_RunApp=1\nRunAppFN=\n");
  EXPECT_EQ(source->SlideProgram(0), std::optional<TString>(u"C:\\Tools\\run.exe"));
  EXPECT_EQ(source->SlideProgram(4), std::optional<TString>(u"C:\\Tools\\run.exe"));
  EXPECT_FALSE(source->SlideProgram(1).has_value());
  EXPECT_FALSE(source->SlideProgram(2).has_value());
  EXPECT_FALSE(source->SlideProgram(3).has_value());
  EXPECT_FALSE(source->SlideProgram(-1).has_value());
}

}  // namespace
}  // namespace zel
