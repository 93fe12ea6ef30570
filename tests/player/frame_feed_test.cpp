// An export's frames on their way to a video, from a real GL drawer: a
// fade between still slides goes out as its ends once and then an alpha a
// frame, still frames as repeats, and a frame that had something drawn
// over the mix it left out asks to be drawn again, then goes out whole.
#include <string>
#include <vector>

#include "effects/alpha_filter.h"
#include "imaging/bitmap.h"
#include "player/frame_feed.h"
#include "player/frame_outputs.h"
#include "transition_drawing_support.h"

namespace zel {
namespace {

using testing_support::GLTransitionTest;
using testing_support::SolidBox;
using testing_support::TLambdaItem;

const ::testing::Environment* const kOffscreen =
    ::testing::AddGlobalTestEnvironment(new testing_support::TOffscreenEnvironment);

// What the feed handed on, one word a call; the ends' colours at a point.
class TRecordingOutput : public TFrameOutput {
 public:
  bool Write(const TBitmap&, std::string&) override { return Note("frame"); }
  bool TakesYuv() const override { return true; }
  bool Repeat(std::string&) override { return Note("repeat"); }
  bool SetFadeEnds(const TBitmap& from, const TBitmap& to, std::string&) override {
    FromColor = from.PixelColor(10, 10) & 0xFFFFFF;
    ToColor = to.PixelColor(10, 10) & 0xFFFFFF;
    return Note("ends");
  }
  bool WriteFade(uint8_t alpha, std::string&) override { return Note("fade " + std::to_string(alpha)); }
  bool Finish(std::string&) override { return true; }

  std::vector<std::string> Calls;
  uint32_t FromColor = 0, ToColor = 0;

 private:
  bool Note(const std::string& call) {
    Calls.push_back(call);
    return true;
  }
};

class FrameFeedToVideo : public GLTransitionTest {
 protected:
  void SetUp() override {
    GLTransitionTest::SetUp();
    fDrawer->SetFadeEndsWanted(fFeed.TakesFades());
    fDrawer->SetFrameNotification([this](TDeviceDrawer& drawer, TDrawItem*, TFrameStage stage) {
      if (stage != TFrameStage::FrameEnd) return;
      fFeed.Capture(drawer);
      fCopied = drawer.CopyScreen(*fFrame);
    });
  }
  // One step of the export: the fade at the time (a box over it when
  // asked), the hint that the slides draw as in the last frame, and the
  // frame handed on; whether a frame was given.
  bool Step(double time, bool kept, bool boxOver = false) {
    fFade.SetTime(time);
    fDrawer->SetSlidesAsLastFrame(kept);
    DrawFrame([&](TDeviceDrawer& drawer) {
      drawer.DrawTransition(&fA, &fB, fFade);
      if (boxOver) drawer.DrawBox(SolidBox(0xFFFFFFFF, 10, 10), {100, 100, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0});
    });
    return HandOn(true, false);
  }
  bool HandOn(bool drawn, bool unchanged) {
    bool given = false;
    std::string error;
    EXPECT_TRUE(fFeed.Step(drawn, unchanged, fOutput, given, error)) << error;
    return given;
  }
  std::vector<std::string> Calls(std::initializer_list<const char*> calls) { return {calls.begin(), calls.end()}; }

  TLambdaItem fA = testing_support::FullBox(0xFFFF0000, 256, 192);
  TLambdaItem fB = testing_support::FullBox(0xFF0000FF, 256, 192);
  TZelFilter fFade{testing_support::OneSecondEffect(2)};
  TFrameFeed fFeed{Width(), Height(), true, false};
  TRecordingOutput fOutput;
};

std::string FadeAt(double progress) { return "fade " + std::to_string(CrossFadeAlpha(progress)); }

TEST_F(FrameFeedToVideo, AStillFadeGoesOutAsItsEndsOnceAndAnAlphaAFrame) {
  ASSERT_TRUE(fFeed.TakesFades());
  // Drawn with both slides; then the ends are read, once.
  EXPECT_TRUE(Step(100, false));
  EXPECT_TRUE(Step(300, true));
  EXPECT_TRUE(Step(450, true));
  // A step in which nothing changed hands the frame on again.
  EXPECT_TRUE(HandOn(false, true));
  EXPECT_TRUE(Step(600, true));
  const std::vector<std::string> expected = {"frame", "ends", FadeAt(0.3), FadeAt(0.45), "repeat", FadeAt(0.6)};
  EXPECT_EQ(fOutput.Calls, expected);
  EXPECT_EQ(fOutput.FromColor, 0xFF0000u);
  EXPECT_EQ(fOutput.ToColor, 0x0000FFu);
  EXPECT_FALSE(fFeed.TakeRedraw());
  EXPECT_EQ(fFeed.Counts().mixed, 3);
  EXPECT_EQ(fFeed.Counts().readBack, 1);
  EXPECT_EQ(fFeed.Counts().repeated, 1);
}

TEST_F(FrameFeedToVideo, AFrameDrawnOverAMixLeftOutIsDrawnAgainWhole) {
  EXPECT_TRUE(Step(100, false));
  EXPECT_TRUE(Step(300, true));
  // Its mix was left to the ends, but a box came over it: nothing goes out,
  // and the frame must be drawn again.
  EXPECT_FALSE(Step(400, true, true));
  EXPECT_TRUE(fFeed.TakeRedraw());
  EXPECT_FALSE(fFeed.TakeRedraw());
  // Drawn again in full (as the export does, without the hint), it goes
  // out read back; so do the fade's next frames with the box.
  EXPECT_TRUE(Step(400, false, true));
  EXPECT_FALSE(fFeed.TakeRedraw());
  EXPECT_TRUE(Step(500, true, true));
  EXPECT_TRUE(Step(600, true, true));
  EXPECT_FALSE(fFeed.TakeRedraw());
  const std::vector<std::string> expected = {"frame", "ends", FadeAt(0.3), "frame", "frame", "frame"};
  EXPECT_EQ(fOutput.Calls, expected);
  // The box is in the frames read back.
  EXPECT_EQ(Pixel(105, 105) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace
}  // namespace zel
