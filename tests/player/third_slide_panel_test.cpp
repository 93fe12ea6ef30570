// The navigation panel in the layer above the slides: pointer events
// reach it with the left button worked out, the show's time and playing
// state tick it, and its pictures are drawn above the fill, at its
// opacity, but not into grabbed frames.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/clock.h"
#include "draw/null_drawer.h"
#include "player/engine_data.h"
#include "player/third_slide.h"
#include "show/show_project_support.h"
#include "show/zel_source.h"

namespace zel {
namespace {

struct TSeenEvent {
  TNavPointerEvent event;
  int32_t x, y;
  bool left;
  bool operator==(const TSeenEvent&) const = default;
};

class TFakeNavPanel final : public TShowNavPanel {
 public:
  std::vector<TZelActionInfo> Pointer(TNavPointerEvent event, int32_t x, int32_t y, bool left) override {
    events.push_back({event, x, y, left});
    return answer;
  }
  bool Tick(int64_t time, bool playing) override {
    ticks.emplace_back(time, playing);
    return changeOnTick;
  }
  double Opacity() const override { return opacity; }
  bool OverPanel() const override { return !answer.empty(); }
  const TNavFader& Fader() const override { return fader; }
  std::vector<TNavPanelPicture> Pictures() const override {
    return {{&picture, {700, 550, 790, 590}, version}, {&picture, {770, 0, 800, 30}, version}};
  }

  std::vector<TSeenEvent> events;
  std::vector<std::pair<int64_t, bool>> ticks;
  std::vector<TZelActionInfo> answer;
  bool changeOnTick = false;
  double opacity = 100;
  TNavPicture picture{9, 4, 0xFF102030};
  TNavFader fader{HidingOptions()};
  static TNavPanelOptions HidingOptions() {
    TNavPanelOptions options;
    options.hide = true;
    options.hideIntervalS = 3;
    return options;
  }
  uint32_t version = 1;
};

class ThirdSlidePanel : public ::testing::Test {
 protected:
  void SetUp() override {
    fSource = std::make_unique<TZelSource>(
        nullptr, false,
        show_testing::ParseProject("[Main]\nopt_slidescount=1\nopt_synchpos1=1000\nopt_scr_width=800\n"
                                   "opt_scr_height=600\n[Slide1]\n")
            .release(),
        true, u"zelplayer");
    // Letterboxed: the fill outside the slide area comes before the panel.
    fLayer = std::make_unique<TThirdSlide>(*fSource, TRect{0, 50, 800, 550}, 800, 600, 0xFF000000);
    auto panel = std::make_unique<TFakeNavPanel>();
    fPanel = panel.get();
    fLayer->SetNavPanel(std::move(panel));
    fDrawer.SetScreen(800, 600);
  }
  static TMouseData Mouse(TMouseData::TKind kind, uint8_t button, uint32_t held, int32_t x, int32_t y) {
    TMouseData mouse;
    mouse.Kind = kind;
    mouse.Button = button;
    mouse.Buttons = held;
    mouse.X = x;
    mouse.Y = y;
    return mouse;
  }
  int DrawnImages() {
    const int before = fDrawer.Counts().images;
    fDrawer.Draw(*fLayer);
    return fDrawer.Counts().images - before;
  }

  TVirtualClock fClock{5000, false};
  TClockOverride fUse{fClock};
  std::unique_ptr<TZelSource> fSource;
  std::unique_ptr<TThirdSlide> fLayer;
  TFakeNavPanel* fPanel = nullptr;
  TNullDrawer fDrawer;
};

TEST_F(ThirdSlidePanel, PointerEventsReachThePanelWithTheLeftButtonWorkedOut) {
  using K = TMouseData::TKind;
  fPanel->answer = {{TActionKind::NextSlide, 0, {}}};
  const auto actions = fLayer->PanelPointer(Mouse(K::Press, 1, 16, 710, 560));
  EXPECT_EQ(actions, fPanel->answer);
  EXPECT_TRUE(fLayer->OverPanel());
  fLayer->PanelPointer(Mouse(K::Press, 4, 32, 710, 560));  // the right button
  fLayer->PanelPointer(Mouse(K::Move, 0, 16, 711, 561));   // dragging with the left one
  fLayer->PanelPointer(Mouse(K::Move, 0, 32, 712, 562));   // with the right one
  fLayer->PanelPointer(Mouse(K::Release, 1, 0, 713, 563));
  EXPECT_EQ(fPanel->events, (std::vector<TSeenEvent>{{TNavPointerEvent::Press, 710, 560, true},
                                                     {TNavPointerEvent::Press, 710, 560, false},
                                                     {TNavPointerEvent::Move, 711, 561, true},
                                                     {TNavPointerEvent::Move, 712, 562, false},
                                                     {TNavPointerEvent::Release, 713, 563, true}}));
  // A pointer off the panel: the layer says so and the slides get the event.
  fPanel->answer.clear();
  EXPECT_TRUE(fLayer->PanelPointer(Mouse(K::Move, 0, 0, 10, 10)).empty());
  EXPECT_FALSE(fLayer->OverPanel());
}

TEST_F(ThirdSlidePanel, TheShowsTimeAndPlayingStateTickThePanel) {
  fDrawer.Draw(*fLayer);
  EXPECT_FALSE(fLayer->Changed());
  fLayer->SetPlaying(false);
  fLayer->SetTime(1234.7);
  EXPECT_FALSE(fLayer->Changed());  // the panel said nothing changed
  fPanel->changeOnTick = true;
  fLayer->SetPlaying(true);
  fLayer->SetTime(-5);  // before the start: the panel's clock stays at 0
  EXPECT_TRUE(fLayer->Changed());
  EXPECT_EQ(fPanel->ticks, (std::vector<std::pair<int64_t, bool>>{{1234, false}, {0, true}}));
}

TEST_F(ThirdSlidePanel, ItsPicturesAreDrawnAtItsOpacityButNotIntoGrabbedFrames) {
  EXPECT_EQ(DrawnImages(), 2);
  fLayer->SetPanelHidden(true);
  EXPECT_TRUE(fLayer->Changed());
  EXPECT_EQ(DrawnImages(), 0);
  fLayer->SetPanelHidden(false);
  fPanel->opacity = 0;  // faded out
  EXPECT_EQ(DrawnImages(), 0);
  fPanel->opacity = 40;
  fPanel->version = 2;  // new pixels: the pictures are made again
  EXPECT_EQ(DrawnImages(), 2);
  // Without a panel nothing is the panel's.
  fLayer->SetNavPanel(nullptr);
  EXPECT_EQ(DrawnImages(), 0);
  EXPECT_TRUE(fLayer->PanelPointer(Mouse(TMouseData::TKind::Press, 1, 16, 710, 560)).empty());
}

TEST_F(ThirdSlidePanel, ThePanelsHidingFadeKeepsFramesComingAndIsWokenFor) {
  TNavFader& fader = fPanel->fader;
  fader.Moved(100, 100);
  fader.Moved(110, 100);  // a real movement at 5000
  // Nothing runs: the engine may sleep until the rest passes 3 s.
  EXPECT_EQ(fLayer->ChangingUntil(), 0u);
  EXPECT_EQ(fLayer->NextChangeAt(), 8001u);
  fClock.Advance(3001);
  EXPECT_TRUE(fader.Tick());
  // The fade out runs for its second from when the rest passed 3 s: every
  // frame until it ends.
  EXPECT_EQ(fLayer->ChangingUntil(), 9000u);
  EXPECT_EQ(fLayer->NextChangeAt(), TThirdSlideLayer::kNoChangeDue);  // hidden: only a movement brings it back
  fClock.Advance(1000);
  fader.Tick();
  EXPECT_EQ(fader.Opacity(), 0);
  EXPECT_EQ(fLayer->ChangingUntil(), 0u);
}

}  // namespace
}  // namespace zel
