// The player's video source over a frame source made by the tests: drawing
// live waits a moment at most for a late frame and shows the frame it has,
// drawing exactly waits for the frame, and a frame that cannot be decoded
// neither holds up the drawing nor is decoded again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "player/player_video_source.h"
#include "video/counting_frame_source.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using testing_support::IndexIn;
using testing_support::TCountingSource;
using Clock = std::chrono::steady_clock;

// A bound no wait of the source comes near unless it hangs.
constexpr auto kHang = std::chrono::seconds(2);

class PlayerVideoSourceWaits : public testing::Test {
 protected:
  void SetUp() override {
    fFolder = fs::temp_directory_path() / ("zel-player-video-" + std::to_string(getpid()));
    fs::create_directories(fFolder);
    // The maker below reads nothing of it, but the file must open.
    std::ofstream(fFolder / "clip.mp4") << "frames";
  }
  void TearDown() override {
    // A decode still held would keep the extractor's worker from ending.
    if (fCounting) fCounting->Let();
    fSource.Reset();
    fs::remove_all(fFolder);
  }
  // 100 frames at 25 a second, those in failing never decoded.
  void Open(std::set<int32_t> failing = {}) {
    fSource = MakeRef<TPlayerVideoSource>(nullptr, [this, failing](TStringView, std::unique_ptr<TStream>) {
      auto made = std::make_unique<TCountingSource>(100, 25, failing);
      fCounting = made.get();
      return made;
    });
    fSource->SetFile(Utf8ToString((fFolder / "clip.mp4").string()), true);
    ASSERT_EQ(fSource->Status(), TExtractorStatus::Ready);
  }
  // The index of the frame drawn at ms, given back at once; -1 for none.
  int32_t Shown(double ms, TFrameWait wait) {
    TYUVImage* frame = fSource->TakeFrame(ms, wait);
    const int32_t index = frame ? IndexIn(*frame) : -1;
    fSource->ReleaseFrame();
    return index;
  }
  // Waits (up to 2 s) until the source has decoded that many frames.
  void WaitForDecodes(int32_t count) {
    const auto until = Clock::now() + kHang;
    while (fCounting->decodes.load() < count && Clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_GE(fCounting->decodes.load(), count);
  }

  fs::path fFolder;
  TRef<TPlayerVideoSource> fSource;
  TCountingSource* fCounting = nullptr;
};

TEST_F(PlayerVideoSourceWaits, LiveALateFrameGivesWayToTheFrameThereAndExactlyItIsWaitedFor) {
  Open();
  EXPECT_EQ(Shown(0, TFrameWait::Exact), 0);
  WaitForDecodes(2);  // frame 1, prefetched
  fCounting->Hold();
  const auto began = Clock::now();
  // Frame 10 is being decoded and does not come: the nearest frame shows.
  EXPECT_EQ(Shown(400, TFrameWait::Live), 1);
  EXPECT_LT(Clock::now() - began, std::chrono::seconds(1));

  // Exactly, the frame is waited for, however late it comes: here well
  // after the live bound.
  std::thread letter([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(kLiveFrameWaitMs * 2));
    fCounting->Let();
  });
  EXPECT_EQ(Shown(480, TFrameWait::Exact), 12);
  letter.join();
}

TEST_F(PlayerVideoSourceWaits, LiveWithoutAnyFrameDecodedYetNothingIsDrawn) {
  Open();
  fCounting->Hold();
  const auto began = Clock::now();
  EXPECT_EQ(Shown(400, TFrameWait::Live), -1);
  EXPECT_LT(Clock::now() - began, std::chrono::seconds(1));
  fCounting->Let();
  EXPECT_EQ(Shown(400, TFrameWait::Exact), 10);
}

TEST_F(PlayerVideoSourceWaits, AFrameThatFailsIsTriedOnceAndAFrameDecodedStaysOnScreen) {
  Open({10});
  EXPECT_EQ(Shown(360, TFrameWait::Exact), 9);
  for (const TFrameWait wait : {TFrameWait::Exact, TFrameWait::Live, TFrameWait::Exact}) {
    const auto began = Clock::now();
    const int32_t shown = Shown(400, wait);
    EXPECT_LT(Clock::now() - began, kHang);
    // The frame before, or the one after it once that is prefetched.
    EXPECT_TRUE(shown == 9 || shown == 11) << shown;
  }
  EXPECT_EQ(fCounting->AskedFor(10), 1);
}

TEST_F(PlayerVideoSourceWaits, AClipWhoseFirstFrameFailsDrawsNothingAndDoesNotHang) {
  Open({0});
  for (int again = 0; again < 3; ++again) {
    const auto began = Clock::now();
    EXPECT_EQ(Shown(0, TFrameWait::Exact), -1);
    EXPECT_LT(Clock::now() - began, kHang);
  }
  EXPECT_EQ(fCounting->AskedFor(0), 1);
}

}  // namespace
}  // namespace zel
