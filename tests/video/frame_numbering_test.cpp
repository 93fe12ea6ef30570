// The numbering of decoded frames: stamped frames carry their own index,
// unstamped ones follow the frame before or, right after a restart, are
// numbered back from the first stamped one; without any stamp they count
// on from the hint.
#include "video/ffmpeg/frame_numbering.h"

#include <gtest/gtest.h>

#include <vector>

namespace zel {
namespace {

std::vector<int32_t> TakeAll(TFrameNumbering& numbering) {
  std::vector<int32_t> taken;
  while (numbering.Ready()) taken.push_back(numbering.Take());
  return taken;
}

TEST(FrameNumbering, UnstampedFramesFollowTheFrameBefore) {
  TFrameNumbering numbering;
  numbering.Restart(0);
  for (const int32_t own : {0, -1, -1, 3, -1, 7, -1}) numbering.Add(own);
  // A stamp wins over the count (a clip may skip indexes).
  EXPECT_EQ(TakeAll(numbering), (std::vector<int32_t>{0, 1, 2, 3, 4, 7, 8}));
  EXPECT_FALSE(numbering.Guessed());
  EXPECT_EQ(numbering.Take(), -1);
}

TEST(FrameNumbering, FramesBeforeTheFirstStampWaitAndAreNumberedBackFromIt) {
  TFrameNumbering numbering;
  numbering.Restart(40);
  numbering.Add(-1);
  numbering.Add(-1);
  EXPECT_FALSE(numbering.Ready());
  EXPECT_EQ(numbering.Size(), 2u);
  numbering.Add(50);
  numbering.Add(-1);
  EXPECT_EQ(TakeAll(numbering), (std::vector<int32_t>{48, 49, 50, 51}));
  EXPECT_FALSE(numbering.Guessed());
  // Never below the clip's first frame.
  numbering.Restart(0);
  for (const int32_t own : {-1, -1, -1, 1}) numbering.Add(own);
  EXPECT_EQ(TakeAll(numbering), (std::vector<int32_t>{0, 0, 0, 1}));
}

TEST(FrameNumbering, WithoutAnyStampTheHintIsAGuess) {
  TFrameNumbering numbering;
  numbering.Restart(12);
  numbering.Add(-1);
  numbering.Add(-1);
  numbering.Settle();
  EXPECT_TRUE(numbering.Guessed());
  EXPECT_EQ(numbering.Front(), 12);
  numbering.Add(-1);
  EXPECT_EQ(TakeAll(numbering), (std::vector<int32_t>{12, 13, 14}));
  // A restart forgets the guess; settling after a stamp counts on from it.
  numbering.Restart(-5);
  numbering.Add(3);
  numbering.Settle();
  EXPECT_FALSE(numbering.Guessed());
  EXPECT_EQ(TakeAll(numbering), (std::vector<int32_t>{3}));
  numbering.Restart(-5);
  numbering.Add(-1);
  numbering.Settle();
  EXPECT_EQ(numbering.Take(), 0);
}

TEST(FrameNumbering, HintsNumberFramesOnlyWhenNoSureStampComes) {
  TFrameNumbering numbering;
  numbering.Restart(30);
  // A key picture stamped with the time of the picture after it.
  numbering.Add(13, TStampKind::Hint);
  numbering.Add(-1);
  EXPECT_FALSE(numbering.Ready());
  numbering.Add(18);
  EXPECT_EQ(TakeAll(numbering), (std::vector<int32_t>{16, 17, 18}));
  // Once counting, a hint is not followed.
  numbering.Add(14, TStampKind::Hint);
  numbering.Add(-1);
  EXPECT_EQ(TakeAll(numbering), (std::vector<int32_t>{19, 20}));

  numbering.Restart(30);
  numbering.Add(-1);
  numbering.Add(13, TStampKind::Hint);
  numbering.Add(-1);
  numbering.Settle();
  EXPECT_FALSE(numbering.Guessed());
  EXPECT_EQ(TakeAll(numbering), (std::vector<int32_t>{12, 13, 14}));
}

}  // namespace
}  // namespace zel
