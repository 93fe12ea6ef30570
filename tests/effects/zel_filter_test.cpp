// A slide's filter: what it takes from the show's choice, how it makes its
// drawn effect through the installed factory (once), and what it hands
// the effect and the drawer.
#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <vector>

#include "draw/null_drawer.h"
#include "recording_items.h"
#include "show/zel_filter.h"
#include "show/zel_slide.h"
#include "show/zel_slide_host.h"

namespace zel {
namespace {

using testing_support::TRecordingSlide;

// A filter can only be moved, never copied, and both of its moves are declared noexcept; changing
// either of these now breaks the build of this test rather than a run.
static_assert(!std::is_copy_constructible_v<TZelFilter>, "a filter owns its effect");
static_assert(!std::is_copy_assignable_v<TZelFilter>, "a filter owns its effect");
static_assert(std::is_nothrow_move_constructible_v<TZelFilter>);
static_assert(std::is_nothrow_move_assignable_v<TZelFilter>);

// Builds the show's choice of transition. Duration is in milliseconds, so the default 1000 is one
// second.
TSlideEffect Effect(int32_t effectClass, double duration = 1000, int32_t variant = 0) {
  TSlideEffect effect;
  effect.effectClass = effectClass;
  effect.variant = variant;
  effect.duration = duration;
  return effect;
}

// Records what the filter hands it; draws nothing itself.
class TRecordingEffect : public TTransitionEffect {
 public:
  // The log lives outside the effect because the factory hands the effect to the filter to own.
  // The fixture keeps the log, so a test can still read it when the effect is out of reach.
  struct TLog {
    std::vector<double> times;
    int draws = 0;
    int afterDraws = 0;
    TDrawItem* drawnA = nullptr;
    TDrawItem* drawnB = nullptr;
  };
  // Keeps only a reference, so the log must outlive every effect made from it. The fixture's
  // member does, because filters are locals of the test body.
  explicit TRecordingEffect(TLog& log) : fLog(log) {}
  void SetTime(double time) override { fLog.times.push_back(time); }
  void Draw(TDeviceDrawer&, TDrawItem* slideA, TDrawItem* slideB) override {
    ++fLog.draws;
    fLog.drawnA = slideA;
    fLog.drawnB = slideB;
  }
  void AfterDraw(TDeviceDrawer&) override { ++fLog.afterDraws; }

 private:
  TLog& fLog;
};

// The filter copies class, variant, duration and params from the show's choice. It starts at time
// 0 and holds no effect until it is drawn or prepared.
TEST(ZelFilter, TakesTheShowsChoice) {
  TSlideEffect effect = Effect(3, 1200, 5);
  effect.params.seed = 7;
  effect.params.smoothLine = 0.02f;
  const TZelFilter filter(effect);
  EXPECT_EQ(filter.EffectClass(), 3);
  EXPECT_EQ(filter.Variant(), 5);
  EXPECT_DOUBLE_EQ(filter.Duration(), 1200);
  EXPECT_EQ(filter.Params(), effect.params);
  EXPECT_DOUBLE_EQ(filter.Time(), 0);
  EXPECT_EQ(filter.Effect(), nullptr);
}

// IsEffect is true only for classes above zero. A default filter, class 0 and negative classes all
// mean no transition.
TEST(ZelFilter, IsAnEffectForPositiveClassesOnly) {
  EXPECT_FALSE(TZelFilter().IsEffect());
  EXPECT_FALSE(TZelFilter(Effect(0)).IsEffect());
  EXPECT_FALSE(TZelFilter(Effect(-2)).IsEffect());
  EXPECT_TRUE(TZelFilter(Effect(1)).IsEffect());
  EXPECT_TRUE(TZelFilter(Effect(17)).IsEffect());
}

// SetFilter moves the filter into the slide. A time set through the non-const accessor comes back
// through the const one, so both reach the same stored filter.
TEST(ZelFilter, SlideOwnsTheFilterItIsGiven) {
  TZelSlideHost host;
  TZelSlide slide(&host, 0);
  EXPECT_FALSE(slide.Filter().IsEffect());
  slide.SetFilter(TZelFilter(Effect(4, 800, 2)));
  slide.Filter().SetTime(120);
  const TZelSlide& constSlide = slide;
  EXPECT_EQ(constSlide.Filter().EffectClass(), 4);
  EXPECT_EQ(constSlide.Filter().Variant(), 2);
  EXPECT_DOUBLE_EQ(constSlide.Filter().Time(), 120);
}

// Every case leaves the process without a factory.
class ZelFilterFactory : public ::testing::Test {
 protected:
  // Both SetUp and TearDown clear the process-wide gTransitionFactory. A factory installed by one
  // case, or left by another suite, therefore cannot reach the next case.
  void SetUp() override { gTransitionFactory.Install(nullptr); }
  void TearDown() override { gTransitionFactory.Install(nullptr); }

  // A factory that counts its calls and makes recording effects.
  void InstallRecordingFactory() {
    // The lambda captures the fixture and records the drawer, the class and the outgoing slide it
    // was asked with. It gives the filter a fresh recording effect that writes into the shared
    // effectLog.
    gTransitionFactory.Install([this](TDeviceDrawer& drawer, const TZelFilter& filter, TDrawItem* slideA) {
      ++factoryCalls;
      madeFor = &drawer;
      madeWithClass = filter.EffectClass();
      madeWithA = slideA;
      return std::make_unique<TRecordingEffect>(effectLog);
    });
  }

  TNullDrawer drawer;
  // Collects the tag of each slide the drawer draws itself, 'a' or 'b', in order; frames drawn by
  // an effect add nothing.
  std::vector<char> drawn;
  TRecordingSlide a{drawn, 'a'};
  TRecordingSlide b{drawn, 'b'};
  int factoryCalls = 0;
  TDeviceDrawer* madeFor = nullptr;
  int32_t madeWithClass = 0;
  TDrawItem* madeWithA = nullptr;
  TRecordingEffect::TLog effectLog;
};

// Three frames go through one filter. The factory runs only on the first, every SetTime reaches
// the effect in order, and each draw hands it both slides.
TEST_F(ZelFilterFactory, EffectIsMadeOnceAndFollowsTheTime) {
  InstallRecordingFactory();
  TZelFilter filter(Effect(6, 1000));
  for (double time : {0.0, 250.5, 600.0}) {
    filter.SetTime(time);
    drawer.DrawTransition(&a, &b, filter);
  }
  EXPECT_EQ(factoryCalls, 1);
  EXPECT_EQ(madeFor, &drawer);
  EXPECT_EQ(madeWithClass, 6);
  EXPECT_EQ(madeWithA, &a);
  EXPECT_EQ(effectLog.times, (std::vector<double>{0.0, 250.5, 600.0}));
  EXPECT_EQ(effectLog.draws, 3);
  EXPECT_EQ(effectLog.drawnA, &a);
  EXPECT_EQ(effectLog.drawnB, &b);
  // The effect drew the frame; neither slide was drawn past it.
  EXPECT_TRUE(drawn.empty());
  EXPECT_NE(filter.Effect(), nullptr);
}

// Prepare makes the effect and passes it the current time. The filter keeps time as a float:
// 100.25 is exact in float and comes back unchanged, while 1/3 comes back as its float rounding.
TEST_F(ZelFilterFactory, TimeIsWrittenAsFloatMilliseconds) {
  InstallRecordingFactory();
  TZelFilter filter(Effect(2, 1000));
  filter.SetTime(100.25);
  filter.Prepare(drawer, &a);
  ASSERT_EQ(effectLog.times.size(), 1u);
  EXPECT_DOUBLE_EQ(effectLog.times[0], 100.25);
  filter.SetTime(1.0 / 3.0);
  EXPECT_DOUBLE_EQ(filter.Time(), static_cast<double>(static_cast<float>(1.0 / 3.0)));
}

// With no factory the drawer draws only the incoming slide b, and the filter stays without an
// effect. It is not marked as tried, which is why a factory installed later is still asked.
TEST_F(ZelFilterFactory, WithoutAFactoryTheIncomingSlideIsDrawnAlone) {
  TZelFilter filter(Effect(2, 1000));
  filter.SetTime(400);
  drawer.DrawTransition(&a, &b, filter);
  EXPECT_EQ(drawn, std::vector<char>{'b'});
  EXPECT_EQ(filter.Effect(), nullptr);
  // A factory installed later is still asked.
  InstallRecordingFactory();
  drawn.clear();
  drawer.DrawTransition(&a, &b, filter);
  EXPECT_EQ(factoryCalls, 1);
  EXPECT_EQ(effectLog.draws, 1);
  EXPECT_TRUE(drawn.empty());
}

// A factory that returns null is called once. The filter remembers the failed try, so the second
// frame draws b alone without asking again.
TEST_F(ZelFilterFactory, AFactoryThatMakesNothingIsNotAskedAgain) {
  gTransitionFactory.Install([this](TDeviceDrawer&, const TZelFilter&, TDrawItem*) {
    ++factoryCalls;
    return std::unique_ptr<TTransitionEffect>();
  });
  TZelFilter filter(Effect(9, 1000));
  filter.SetTime(100);
  drawer.DrawTransition(&a, &b, filter);
  drawer.DrawTransition(&a, &b, filter);
  EXPECT_EQ(factoryCalls, 1);
  EXPECT_EQ(drawn, (std::vector<char>{'b', 'b'}));
}

// Class 0 means no transition: the factory is never asked, and the drawer draws only the outgoing
// slide a, not the incoming b.
TEST_F(ZelFilterFactory, NoEffectClassNeverAsksTheFactory) {
  InstallRecordingFactory();
  TZelFilter filter(Effect(0, 1000));
  filter.SetTime(100);
  drawer.DrawTransition(&a, &b, filter);
  EXPECT_EQ(factoryCalls, 0);
  EXPECT_EQ(drawn, std::vector<char>{'a'});
}

// Calling AfterDraw before Prepare finds no effect and is dropped; after Prepare, each call
// reaches the effect once, hence 2.
TEST_F(ZelFilterFactory, AfterDrawReachesTheEffect) {
  InstallRecordingFactory();
  TZelFilter filter(Effect(2, 1000));
  filter.AfterDraw(drawer);  // no effect yet: nothing to tell
  filter.Prepare(drawer, &a);
  filter.AfterDraw(drawer);
  filter.AfterDraw(drawer);
  EXPECT_EQ(effectLog.afterDraws, 2);
}

// Move construction and move assignment both carry the same effect pointer and its made-already
// state. Prepare on the destination therefore does not call the factory a second time.
TEST_F(ZelFilterFactory, AMovedFilterKeepsItsEffect) {
  InstallRecordingFactory();
  TZelFilter filter(Effect(5, 700, 3));
  filter.Prepare(drawer, &a);
  TTransitionEffect* effect = filter.Effect();
  ASSERT_NE(effect, nullptr);
  TZelFilter moved(std::move(filter));
  EXPECT_EQ(moved.Effect(), effect);
  EXPECT_EQ(moved.EffectClass(), 5);
  TZelFilter assigned;
  assigned = std::move(moved);
  EXPECT_EQ(assigned.Effect(), effect);
  // Made already: moving does not ask the factory again.
  assigned.Prepare(drawer, &a);
  EXPECT_EQ(factoryCalls, 1);
}

}  // namespace
}  // namespace zel
