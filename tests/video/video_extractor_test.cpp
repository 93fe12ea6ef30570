// The monitor, the active worker and the video extractor on a frame source
// made by the tests (each picture carries its index in its first bytes and
// the source counts what it is asked), and the wrapper on real files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "barcode_clip.h"
#include "counting_frame_source.h"
#include "video/extractor_wrapper.h"
#include "video/video_extractor.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using testing_support::IndexIn;
using testing_support::TCountingSource;

TEST(Monitor, WaitGivesTheLockUpCompletelyAndTakesItBackAtItsDepth) {
  auto monitor = MakeRef<TMonitor>();
  std::atomic<bool> entered{false};
  monitor->Enter();
  monitor->Enter();
  std::thread other([&] {
    std::lock_guard lock(*monitor);
    entered = true;
  });
  while (!entered) ASSERT_TRUE(monitor->Wait(5000));
  EXPECT_TRUE(monitor->HeldByCaller());
  monitor->Leave();
  EXPECT_TRUE(monitor->HeldByCaller());
  monitor->Leave();
  EXPECT_FALSE(monitor->HeldByCaller());
  other.join();
  // Nobody enters: the wait times out, still holding the lock.
  std::lock_guard lock(*monitor);
  EXPECT_FALSE(monitor->Wait(20));
  EXPECT_TRUE(monitor->HeldByCaller());
}

struct TExtractorSetup {
  explicit TExtractorSetup(bool loop, std::set<int32_t> failing = {}, int images = 2) {
    auto made = std::make_unique<TCountingSource>(100, 25, std::move(failing));
    source = made.get();
    extractor = MakeRef<TZelVideoExtractor>(std::move(made), loop);
    for (int i = 0; i < images; ++i) extractor->AddImage(MakeRef<TYUVImage>(8, 2, TYUVLayout::Luma));
  }
  // A decode still held would keep the worker from ending.
  ~TExtractorSetup() { source->Let(); }
  // The frame of ms, decoded if need be, taken and given back.
  int32_t FrameAt(double ms) {
    extractor->Request(ms, true);
    auto taken = extractor->TakeNearest(25, ms);
    if (!taken) return -100;
    const int32_t frame = taken->Entry.Frame;
    EXPECT_EQ(frame >= 0 ? IndexIn(*taken->Entry.Image) : frame, frame);
    extractor->GiveBack(std::move(taken->Entry));
    return frame;
  }
  TCountingSource* source;
  TRef<TZelVideoExtractor> extractor;
};

TEST(VideoExtractor, PastTheEndTheLastFrameOrWithLoopTheFrameOfTheNextRound) {
  TExtractorSetup once(false), looped(true);
  EXPECT_EQ(once.FrameAt(5000), 99);
  EXPECT_EQ(looped.FrameAt(5000), 25);
  EXPECT_EQ(looped.FrameAt(4000 + 40 * 3), 3);
  EXPECT_EQ(once.FrameAt(1e7), 99);
}

TEST(VideoExtractor, TheSameFrameTwiceIsDecodedOnce) {
  TExtractorSetup setup(false, {}, 1);
  setup.extractor->Request(400, true);
  EXPECT_EQ(setup.source->decodes.load(), 1);
  setup.extractor->Request(400, true);
  setup.extractor->Request(410, true);  // the same frame
  EXPECT_EQ(setup.source->decodes.load(), 1);
  auto taken = setup.extractor->TakeNearest(25, 400);
  ASSERT_TRUE(taken);
  EXPECT_TRUE(taken->Exact);
  EXPECT_EQ(IndexIn(*taken->Entry.Image), 10);
  EXPECT_FALSE(taken->Entry.Image->Stale());
  setup.extractor->GiveBack(std::move(taken->Entry));
}

// Waits (up to 2 s) while the worker has the frame still to decode: the
// wanted frame changes under the monitor only once it is in the pool.
void WaitWhileWanted(TZelVideoExtractor& extractor, int32_t frame) {
  for (int tries = 0; tries < 1000 && extractor.Wanted() == frame; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST(VideoExtractor, TakingAFramePrefetchesTheNextOneIntoTheOtherImage) {
  TExtractorSetup setup(false);
  EXPECT_EQ(setup.FrameAt(400), 10);
  auto taken = setup.extractor->TakeNearest(25, 400);
  ASSERT_TRUE(taken && taken->Exact);
  // The frame after it is wanted and decoded while 10 is out, without a
  // request for it.
  WaitWhileWanted(*setup.extractor, 11);
  EXPECT_EQ(setup.source->decodes.load(), 2);
  setup.extractor->GiveBack(std::move(taken->Entry));
  auto next = setup.extractor->TakeNearest(25, 440);
  ASSERT_TRUE(next);
  EXPECT_TRUE(next->Exact);
  EXPECT_EQ(IndexIn(*next->Entry.Image), 11);
  setup.extractor->GiveBack(std::move(next->Entry));
  // Shown 12.5 times a second, the next frame shown is two frames on.
  WaitWhileWanted(*setup.extractor, 12);
  auto slow = setup.extractor->TakeNearest(12.5, 440);
  ASSERT_TRUE(slow);
  EXPECT_EQ(setup.extractor->Wanted() == 13 || setup.source->decodes.load() == 4, true);
  WaitWhileWanted(*setup.extractor, 13);
  setup.extractor->GiveBack(std::move(slow->Entry));
  auto after = setup.extractor->TakeNearest(25, 520);
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->Exact);
  EXPECT_EQ(IndexIn(*after->Entry.Image), 13);
  setup.extractor->GiveBack(std::move(after->Entry));
  EXPECT_EQ(setup.source->decodes.load(), 4);  // 10, 11, 12 and 13, each once
}

TEST(VideoExtractor, ANearestFrameIsGivenWhenTheAskedOneIsNotThere) {
  TExtractorSetup other(false, {}, 1);
  EXPECT_EQ(other.FrameAt(800), 20);
  WaitWhileWanted(*other.extractor, 21);  // the frame after it, prefetched
  auto near = other.extractor->TakeNearest(0, 1000);
  ASSERT_TRUE(near);
  EXPECT_FALSE(near->Exact);
  EXPECT_EQ(near->Entry.Requested, 25);
  other.extractor->GiveBack(std::move(near->Entry));
}

TEST(VideoExtractor, AFrameThatFailsIsNotRetried) {
  TExtractorSetup setup(false, {7});
  setup.extractor->Request(280, true);
  EXPECT_EQ(setup.extractor->Wanted(), kNoFrame);
  EXPECT_EQ(setup.source->asked.load(), 1);
  setup.extractor->Request(280, true);
  EXPECT_EQ(setup.extractor->Wanted(), kNoFrame);
  EXPECT_EQ(setup.source->asked.load(), 1);
  // Other frames still come.
  EXPECT_EQ(setup.FrameAt(320), 8);
}

TEST(VideoExtractor, ABoundedRequestGivesUpOnASlowFrameAndTheNearestOneStaysThere) {
  TExtractorSetup setup(false);
  EXPECT_EQ(setup.FrameAt(0), 0);
  WaitWhileWanted(*setup.extractor, 1);  // prefetched: the pool holds 0 and 1
  setup.source->Hold();
  const auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(setup.extractor->Request(400, true, 50));
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
  // Frame 10 is being decoded into the entry farthest from it; frame 1 is
  // what there is to show meanwhile.
  auto taken = setup.extractor->TakeNearest(25, 400);
  ASSERT_TRUE(taken);
  EXPECT_FALSE(taken->Exact);
  EXPECT_EQ(IndexIn(*taken->Entry.Image), 1);
  setup.extractor->GiveBack(std::move(taken->Entry));
  // Without a bound the request waits for the decode to end.
  setup.source->Let();
  EXPECT_TRUE(setup.extractor->Request(400, true));
  EXPECT_EQ(setup.FrameAt(400), 10);
}

TEST(VideoExtractor, ARequestForAFailedFrameReturnsAtOnceWithoutABound) {
  TExtractorSetup setup(false, {7});
  EXPECT_EQ(setup.FrameAt(240), 6);
  EXPECT_TRUE(setup.extractor->Request(280, true));
  const int32_t asked = setup.source->asked.load();
  // Asked again and again, the frame is not decoded again, and the frame
  // shown before it is still the nearest.
  for (int again = 0; again < 3; ++again) EXPECT_TRUE(setup.extractor->Request(280, true));
  EXPECT_EQ(setup.source->asked.load(), asked);
  auto taken = setup.extractor->TakeNearest(25, 280);
  ASSERT_TRUE(taken);
  EXPECT_FALSE(taken->Exact);
  EXPECT_EQ(IndexIn(*taken->Entry.Image), 6);
  setup.extractor->GiveBack(std::move(taken->Entry));
}

TEST(VideoExtractor, AnImageThatLostItsContentIsRefilled) {
  TExtractorSetup setup(false, {}, 0);
  auto image = MakeRef<TYUVImage>(8, 2, TYUVLayout::Luma);
  setup.extractor->AddImage(image);
  setup.extractor->Request(200, true);
  ASSERT_EQ(setup.source->decodes.load(), 1);
  ASSERT_EQ(IndexIn(*image), 5);
  EXPECT_FALSE(image->Stale());
  // The drawer lost the texture: the frame is decoded again unasked.
  std::memset(image->PlaneRows(TYUVPlane::Y)[0], 0, 4);
  image->ContentLost();
  WaitWhileWanted(*setup.extractor, 5);
  EXPECT_EQ(setup.source->decodes.load(), 2);
  EXPECT_EQ(IndexIn(*image), 5);
  EXPECT_FALSE(image->Stale());
  // A stale image found by a request is refilled too.
  image->SetStale(true);
  setup.extractor->Request(200, true);
  EXPECT_EQ(setup.source->decodes.load(), 3);
  EXPECT_FALSE(image->Stale());
}

TEST(VideoExtractor, StoppingEndsTheWorker) {
  const int32_t before = TActiveMonitor::RunningWorkers();
  {
    TExtractorSetup setup(false);
    EXPECT_EQ(setup.FrameAt(0), 0);
    EXPECT_EQ(TActiveMonitor::RunningWorkers(), before + 1);
    setup.extractor->Stop();
    EXPECT_EQ(setup.extractor->PoolSize(), 0);
    EXPECT_FALSE(setup.extractor->TakeNearest(25, 0));
    for (int tries = 0; tries < 500 && !setup.extractor->Finished(); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(setup.extractor->Finished());
  }
  EXPECT_TRUE(TActiveMonitor::WaitForWorkers(1000));
  EXPECT_EQ(TActiveMonitor::RunningWorkers(), 0);
}

// ---------------------------------------------------------------------------
// The wrapper on files.

fs::path Folder() {
  static const fs::path folder = [] {
    fs::path made = fs::temp_directory_path() / ("zel-video-wrapper-" + std::to_string(getpid()));
    fs::create_directories(made);
    return made;
  }();
  return folder;
}

TVideoStreamOpener DiskOpener() {
  return [](const TString& name, bool) -> std::unique_ptr<TStream> {
    if (!fs::exists(StringToUtf8(name))) return nullptr;
    return TFileStream::OpenRead(StringToUtf8(name));
  };
}

TEST(ExtractorWrapper, StatusOfMissingUndecodableAndGoodFiles) {
  auto wrapper = MakeRef<TExtractorWrapper>(DiskOpener(), false);
  wrapper->SetFile(Utf8ToString((Folder() / "absent.mp4").string()), true);
  EXPECT_EQ(wrapper->Status(), TExtractorStatus::Missing);
  EXPECT_FALSE(wrapper->GetFrame(0, 25));

  const fs::path text = Folder() / "text.mp4";
  std::ofstream(text) << "Not a film at all, only a line of text.\n";
  wrapper->SetFile(Utf8ToString(text.string()), true);
  EXPECT_EQ(wrapper->Status(), TExtractorStatus::Undecodable);
  EXPECT_EQ(wrapper->Extractor(), nullptr);

  const fs::path clip = Folder() / "clip.mp4";
  ASSERT_EQ(testing_support::MakeBarcodeClip(clip.string(), {.encoder = "mpeg4", .frames = 100, .fps = 25}), "");
  wrapper->SetFile(Utf8ToString(clip.string()), true);
  EXPECT_EQ(wrapper->Status(), TExtractorStatus::Ready);
  EXPECT_DOUBLE_EQ(wrapper->DurationMs(), 4000);
}

int ShownIndex(TYUVImage& image) {
  const auto rows = image.PlaneRows(TYUVPlane::Y);
  return testing_support::ReadBarcode([&](int y) { return rows[static_cast<size_t>(y)]; }, image.Height());
}

TEST(ExtractorWrapper, FramesOfAClipByTime) {
  const fs::path clip = Folder() / "timed.mp4";
  ASSERT_EQ(testing_support::MakeBarcodeClip(clip.string(), {.encoder = "mpeg4", .frames = 100, .fps = 25}), "");
  for (const bool loop : {false, true}) {
    auto wrapper = MakeRef<TExtractorWrapper>(DiskOpener(), loop);
    wrapper->SetFile(Utf8ToString(clip.string()), true);
    int made = 0;
    wrapper->AddImages([&](int32_t width, int32_t height, bool rgb) {
      ++made;
      EXPECT_FALSE(rgb);
      return MakeRef<TYUVImage>(width, height, TYUVLayout::Luma);
    });
    wrapper->AddImages([&](int32_t, int32_t, bool) { return TRef<TYUVImage>(); });
    EXPECT_EQ(made, 2);
    for (const double ms : {2000.0, 400.0, 5000.0, 440.0}) {
      wrapper->Prepare(ms, true);
      TRef<TYUVImage> image = wrapper->GetFrame(ms, 25);
      ASSERT_TRUE(image);
      const int expected = FrameIndexAtTime(ms, 25, 100, loop);
      EXPECT_EQ(ShownIndex(*image), expected) << ms << (loop ? " looped" : "");
      wrapper->Release();
    }
  }
}

}  // namespace
}  // namespace zel
