// The player's video source over a frame source made by the tests: drawing
// live waits a moment at most for a late frame and shows the frame it has,
// drawing exactly waits for the frame, and a frame that cannot be decoded
// neither holds up the drawing nor is decoded again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/color.h"
#include "imaging/image_lib_store.h"
#include "imaging/picture_loading.h"
#include "imaging/pixel_format.h"
#include "player/player_video_source.h"
#include "player/video_still_picture.h"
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
    const int32_t shown = Shown(0, TFrameWait::Exact);
    EXPECT_LT(Clock::now() - began, kHang);
    // Nothing, or the frame after it once that has been prefetched (the
    // nearest frame there is drawn): never frame 0, never a hang.
    EXPECT_TRUE(shown == -1 || shown == 1) << shown;
  }
  EXPECT_EQ(fCounting->AskedFor(0), 1);
}

// ---------------------------------------------------------------------------
// Clips that are no video.

// The colour of pixel (x, y) of the pictures written here.
TColor PixelAt(int x, int y) { return MakeColor(40 * x + 5, 60 * y + 7, 100 + x + y); }

class PlayerVideoSourcePictures : public testing::Test {
 protected:
  void SetUp() override {
    InstallPictureLoading();
    fFolder = fs::temp_directory_path() / ("zel-player-still-" + std::to_string(getpid()));
    fs::create_directories(fFolder);
  }
  void TearDown() override { fs::remove_all(fFolder); }
  TString WritePng(const std::string& name, int width, int height) {
    auto bitmap = CreateBitmap(width, height, FormatA8R8G8B8());
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) bitmap->Fill(TRect::FromSize(x, y, 1, 1), PixelAt(x % 6, y % 4));
    }
    const fs::path path = fFolder / name;
    auto stream = TFileStream::CreateWrite(path.string());
    SavePng(*bitmap, *stream);
    return Utf8ToString(path.string());
  }
  TString WriteText(const std::string& name) {
    const fs::path path = fFolder / name;
    std::ofstream(path) << "Not a film at all, only a line of text.\n";
    return Utf8ToString(path.string());
  }

  fs::path fFolder;
};

// The media library's maker, and one that declines every file as a library
// without picture formats would.
std::vector<TFrameSourceMaker> Makers() {
  return {TExtractorWrapper::DefaultSourceMaker(),
          [](TStringView, std::unique_ptr<TStream>) { return std::unique_ptr<TFrameSource>(); }};
}

TEST_F(PlayerVideoSourcePictures, APictureGivenAsAClipIsShownAsItsOnlyFrame) {
  const TString file = WritePng("photo.png", 6, 4);
  for (const TFrameSourceMaker& maker : Makers()) {
    auto source = MakeRef<TPlayerVideoSource>(nullptr, maker);
    source->SetFile(file, true);
    EXPECT_NE(source->Status(), TExtractorStatus::Ready);
    EXPECT_EQ(source->Info(), (TVideoSourceInfo{6, 4, TVideoDisplayAspect::Unknown, 0}));
    for (const auto& [ms, wait] : {std::pair{0.0, TFrameWait::Live}, std::pair{5000.0, TFrameWait::Exact}}) {
      TYUVImage* frame = source->TakeFrame(ms, wait);
      ASSERT_NE(frame, nullptr);
      EXPECT_EQ(frame->Layout(), TYUVLayout::Rgba);
      EXPECT_FALSE(frame->Stale());
      ASSERT_EQ(frame->Width(), 6);
      ASSERT_EQ(frame->Height(), 4);
      const auto rows = frame->PlaneRows(TYUVPlane::Rgba);
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
          const uint8_t* pixel = rows[static_cast<size_t>(y)] + 4 * x;
          const TColor colour = PixelAt(x, y);
          // Bytes B, G, R, A.
          EXPECT_EQ((std::array<uint32_t, 4>{pixel[0], pixel[1], pixel[2], pixel[3]}),
                    (std::array<uint32_t, 4>{BlueOf(colour), GreenOf(colour), RedOf(colour), 255}))
              << x << "," << y;
        }
      }
      source->ReleaseFrame();
    }
  }
}

TEST_F(PlayerVideoSourcePictures, APictureLargerThanTheLimitIsHalvedUntilItFits) {
  auto source = MakeRef<TPlayerVideoSource>(nullptr);
  source->SetFile(WritePng("wide.png", kMaxStillPictureSide + 8, 3), true);
  EXPECT_EQ(source->Info().width, (kMaxStillPictureSide + 8) / 2);
  EXPECT_EQ(source->Info().height, 2);
  TYUVImage* frame = source->TakeFrame(0, TFrameWait::Live);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Width(), (kMaxStillPictureSide + 8) / 2);
  source->ReleaseFrame();
}

TEST_F(PlayerVideoSourcePictures, AFileThatIsNeitherVideoNorPictureDrawsNothing) {
  for (const TFrameSourceMaker& maker : Makers()) {
    auto source = MakeRef<TPlayerVideoSource>(nullptr, maker);
    source->SetFile(WriteText("notes.mp4"), true);
    EXPECT_EQ(source->Status(), TExtractorStatus::Undecodable);
    EXPECT_EQ(source->Info(), TVideoSourceInfo{});
    EXPECT_EQ(source->TakeFrame(0, TFrameWait::Exact), nullptr);
    source->ReleaseFrame();
    // Missing altogether, likewise.
    source->SetFile(Utf8ToString((fFolder / "absent.mp4").string()), true);
    EXPECT_EQ(source->Status(), TExtractorStatus::Missing);
    EXPECT_EQ(source->Info(), TVideoSourceInfo{});
    EXPECT_EQ(source->TakeFrame(0, TFrameWait::Live), nullptr);
    source->ReleaseFrame();
  }
}

}  // namespace
}  // namespace zel
