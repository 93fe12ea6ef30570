// The fetch rules on a decoder made here: a clip of key-frame groups whose
// frames carry their index, counting what the rules ask of it.
#include "video/frame_fetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace zel {
namespace {

// Stands in for a clip of fFrames frames with a key frame at every multiple of fGroup, where only
// multiples of fStep exist. decodes and seeks count what the fetcher asks.
class TGroupDecoder : public TFrameDecoder {
 public:
  TGroupDecoder(int32_t frames, int32_t group, int32_t step = 1) : fFrames(frames), fGroup(group), fStep(step) {}

  // Returns the index it just produced and moves on by fStep, or -1 past the end. A stuck decoder
  // returns 7 every time without moving or counting.
  int32_t DecodeNext() override {
    if (fStuck) return 7;
    if (fPosition >= fFrames) return -1;
    ++decodes;
    const int32_t index = fPosition;
    fPosition += fStep;
    return index;
  }
  bool SeekBack(int32_t index) override {
    ++seeks;
    if (failSeeks) return false;
    // Clamps to the last frame, drops to that group's key frame, then to a multiple of fStep.
    // Example: 40 frames, group 10, index 500 gives min 39, key 30, position 30.
    const int32_t key = std::min(index, fFrames - 1) / fGroup * fGroup;
    fPosition = key - key % fStep;
    return true;
  }
  void Stick() { fStuck = true; }

  int32_t decodes = 0;
  int32_t seeks = 0;
  bool failSeeks = false;

 private:
  int32_t fFrames, fGroup, fStep;
  int32_t fPosition = 0;
  bool fStuck = false;
};

TEST(FrameFetch, TheSameIndexTwiceDecodesOnce) {
  TGroupDecoder decoder(100, 12);
  TFrameFetcher fetcher(decoder);
  ASSERT_EQ(fetcher.Fetch(5), TFetchStatus::Ok);
  const int32_t decodes = decoder.decodes;
  EXPECT_EQ(fetcher.HeldFrame(), 5);
  ASSERT_EQ(fetcher.Fetch(5), TFetchStatus::Ok);
  EXPECT_EQ(decoder.decodes, decodes);
  EXPECT_EQ(fetcher.HeldFrame(), 5);
}

TEST(FrameFetch, NextAndNearFramesDecodeForwardWithoutSeeking) {
  TGroupDecoder decoder(200, 12);
  TFrameFetcher fetcher(decoder);
  ASSERT_EQ(fetcher.Fetch(0), TFetchStatus::Ok);
  EXPECT_EQ(decoder.decodes, 1);
  ASSERT_EQ(fetcher.Fetch(1), TFetchStatus::Ok);
  EXPECT_EQ(decoder.decodes, 2);
  EXPECT_EQ(fetcher.HeldFrame(), 1);
  // 1 + 1 + 29 is still in reach: decoded on, frames between dropped.
  ASSERT_EQ(fetcher.Fetch(1 + TFrameFetcher::kForwardReach), TFetchStatus::Ok);
  EXPECT_EQ(fetcher.HeldFrame(), 31);
  // The 30 decodes are frames 2 through 31.
  EXPECT_EQ(decoder.decodes, 2 + 30);
  EXPECT_EQ(decoder.seeks, 0);
}

TEST(FrameFetch, FarJumpsAndJumpsBackSeekToAKeyFrameAndLandExactly) {
  TGroupDecoder decoder(200, 12);
  TFrameFetcher fetcher(decoder);
  ASSERT_EQ(fetcher.Fetch(50), TFetchStatus::Ok);
  EXPECT_EQ(fetcher.HeldFrame(), 50);
  // 50 lies in the group starting at key frame 48.
  EXPECT_EQ(decoder.seeks, 1);
  // 10 after 50: back to key frame 0, decoded on to 10 and not one further.
  const int32_t before = decoder.decodes;
  ASSERT_EQ(fetcher.Fetch(10), TFetchStatus::Ok);
  EXPECT_EQ(fetcher.HeldFrame(), 10);
  EXPECT_EQ(decoder.seeks, 2);
  // The 11 decodes are frames 0 through 10.
  EXPECT_EQ(decoder.decodes - before, 11);
  // The one after it now decodes one frame more.
  ASSERT_EQ(fetcher.Fetch(11), TFetchStatus::Ok);
  EXPECT_EQ(decoder.decodes - before, 12);
  EXPECT_EQ(decoder.seeks, 2);
}

// The fixed seed makes the 300 picks the same on every run.
TEST(FrameFetch, RandomOrderAlwaysGivesTheFrameAsked) {
  constexpr int32_t kFrames = 150;
  TGroupDecoder decoder(kFrames, 25);
  TFrameFetcher fetcher(decoder);
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> pick(0, kFrames - 1);
  for (int ask = 0; ask < 300; ++ask) {
    const int32_t index = pick(random);
    ASSERT_EQ(fetcher.Fetch(index), TFetchStatus::Ok) << index;
    ASSERT_EQ(fetcher.HeldFrame(), index);
  }
}

TEST(FrameFetch, AsksPastTheEndGiveTheLastFrameAndStopSeeking) {
  TGroupDecoder decoder(40, 10);
  TFrameFetcher fetcher(decoder);
  ASSERT_EQ(fetcher.Fetch(35), TFetchStatus::Ok);
  ASSERT_EQ(fetcher.Fetch(55), TFetchStatus::Ok);
  // Decoding runs out after 39, so the fetcher holds 39 and records it as the last frame.
  EXPECT_EQ(fetcher.HeldFrame(), 39);
  EXPECT_EQ(fetcher.LastFrame(), 39);
  const int32_t seeks = decoder.seeks, decodes = decoder.decodes;
  for (const int32_t index : {39, 60, 1000, 45}) {
    ASSERT_EQ(fetcher.Fetch(index), TFetchStatus::Ok);
    EXPECT_EQ(fetcher.HeldFrame(), 39);
  }
  EXPECT_EQ(decoder.seeks, seeks);
  EXPECT_EQ(decoder.decodes, decodes);
  // Earlier frames are still had.
  ASSERT_EQ(fetcher.Fetch(12), TFetchStatus::Ok);
  EXPECT_EQ(fetcher.HeldFrame(), 12);
}

// The seek lands on key frame 30, and frames 30 through 39 are decoded before the end is reached.
TEST(FrameFetch, AFarAskPastTheEndSeeksOnceThenHoldsTheLastFrame) {
  TGroupDecoder decoder(40, 10);
  TFrameFetcher fetcher(decoder);
  ASSERT_EQ(fetcher.Fetch(500), TFetchStatus::Ok);
  EXPECT_EQ(fetcher.HeldFrame(), 39);
  const int32_t seeks = decoder.seeks;
  ASSERT_EQ(fetcher.Fetch(501), TFetchStatus::Ok);
  EXPECT_EQ(decoder.seeks, seeks);
}

TEST(FrameFetch, AMissingIndexIsShownByTheFrameAfterIt) {
  // Frames only at even indexes.
  TGroupDecoder decoder(100, 10, 2);
  TFrameFetcher fetcher(decoder);
  ASSERT_EQ(fetcher.Fetch(3), TFetchStatus::Ok);
  // Frames 0, 2 and 4 are decoded; 4 is the first one at or after 3.
  EXPECT_EQ(fetcher.HeldFrame(), 4);
  const int32_t decodes = decoder.decodes;
  ASSERT_EQ(fetcher.Fetch(4), TFetchStatus::Ok);
  EXPECT_EQ(decoder.decodes, decodes);
  ASSERT_EQ(fetcher.Fetch(71), TFetchStatus::Ok);
  // From key frame 70, 72 is the first frame at or past 71.
  EXPECT_EQ(fetcher.HeldFrame(), 72);
}

TEST(FrameFetch, FailuresAreReported) {
  TGroupDecoder decoder(100, 10);
  decoder.failSeeks = true;
  TFrameFetcher fetcher(decoder);
  // Nothing was decoded, so nothing is held.
  EXPECT_EQ(fetcher.Fetch(80), TFetchStatus::SeekFailed);
  EXPECT_EQ(fetcher.HeldFrame(), -1);

  TGroupDecoder empty(0, 10);
  TFrameFetcher nothing(empty);
  // An empty clip returns -1 on the first decode, whichever index is asked.
  EXPECT_EQ(nothing.Fetch(0), TFetchStatus::NothingDecoded);
  EXPECT_EQ(nothing.Fetch(3), TFetchStatus::NothingDecoded);

  // A decoder stuck on one index gives that frame instead of looping.
  TGroupDecoder stuck(100, 10);
  stuck.Stick();
  TFrameFetcher held(stuck);
  EXPECT_EQ(held.Fetch(60), TFetchStatus::Ok);
  EXPECT_EQ(held.HeldFrame(), 7);
}

}  // namespace
}  // namespace zel
