// Volume envelopes: compiling points into per-frame steps, setting and
// advancing them, and the automatic edge fades of composite members.
#include <gtest/gtest.h>

#include "audio/composite_params.h"
#include "audio/volume_params.h"

namespace zel {
namespace {

constexpr int64_t kFrame = 4;

// The gains an envelope gives frame by frame from x, as the mixer reads
// them: advance, then read.
std::vector<double> Follow(TVolumeParams& envelope, int64_t x, int frames) {
  envelope.SetPosition(x);
  std::vector<double> gains;
  for (int f = 0; f < frames; ++f) {
    envelope.Advance(x + f * kFrame);
    gains.push_back(envelope.Gain());
  }
  return gains;
}

TEST(VolumeEnvelope, CompilesSortedSegmentsEndingAtTheOwnersLength) {
  TVolumeParams envelope;
  envelope.Add(500, 0);
  envelope.Add(0, 1000);
  envelope.Add(500, 250);  // same time: the later one wins
  envelope.Compile(2000);
  const auto& s = envelope.Segments();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].Position, 0);
  EXPECT_TRUE(s[0].Flat);
  EXPECT_DOUBLE_EQ(s[0].Target, 1.0);
  EXPECT_EQ(s[1].Position, CompositeBytePos(500));
  EXPECT_DOUBLE_EQ(s[1].Target, 0.25);
  EXPECT_FALSE(s[1].Flat);
  // -0.75 over 22050 frames.
  EXPECT_DOUBLE_EQ(s[1].Step, -750.0 / (CompositeBytePos(500) * 250.0));
  // The last point repeated at the length: no change on the way.
  EXPECT_EQ(s[2].Position, CompositeBytePos(2000));
  EXPECT_TRUE(s[2].Flat);
  EXPECT_TRUE(s[2].IsLast);
  EXPECT_FALSE(s[1].IsLast);
}

TEST(VolumeEnvelope, SettingInsideASegmentInterpolatesAndAdvancingFollowsIt) {
  TVolumeParams envelope;
  envelope.Add(0, 0);
  envelope.Add(1000, 1000);
  envelope.Compile(1000);
  envelope.SetPosition(CompositeBytePos(250));
  EXPECT_NEAR(envelope.Gain(), 0.25, 1e-9);
  // Advanced frame by frame from the start, the gain reaches the same value.
  const auto gains = Follow(envelope, 0, 11025);
  EXPECT_NEAR(gains.back(), 0.25, 1e-9);
  for (size_t i = 1; i < gains.size(); ++i) ASSERT_GT(gains[i], gains[i - 1]);
  EXPECT_FALSE(envelope.Finished());
}

TEST(VolumeEnvelope, FinishesPastItsLastPointAndKeepsItsGain) {
  TVolumeParams envelope;
  envelope.Add(0, 1000);
  envelope.Add(10, 500);
  envelope.Compile(10);
  const int64_t end = CompositeBytePos(10);
  Follow(envelope, end - 2 * kFrame, 2);
  EXPECT_FALSE(envelope.Finished());
  envelope.Advance(end);
  EXPECT_TRUE(envelope.Finished());
  EXPECT_NEAR(envelope.Gain(), 0.5, 1e-9);
  // Set beyond the last point: nothing is left of it.
  envelope.SetPosition(end);
  EXPECT_TRUE(envelope.Finished());
  EXPECT_EQ(envelope.Gain(), 0.0);
}

TEST(VolumeEnvelope, BeforeTheOwnerStartsTheStartingGainHolds) {
  TVolumeParams envelope;
  envelope.Add(100, 300);
  envelope.Add(200, 900);
  envelope.Compile(1000);
  envelope.SetPosition(-4000);
  EXPECT_DOUBLE_EQ(envelope.Gain(), 0.3);
  envelope.Advance(-4000);
  EXPECT_DOUBLE_EQ(envelope.Gain(), 0.3);
  EXPECT_FALSE(envelope.Finished());
}

TEST(VolumeEnvelope, NoPointsMeansUnchangedSoundNotSilence) {
  TVolumeParams envelope;
  envelope.Compile(1000);
  envelope.SetPosition(CompositeBytePos(500));
  envelope.Advance(CompositeBytePos(500));
  EXPECT_DOUBLE_EQ(envelope.Gain(), 1.0);
  EXPECT_TRUE(envelope.IsUnity());
  EXPECT_TRUE(envelope.Finished());  // never keeps its owner going
}

TEST(VolumeEnvelopeList, GainIsTheProductOfTheEnvelopesNotAtUnity) {
  TVolumeParamsList list;
  list.AddEnvelope().Add(0, 500);
  list.AddEnvelope().Add(0, 1005);  // inside the unity band: left out
  list.AddEnvelope().Add(0, 200);
  list.Compile(1000);
  list.SetPosition(CompositeBytePos(10));
  EXPECT_DOUBLE_EQ(list.Gain(), 0.1);
  EXPECT_FALSE(list.AllUnity());
  EXPECT_FALSE(list.Finished());
}

TEST(VolumeEnvelopeList, FrameByFrameTheListFollowsItsEnvelopes) {
  // Ramps, constants (in and out of the unity band) and an envelope that
  // ends early: the list's gain is always the product of its envelopes'
  // gains that are not at unity, as each envelope followed alone gives it.
  auto fill = [](TVolumeParamsList& list) {
    list.AddEnvelope().Add(0, 1000);
    list[0].Add(300, 200);
    list.AddEnvelope().Add(0, 500);
    list.AddEnvelope().Add(0, 1005);
    list.AddEnvelope().Add(-100, 2000);
    list[3].Add(100, 1000);
    list[3].Add(250, 3000);
    list.AddEnvelope().Add(0, 700);
    list[4].Add(50, 700);
    list.AddEnvelope();  // no points
  };
  TVolumeParamsList list(true);
  fill(list);
  list.Compile(400);
  TVolumeParamsList alone(true);
  fill(alone);
  alone.Compile(400);
  const int64_t from = CompositeBytePos(40);
  const int frames = static_cast<int>((CompositeBytePos(420) - from) / kFrame);
  list.SetPosition(from);
  for (size_t e = 0; e < alone.Count(); ++e) alone[e].SetPosition(from);
  for (int f = 0; f < frames; ++f) {
    const int64_t x = from + f * kFrame;
    list.Advance(x);
    double gain = 1.0;
    bool unity = true, finished = true;
    for (size_t e = 0; e < alone.Count(); ++e) {
      alone[e].Advance(x);
      if (!alone[e].IsUnity()) gain *= alone[e].Gain();
      unity = unity && alone[e].IsUnity();
      finished = finished && alone[e].Finished();
    }
    ASSERT_NEAR(list.Gain(), gain, 1e-9) << f;
    ASSERT_EQ(list.AllUnity(), unity) << f;
    ASSERT_EQ(list.Finished(), finished) << f;
  }
  EXPECT_TRUE(list.Finished());
  // Set again, in the middle and past the end.
  for (const int64_t x : {CompositeBytePos(120), CompositeBytePos(400), int64_t{-8}}) {
    list.SetPosition(x);
    double gain = 1.0;
    for (size_t e = 0; e < alone.Count(); ++e) {
      alone[e].SetPosition(x);
      if (!alone[e].IsUnity()) gain *= alone[e].Gain();
    }
    EXPECT_NEAR(list.Gain(), gain, 1e-9) << x;
  }
}

TEST(VolumeEnvelopeList, MembersGetTenMillisecondEdgesRebuiltOnEachCompilation) {
  TVolumeParamsList list(true);
  list.AddEnvelope().Add(0, 1000);
  list.Compile(1000);
  list.Compile(1000);
  ASSERT_EQ(list.Count(), 2u);  // the first compilation's edges are gone
  const TVolumeParams& edges = list[1];
  EXPECT_TRUE(edges.Automatic);
  EXPECT_EQ(edges.Items, (std::vector<TVolumeItem>{{0, 0}, {10, 1000}, {990, 1000}, {1000, 0}}));
  list.SetPosition(0);
  EXPECT_EQ(list.Gain(), 0.0);
  list.SetPosition(CompositeBytePos(5));
  EXPECT_NEAR(list.Gain(), 0.5, 0.01);
  list.SetPosition(CompositeBytePos(500));
  EXPECT_TRUE(list.AllUnity());
  list.Advance(CompositeBytePos(1000));
  EXPECT_TRUE(list.Finished());
}

TEST(VolumeEnvelope, TheStartingGainIsTheFirstStoredPointsNotTheEarliest) {
  TVolumeParams envelope;
  envelope.Add(500, 0);
  envelope.Add(0, 1000);
  envelope.Compile(2000);
  EXPECT_EQ(envelope.Gain(), 0.0);
  envelope.SetPosition(-kFrame);
  EXPECT_EQ(envelope.Gain(), 0.0);
  envelope.Advance(-kFrame);
  EXPECT_EQ(envelope.Gain(), 0.0);
  // From the owner's start on, the points in time order rule.
  envelope.SetPosition(0);
  EXPECT_DOUBLE_EQ(envelope.Gain(), 1.0);
}

TEST(VolumeEnvelopeList, ShortMembersRiseAndFallWithoutAClick) {
  // One millisecond has no room for a peak between two whole-ms points: it
  // stays silent rather than start at full gain.
  {
    TVolumeParamsList list(true);
    list.Compile(1);
    const int frames = static_cast<int>(CompositeBytePos(1) / kFrame);
    list.SetPosition(0);
    EXPECT_LT(list.Gain(), 0.1);
    for (int f = 0; f < frames; ++f) {
      list.Advance(f * kFrame);
      ASSERT_LT(list.Gain(), 0.1) << f;
    }
    list[0].SetPosition(0);
    EXPECT_LT(list[0].Gain(), 0.1);
  }
  for (const int32_t length : {2, 10, 19}) {
    TVolumeParamsList list(true);
    list.Compile(length);
    EXPECT_EQ(list[0].Items, (std::vector<TVolumeItem>{{0, 0}, {length / 2, 1000}, {length, 0}})) << length;
    TVolumeParams& edges = list[0];
    const int frames = static_cast<int>(CompositeBytePos(length) / kFrame);
    const auto gains = Follow(edges, 0, frames);
    EXPECT_LT(gains.front(), 0.1);
    EXPECT_LT(gains.back(), 0.1);
    EXPECT_GT(*std::max_element(gains.begin(), gains.end()), 0.9);
  }
  TVolumeParamsList twenty(true);
  twenty.Compile(20);
  EXPECT_EQ(twenty[0].Items, (std::vector<TVolumeItem>{{0, 0}, {10, 1000}, {10, 1000}, {20, 0}}));
}

}  // namespace
}  // namespace zel
