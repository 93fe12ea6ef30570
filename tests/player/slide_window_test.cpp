// The slide window: the slide area, which slides are visible at a time,
// the window the cache keeps, the loader's set-up and hand-over, and
// stopping a loader in the middle of a build.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/exceptions.h"
#include "player/slide_loader.h"
#include "show/show_project_support.h"
#include "show/zel_dialog.h"
#include "show/zel_source.h"

namespace zel {
namespace {

using show_testing::ParseProject;

// Parses the project text and passes the parsed project to a new source as a raw pointer taken
// with release(). Every test here builds its source through this helper, always with the same
// remaining arguments.
std::unique_ptr<TZelSource> SourceOf(const std::string& text) {
  return std::make_unique<TZelSource>(nullptr, false, ParseProject(text).release(), true, u"/opt/show/zelplayer");
}

// count slides of `length` ms each, every transition `effect` ms.
std::string Show(int count, int length, int effect, bool repeat, const std::string& extra = "") {
  // Every show is designed at 800 x 600, so without a ratio key its slides take a 4:3 aspect, as
  // the producer tests below rely on.
  std::string text = "[Main]\nopt_slidescount=" + std::to_string(count) + "\nopt_scr_width=800\nopt_scr_height=600\n";
  // Synch position i is written as i * length, so the slide numbered n in the cache starts at n *
  // length. With 5000 ms slides, slide 5 starts at 25,000 and slide 6 at 30,000.
  for (int i = 1; i <= count; ++i) text += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(i * length) + "\n";
  // The effect keys are written only for a positive effect; with 0 the project has no transition
  // at all.
  if (effect > 0) text += "opt_fx_enable=1\nopt_fx_time=" + std::to_string(effect) + "\nopt_fx_eff2=1\n";
  text += repeat ? "opt_repeat=repeat\n" : "opt_repeat=stop\n";
  // `extra` is added before any slide section, so its keys are read as main options.
  text += extra;
  // The slide sections are empty and come last, so text appended to the returned string lands in
  // the last slide section, as the failed-build test uses.
  for (int i = 1; i <= count; ++i) text += "[Slide" + std::to_string(i) + "]\n";
  return text;
}

TEST(SlideArea, FitAndCoverKeepTheSlidesAspect) {
  TSlideAreaInput in;
  in.frameWidth = 1920;
  in.frameHeight = 1200;
  in.aspect = 16.0 / 9;
  // Fit: the full width of 1920 gives a height of 1080, which fits within 1200, so the width
  // decides.
  EXPECT_EQ(SlideAreaFor(in), (TObjectSize{1920, 1080}));
  in.fill = TFillMode::Cover;
  // 2133.33 x 1200: a width larger than the frame's stays as it is.
  EXPECT_EQ(SlideAreaFor(in), (TObjectSize{2133, 1200}));
  // A scale changes the frame the area is fitted to by as much as the
  // area itself: the fitted area stays.
  in.fill = TFillMode::Fit;
  in.scaleX = in.scaleY = 50;
  EXPECT_EQ(SlideAreaFor(in), (TObjectSize{1920, 1080}));
}

TEST(SlideArea, AnOddSideSmallerThanTheFrameGrowsByOne) {
  TSlideAreaInput in;
  in.frameWidth = 1001;
  in.frameHeight = 1000;
  in.aspect = 4.0 / 3;  // 1001 x 750.75: the width is the frame's own
  // 751 is odd and smaller than the 1000 frame height, so it grows to 752. The odd width 1001
  // equals the frame's, so it stays.
  EXPECT_EQ(SlideAreaFor(in), (TObjectSize{1001, 751 + 1}));
  in.frameWidth = 1000;
  in.frameHeight = 1001;
  in.aspect = 1.0 / 3;  // 333.67 x 1001
  EXPECT_EQ(SlideAreaFor(in), (TObjectSize{334, 1001}));
  in.aspect = 0.333;  // 333.33: 333 is odd and smaller, so 334
  EXPECT_EQ(SlideAreaFor(in).Width, 334);
}

TEST(SlideArea, FixedSizeIsNeverEnlarged) {
  TSlideAreaInput in;
  in.fixedSize = true;
  in.designWidth = 800;
  in.designHeight = 600;
  in.aspect = 800.0 / 600;
  in.frameWidth = 1920;
  in.frameHeight = 1080;
  // The frame is larger than the design on both sides, yet the area stays at the design's 800 x
  // 600.
  EXPECT_EQ(SlideAreaFor(in), (TObjectSize{800, 600}));
  in.frameWidth = 640;
  in.frameHeight = 400;  // wider than the design: the height decides
  // 400 * 800 / 600 is 533.33, kept as 533 under a fixed size.
  EXPECT_EQ(SlideAreaFor(in), (TObjectSize{533, 400}));
  in.frameWidth = 400;
  in.frameHeight = 1000;
  // Here the narrow frame decides: 400 wide gives 400 * 600 / 800 = 300 high.
  EXPECT_EQ(SlideAreaFor(in), (TObjectSize{400, 300}));
}

TEST(SlideProducer, DesignSizeOrTheOldRatioGiveTheAspect) {
  auto source = SourceOf(Show(1, 1000, 0, false));
  TSlideProducer producer(source.get(), false);
  producer.SetFrame(1000, 1000, TFillMode::Fit, 100, 100);
  EXPECT_EQ(producer.SlideArea(), (TObjectSize{1000, 750}));
  // The 750-high area is centred in the 1000-high frame: (1000 - 750) / 2 = 125 above, so the rect
  // runs from 125 to 875.
  EXPECT_EQ(producer.DrawingRect(), (TRect{0, 125, 1000, 875}));

  // With these two keys the 1.5 ratio, not the 800 x 600 design, gives the aspect: a 1200-wide
  // frame gets 1200 / 1.5 = 800 high.
  auto old = SourceOf(Show(1, 1000, 0, false, "MinorVersion=12\nopt_scr_ratio=1.5\n"));
  TSlideProducer oldProducer(old.get(), false);
  oldProducer.SetFrame(1200, 1200, TFillMode::Fit, 100, 100);
  EXPECT_EQ(oldProducer.SlideArea(), (TObjectSize{1200, 800}));

  // A design height of 0 is refused only once a frame is set. The source and the producer are made
  // without error, and SetFrame throws.
  auto zero = SourceOf("[Main]\nopt_slidescount=1\nopt_synchpos1=1000\nopt_scr_width=800\nopt_scr_height=0\n");
  TSlideProducer zeroProducer(zero.get(), false);
  try {
    zeroProducer.SetFrame(100, 100, TFillMode::Fit, 100, 100);
    FAIL() << "a design height of 0 was taken";
  } catch (const EPresentationError& e) {
    EXPECT_STREQ(e.what(), "ZeroSize of Presentation!");
  }
}

// A loader stepped by hand, counting its hand-overs.
class SlideWindow : public ::testing::Test {
 protected:
  void Open(const std::string& project) {
    // The old loader goes first, before fSource is replaced, since it was built on a raw pointer
    // to the old source.
    fLoader.reset();
    fSource = SourceOf(project);
    fTiming = MakeRef<TTiming>();
    fLoader = std::make_unique<TZelSlideLoader>(fSource.get(), 3, false, fTiming, nullptr, TSize{800, 600});
    fHandOvers = 0;
    // One hand-over arrives per built slide, and only the latest window is kept.
    fLoader->SetHandOver([this](std::unique_ptr<TSlideData> window) {
      ++fHandOvers;
      fLastWindow = std::move(window);
    });
  }
  // The window at the time once the loader has nothing more to build.
  std::vector<int64_t> Settle(double time) {
    // Step returns true while it still built something. The bound of 20 keeps a loader that never
    // settles from hanging the test.
    fTiming->SetCurrentTime(time);
    for (int i = 0; i < 20 && fLoader->Step(); ++i) {
    }
    std::vector<int64_t> numbers;
    // The numbers come out in cache order, so the comparisons below also check the order of the
    // window.
    for (const auto& container : fLoader->Cache().Containers()) numbers.push_back(container->Number());
    return numbers;
  }
  using Numbers = std::vector<int64_t>;

  std::unique_ptr<TZelSource> fSource;
  TRef<TTiming> fTiming;
  std::unique_ptr<TZelSlideLoader> fLoader;
  int fHandOvers = 0;
  std::unique_ptr<TSlideData> fLastWindow;
};

TEST_F(SlideWindow, TheStartFillsOneSlidePerStep) {
  Open(Show(10, 5000, 0, false));
  fTiming->SetCurrentTime(1);
  // Each Step builds exactly one container, so the window of three needs three steps and the
  // fourth reports nothing left.
  EXPECT_TRUE(fLoader->Step());
  EXPECT_EQ(fLoader->Cache().Containers().size(), 1u);
  EXPECT_FALSE(fLoader->WindowComplete());
  EXPECT_TRUE(fLoader->Step());
  EXPECT_TRUE(fLoader->Step());
  EXPECT_FALSE(fLoader->Step());
  EXPECT_TRUE(fLoader->WindowComplete());
  // Settling at the same time builds nothing more, so the hand-over count stays at the three from
  // the steps above.
  EXPECT_EQ(Settle(1), (Numbers{0, 1, 2}));
  EXPECT_EQ(fHandOvers, 3);
  ASSERT_NE(fLastWindow, nullptr);
  EXPECT_EQ(fLastWindow->Count(), 3);
  // The blank before the show is what shows at 0.
  Open(Show(10, 5000, 0, false));
  // At time 0 the window starts one before slide 0, with the blank numbered -1; at time 1 it
  // started at slide 0.
  EXPECT_EQ(Settle(0), (Numbers{-1, 0, 1}));
  const TDrawContainer& blank = *fLoader->Cache().Containers()[0];
  ASSERT_NE(blank.Slide(), nullptr);
  EXPECT_EQ(blank.Record().start, -1073741823);
  EXPECT_TRUE(blank.Slide()->Children().empty());
}

TEST_F(SlideWindow, DuringATransitionBothSlidesAndTheNextAreHeld) {
  Open(Show(10, 5000, 1000, false));
  // Slide 5 starts at 25,000; slide 4 stays visible until 26,000.
  EXPECT_EQ(Settle(24000), (Numbers{4, 5, 6}));
  EXPECT_EQ(fLoader->Producer().FindSlidesAt(25500).first, 4);
  EXPECT_EQ(fLoader->Producer().FindSlidesAt(25500).last, 5);
  // At 25,500 slides 4 and 5 are both on screen, so the window still starts at 4 although 25,500
  // is past slide 5's start.
  EXPECT_EQ(Settle(25500), (Numbers{4, 5, 6}));
  // Just past the transition's end at 26,000, slide 4 is no longer visible and the window moves on
  // by one.
  EXPECT_EQ(Settle(26001), (Numbers{5, 6, 7}));
  const TDrawContainer& five = *fLoader->Cache().Containers()[0];
  EXPECT_EQ(five.Record().start, 25000);
  // The out end is the next slide's start plus the effect: 30,000 + 1,000.
  EXPECT_EQ(five.Record().outEnd, 31000);
}

TEST_F(SlideWindow, ARepeatingShowWrapsIntoItsNextRound) {
  Open(Show(3, 5000, 0, true));
  // Three 5000 ms slides make a 15,000 ms round. At 14,000 slide 2 shows, and numbers 3 and 4 go
  // on counting into the next round rather than wrapping to 0.
  EXPECT_EQ(Settle(14000), (Numbers{2, 3, 4}));
  const auto& containers = fLoader->Cache().Containers();
  // Slide 0 of the second round, one show length on.
  EXPECT_EQ(containers[1]->Record().start, 15000);
  EXPECT_EQ(containers[1]->RoundOffset(), 15000);
  ASSERT_NE(containers[1]->Slide(), nullptr);
  EXPECT_EQ(containers[1]->Slide()->Start(), 15000);

  Open(Show(1, 4000, 0, true));
  // A single repeating slide fills the window with itself in three successive rounds, each 4000 ms
  // later: 0, 4000 and 8000.
  EXPECT_EQ(Settle(100), (Numbers{0, 1, 2}));
  EXPECT_EQ(fLoader->Cache().Containers()[2]->Record().start, 8000);
}

TEST_F(SlideWindow, FarAheadAndBeforeTheShow) {
  Open(Show(5, 5000, 0, true));
  // 1e9 is exactly 200,000 slides of 5000 ms, the start of slide 200,000. As at time 0, a time on
  // a slide's start keeps the one before it, and the numbers keep counting across rounds.
  EXPECT_EQ(Settle(1e9), (Numbers{199999, 200000, 200001}));
  // A time before the show gives the same window as time 0.
  EXPECT_EQ(Settle(-50), (Numbers{-1, 0, 1}));
  // A seek frees everything outside the new window but the last container
  // standing, then builds the new window.
  Open(Show(20, 5000, 0, false));
  Settle(1);
  fTiming->SetCurrentTime(50001);
  // One step after the seek leaves two containers: the one kept from the old window and the first
  // one built for the new window.
  fLoader->Step();
  EXPECT_EQ(fLoader->Cache().Containers().size(), 2u);
  // 50,001 falls in slide 10 (50,000 to 55,000), and the container kept from the old window is
  // gone once the new window is built.
  EXPECT_EQ(Settle(50001), (Numbers{10, 11, 12}));
}

TEST_F(SlideWindow, AFailedBuildLeavesAGapAndTheWindowGoesOn) {
  Open(Show(5, 5000, 0, false) + "object A: Box\n  object K: KeyPoint\n    Time=100\n  end\nend\n");
  // The last slide section holds the object; its build fails.
  gSlideLoadingCallback.Install([](TZelSlide& slide) -> bool {
    // Throwing from the callback makes that slide's build fail; returning true lets the others
    // build.
    if (slide.Index() == 4) throw std::runtime_error("refused");
    return true;
  });
  struct TReset {
    // The destructor clears the callback on every way out of the test, so later tests build slides
    // without it.
    ~TReset() { gSlideLoadingCallback.Install(nullptr); }
  } reset;
  EXPECT_EQ(Settle(16000), (Numbers{3, 4, 5}));
  const auto& containers = fLoader->Cache().Containers();
  EXPECT_NE(containers[0]->Slide(), nullptr);
  // The failed slide leaves a container with no slide rather than a missing entry, so the window
  // keeps its three numbers.
  EXPECT_EQ(containers[1]->Slide(), nullptr);
  // The gap is not built again: Step reports nothing left.
  EXPECT_FALSE(fLoader->Step());
}

TEST_F(SlideWindow, WindowSettingsFromTheProject) {
  Open(Show(1, 1000, 0, false));
  // Without window keys the loader gives display mode 1, full screen and the default title.
  EXPECT_EQ(fLoader->DisplayMode(), 1);
  EXPECT_EQ(fLoader->WindowStyle(), TWindowStyle::FullScreen);
  EXPECT_EQ(fLoader->FrameWidth(), 800);
  EXPECT_EQ(fLoader->Title(), u"ZelShow");
  Open(Show(1, 1000, 0, false, "opt_scr_full=0\nopt_withoutborder=0\nprojectname=Trip\nopt_scr_caption=My trip\n"));
  // opt_scr_full=0 with opt_withoutborder=0 gives a bordered window, and a caption wins over the
  // project name as the title.
  EXPECT_EQ(fLoader->WindowStyle(), TWindowStyle::Bordered);
  EXPECT_EQ(fLoader->Title(), u"My trip");
  EXPECT_EQ(fLoader->FrameWidth(), 800);
  Open(Show(1, 1000, 0, false, "opt_scr_full=0\nprojectname=Trip\n"));
  // Without opt_withoutborder the window is borderless, and the project name is the title when no
  // caption is set.
  EXPECT_EQ(fLoader->WindowStyle(), TWindowStyle::Borderless);
  EXPECT_EQ(fLoader->Title(), u"Trip");
  // A full-screen value of 7 is taken as mode 2: the window is borderless, and the project's width
  // of 300 is not used.
  Open(Show(1, 1000, 0, false, "opt_scr_full=7\nopt_scr_width=300\n"));
  EXPECT_EQ(fLoader->WindowStyle(), TWindowStyle::Borderless);
  EXPECT_EQ(fLoader->FrameWidth(), 800);  // the screen's, as mode 2
  fLoader->SetFrameSize(3, 2000);
  EXPECT_EQ(fLoader->FrameWidth(), 10);
}

TEST_F(SlideWindow, AShowWithoutSlidesIsRefused) {
  Open("[Main]\nopt_slidescount=0\nopt_scr_width=800\nopt_scr_height=600\n");
  fTiming->SetCurrentTime(100);
  try {
    // Opening a show without slides does not fail; the error comes from the first Step.
    fLoader->Step();
    FAIL() << "built a slide of a show without slides";
  } catch (const EPresentationError& e) {
    EXPECT_STREQ(e.what(), "No Slides in Presentation");
  }
}

TEST_F(SlideWindow, MakingAContainerWithoutTimingIsAProgrammingError) {
  auto source = SourceOf(Show(2, 1000, 0, false));
  TSlideProducer producer(source.get(), false);
  producer.SetFrame(800, 600, TFillMode::Fit, 100, 100);
  // This producer was made without any timing, so making a container asserts instead of building.
  EXPECT_THROW(producer.MakeContainer(0), EAssertionFailed);
}

TEST(SlideDialogs, CustomNamesHelpAndMissingOnes) {
  auto source = SourceOf(
      "[Main]\nopt_slidescount=1\nopt_synchpos1=1000\nopt_scr_width=800\nopt_scr_height=600\n"
      "opt_customdialogscount=2\ncustom_dialog2=Contact\n"
      "[Slide1]\n[dialog_2_]\nDialogPause=1\nobject A: Box\n  Size=10,10\nend\n[dialog_help]\n");
  TSlideProducer producer(source.get(), false);
  producer.SetFrame(800, 600, TFillMode::Fit, 100, 100);
  // Contact is custom dialog 2 and is built from section [dialog_2_], even though custom_dialog1
  // is absent.
  auto contact = producer.BuildDialog(u"Contact");
  ASSERT_NE(contact, nullptr);
  EXPECT_TRUE(contact->PausesShow());
  EXPECT_EQ(contact->DialogName(), u"Contact");
  EXPECT_EQ(contact->Children().size(), 1u);
  auto help = producer.BuildDialog(u"help");
  ASSERT_NE(help, nullptr);
  // The help section sets no DialogPause, so the help dialog does not pause the show.
  EXPECT_FALSE(help->PausesShow());
  // A name that no custom dialog declares gives nullptr.
  EXPECT_EQ(producer.BuildDialog(u"Order"), nullptr);
}

TEST(SlideLoaderThread, StoppingDropsTheSlideBeingBuilt) {
  // Slide 1 has many key-point times; each visit of the size pass waits a
  // little, so its build takes seconds unless it is stopped.
  std::string objects = "object A: Box\n";
  for (int i = 0; i < 200; ++i)
    objects += "  object K" + std::to_string(i) + ": KeyPoint\n    Time=" + std::to_string(i * 10) + "\n  end\n";
  objects += "end\n";
  auto source = SourceOf(Show(1, 5000, 0, false) + objects);
  std::atomic<int> visits{0};
  std::atomic<bool> stopping{false};
  std::atomic<int> visitsAfterStop{0};
  // The callback runs on the loader's thread, so the counters it touches are atomic.
  gSlideLoadingCallback.Install([&](TZelSlide&) {
    ++visits;
    if (stopping) ++visitsAfterStop;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
  });
  {
    auto timing = MakeRef<TTiming>();
    timing->SetCurrentTime(1);
    TZelSlideLoader loader(source.get(), 3, false, timing, nullptr, {800, 600});
    ASSERT_TRUE(loader.Start());
    while (visits < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The flag is raised before Stop, so every visit that begins after the stop was asked for is
    // counted.
    stopping = true;
    loader.Stop();
    // The slide being built when the stop came is dropped, not handed to the cache.
    EXPECT_TRUE(loader.Cache().Containers().empty());
  }
  gSlideLoadingCallback.Install(nullptr);
  // At most the visit under way when the stop came.
  EXPECT_LE(visitsAfterStop.load(), 1);
}

}  // namespace
}  // namespace zel
